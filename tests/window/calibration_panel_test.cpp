// The calibration window's logic over the main window's logic, in virtual time: a bath of
// modules on the window's port, read in turn through the window's request cycle, its waits on
// the platform's calibrationPace timer; each module's row, a failure that ends only its own
// row, a stop in each phase, two set-points and the certificates saved in one folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <memory>
#include <vector>

#include "calibration/certificate.h"
#include "module/registers.h"
#include "sim/model/module_model.h"
#include "tests/window/window_world.h"
#include "window/calibration_panel.h"
#include "window/control_names.h"

namespace tqm::testing {
namespace {

struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& r) override {
        records.push_back(r);
        return {};
    }
};

// The main window's logic with a bath of modules on COM3, each in air at 25.0 °C with a
// reading error of its own.
struct BathPanelWorld : WindowWorld {
    static constexpr int kPort = 3;
    std::vector<std::unique_ptr<ModuleModel>> modules;
    CalibrationPanel* panel = nullptr;  // the composition root's
    CollectingSink sink;
    AnsweringFileDialogs files;
    int sent = 0;

    BathPanelWorld() {
        ports.addPort(kPort);
        load();
        const int i = int(form().items(names::kComboPort).indexOf(QStringLiteral("COM3")));
        form().setListIndex(names::kComboPort, i);
        form().setListIndex(names::kCombt,
                            int(form().items(names::kCombt).indexOf(QStringLiteral("9600"))));
        panel = &main->calibration();
        panel->setRecordSink(&sink);
        panel->setWallClock([this] {
            return QDateTime(QDate(2027, 1, 3), QTime(9, 0), QTimeZone::utc())
                .addMSecs(static_cast<qint64>(sched.now()));
        });
        panel->setPdfWriter([](const Certificate& c, const QString& path, QString& why) {
            // The PDF's own writer needs QtGui; the CSV stands in for it here.
            return SaveCertificateCsv(c, path, why);
        });
        window->requests().exchange().Sent.connect([this](const Bytes&) { ++sent; });
    }
    ~BathPanelWorld() {
        panel = nullptr;
        window = nullptr;
        main.reset();
        ports.detach(kPort);
    }

    ModuleModel& join(std::uint8_t address, std::int16_t errorTenths) {
        ModuleConfig c;
        c.address = address;
        c.seed = 100U + address;
        Ambient air;
        air.tenths = 250;
        air.sensorErrorTenths = errorTenths;
        air.noiseTenths = 1;
        c.ambient = air;
        modules.push_back(std::make_unique<ModuleModel>(c, sched.now()));
        ports.join(kPort, *modules.back());
        return *modules.back();
    }
    void open() {
        ASSERT_TRUE(window->clicks().Press(names::kCmdOpenPort));
        ASSERT_TRUE(window->requests().portOpen());
    }
    std::int16_t offsetOf(std::size_t i) {
        return static_cast<std::int16_t>(*modules[i]->ReadRegister(reg::kOffset, sched.now()));
    }
    CalibrationPanel::Inputs inputs(const QString& stations, double reference = 25.0) {
        CalibrationPanel::Inputs in = panel->Defaults();
        in.referenceC = reference;
        in.uncertaintyC = 0.05;
        in.operatorName = QStringLiteral("Li Wei");
        in.stations = stations;
        in.ambientC = 21.5;
        in.humidityPercent = 45;
        in.referenceCertificate = QStringLiteral("NIM-2026-0815");
        in.referenceDue = QDate(2027, 8, 1);
        in.customer = QStringLiteral("Acme");
        in.authoriser = QStringLiteral("Zhang San");
        in.bathStabilityC = 0.02;
        return in;
    }
    // Until the run is over or waits for the next set-point (at most ten virtual minutes).
    bool settle() {
        return sched.advanceUntil([this] { return !panel->running(); }, 600000);
    }
};

// Four modules, one silent and one with a sensor error: those two fail alone, each with its
// reason in its row; the other two are brought onto the reference; one record and one
// certificate each, with the run's laboratory fields.
TEST(CalibrationPanel, ABathOfFourWhereTwoFailAloneWithTheirReasons) {
    BathPanelWorld w;
    w.join(3, 12);
    w.join(7, -8).Faults().silent = true;
    w.join(9, 0).Faults().sensorError = true;
    w.join(12, 5);
    w.open();
    ASSERT_EQ(w.panel->Start(w.inputs(QStringLiteral("3,7, 9 12"))),
              CalibrationPanel::Refusal::None);
    ASSERT_TRUE(w.panel->running());
    ASSERT_EQ(w.panel->rows(), 4U);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.panel->state(), CalibrationPanel::State::Done);
    EXPECT_EQ(w.panel->progress(), 100);

    struct Expect {
        std::uint8_t station;
        bool passed;
        const char* reason;  // as the row starts it
    };
    const Expect expected[] = {
        {3, true, ""},
        {7, false, "通讯失败"},
        {9, false, "传感器错误"},
        {12, true, ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CalibrationPanel::Row r = w.panel->row(i);
        EXPECT_EQ(r.station, expected[i].station);
        EXPECT_EQ(r.verdict == CalibrationPanel::VerdictShown(CalibrationVerdict::Fail),
                  !expected[i].passed)
            << "station " << int(r.station) << ": " << r.verdict.toStdString();
        EXPECT_TRUE(expected[i].passed ? r.reason.isEmpty()
                                       : r.reason.startsWith(QString::fromUtf8(expected[i].reason)))
            << "station " << int(r.station) << ": " << r.reason.toStdString();
        EXPECT_EQ(r.state, CalibrationPanel::PhaseShown(CalibrationPhase::Done));
    }
    // The good ones: offset written, as-left on the reference, the module's id read.
    EXPECT_EQ(w.offsetOf(0), -12);
    EXPECT_EQ(w.offsetOf(3), -5);
    EXPECT_EQ(w.offsetOf(1), 0);
    EXPECT_EQ(w.panel->row(0).offset, QStringLiteral("-1.2"));
    EXPECT_EQ(w.panel->row(0).moduleId,
              QString::number(*w.modules[0]->ReadRegister(reg::kRandomId, w.sched.now())));
    EXPECT_NEAR(w.panel->row(3).asLeft.toDouble(), 25.0, 0.2);
    EXPECT_FALSE(w.panel->row(0).uncertainty.isEmpty());
    EXPECT_TRUE(w.panel->row(1).asFound.isEmpty());

    ASSERT_EQ(w.sink.records.size(), 4U);
    ASSERT_EQ(w.panel->certificates().size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        const Certificate& c = w.panel->certificates()[i];
        const auto value = [&c](const char* key) {
            const CertificateField* f = c.Find(QLatin1String(key));
            return f != nullptr ? f->value : QStringLiteral("<none>");
        };
        // The module's address as read from it: the silent one's is not known to it.
        EXPECT_EQ(value("station-address"),
                  i == 1 ? QStringLiteral("<none>") : QString::number(expected[i].station));
        EXPECT_EQ(value("customer"), QStringLiteral("Acme"));
        EXPECT_EQ(value("authoriser"), QStringLiteral("Zhang San"));
        EXPECT_EQ(value("ambient"), QStringLiteral("21.5"));
        EXPECT_EQ(value("humidity"), QStringLiteral("45"));
        EXPECT_EQ(value("reference-certificate"), QStringLiteral("NIM-2026-0815"));
        EXPECT_EQ(value("reference-due"), QStringLiteral("2027-08-01"));
        EXPECT_EQ(value("operator"), QStringLiteral("Li Wei"));
        EXPECT_EQ(c.passed, expected[i].passed) << "station " << int(expected[i].station);
    }
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("4 个模块中 2 个合格"));

    // Every certificate in one folder, chosen once.
    QTemporaryDir dir;
    w.files.answer = dir.filePath(QStringLiteral("any.pdf"));
    ASSERT_TRUE(w.panel->SaveAll(w.files));
    for (int station : {3, 7, 9, 12}) {
        for (const char* ext : {"pdf", "csv"})
            EXPECT_TRUE(QFile::exists(
                dir.filePath(QStringLiteral("station-%1.%2").arg(station).arg(QLatin1String(ext)))))
                << station << ext;
    }
    EXPECT_EQ(w.panel->folder(), QDir(dir.path()).absolutePath());
}

// The four modules are read in turn on the one line: the bath takes far less than four
// calibrations one after another (each is paced by the module's one-second update).
TEST(CalibrationPanel, TheModulesShareTheLineRatherThanTakingTurns) {
    BathPanelWorld one;
    one.join(3, 12);
    one.open();
    ASSERT_EQ(one.panel->Start(one.inputs(QStringLiteral("3"))), CalibrationPanel::Refusal::None);
    const std::uint64_t from = one.sched.now();
    ASSERT_TRUE(one.settle());
    const std::uint64_t alone = one.sched.now() - from;

    BathPanelWorld w;
    for (std::uint8_t a : {3, 4, 5, 6})
        w.join(a, static_cast<std::int16_t>(a * 3 - 10));
    w.open();
    ASSERT_EQ(w.panel->Start(w.inputs(QStringLiteral("3,4,5,6"))), CalibrationPanel::Refusal::None);
    const std::uint64_t start = w.sched.now();
    ASSERT_TRUE(w.settle());
    const std::uint64_t took = w.sched.now() - start;
    EXPECT_LE(took * 2, alone * 3) << "four took " << took << " ms, one " << alone << " ms";
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(w.panel->certificates()[i].passed) << i;
}

// A stop asked while the first module is in each phase ends every row at its next step.
class CalibrationPanelStop : public ::testing::TestWithParam<CalibrationPhase> {};

TEST_P(CalibrationPanelStop, EndsEveryRowAtItsNextStep) {
    BathPanelWorld w;
    w.join(3, 12);
    w.join(4, -6);
    w.open();
    ASSERT_EQ(w.panel->Start(w.inputs(QStringLiteral("3,4"))), CalibrationPanel::Refusal::None);
    const QString phase = CalibrationPanel::PhaseShown(GetParam());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return w.panel->row(0).state == phase; }, 120000))
        << "never saw " << phase.toStdString();
    const int sentAtStop = w.sent;
    const std::uint64_t stopAt = w.sched.now();
    w.panel->Stop();
    ASSERT_TRUE(w.settle());
    EXPECT_LE(w.sent, sentAtStop + 1) << "requests went on after the stop";
    EXPECT_LT(w.sched.now() - stopAt, 600U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(w.panel->row(i).reason, QStringLiteral("已停止")) << i;
        EXPECT_FALSE(w.panel->certificates()[i].passed);
    }
    EXPECT_EQ(w.sink.records.size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(EachPhase, CalibrationPanelStop,
                         ::testing::Values(CalibrationPhase::Identify, CalibrationPhase::AsFound,
                                           CalibrationPhase::Writing, CalibrationPhase::Waiting,
                                           CalibrationPhase::AsLeft, CalibrationPhase::Verify));

// Two set-points: the first adjusts, then the panel asks for the second's reference and only
// checks the modules that passed; each certificate lists both points, the offset written once.
TEST(CalibrationPanel, TwoSetPointsTheSecondReferenceAskedForWhenTheFirstIsDone) {
    BathPanelWorld w;
    w.join(3, 12);
    w.join(4, 0).Faults().sensorError = true;
    w.open();
    CalibrationPanel::Inputs in = w.inputs(QStringLiteral("3,4"));
    in.setPoints = 2;
    int asked = 0;
    w.panel->ReferenceWanted.connect([&] { ++asked; });
    ASSERT_EQ(w.panel->Start(in), CalibrationPanel::Refusal::None);
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.panel->state(), CalibrationPanel::State::AwaitingReference);
    EXPECT_EQ(asked, 1);
    EXPECT_LT(w.panel->progress(), 100);
    EXPECT_TRUE(w.panel->certificates().empty());
    const int sentBefore = w.sent;
    w.sched.advance(5000);
    EXPECT_EQ(w.sent, sentBefore) << "nothing is read while the reference is awaited";

    // The bath stays at 25.0 °C, which the module now reads as 25.0: checked against 25.0.
    ASSERT_TRUE(w.panel->NextPoint(25.0));
    EXPECT_EQ(w.panel->point(), 1U);
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.panel->state(), CalibrationPanel::State::Done);
    EXPECT_EQ(w.offsetOf(0), -12) << "the offset is written once";
    // One record per module and point it was calibrated at: the failed module is not checked again.
    EXPECT_EQ(w.sink.records.size(), 3U);
    ASSERT_EQ(w.panel->certificates().size(), 2U);
    const Certificate& good = w.panel->certificates()[0];
    int points = 0;
    for (const CertificateField& f : good.fields)
        points += f.key.endsWith(QStringLiteral("as-left-error")) ? 1 : 0;
    EXPECT_EQ(points, 2);
    EXPECT_TRUE(good.passed);
    EXPECT_FALSE(w.panel->certificates()[1].passed);
    EXPECT_TRUE(w.panel->row(1).reason.startsWith(QStringLiteral("传感器错误")));
}

TEST(CalibrationPanel, RefusesWithoutAPortAReferenceOrValidStations) {
    BathPanelWorld w;
    w.join(3, 0);
    EXPECT_EQ(w.panel->Start(w.inputs(QStringLiteral("3"))), CalibrationPanel::Refusal::PortClosed);
    w.open();
    CalibrationPanel::Inputs none = w.inputs(QStringLiteral("3"));
    none.referenceC.reset();
    EXPECT_EQ(w.panel->Start(none), CalibrationPanel::Refusal::NoReference);
    for (const char* bad : {"3,x", "0", "248", ",", "3,-1"})
        EXPECT_EQ(w.panel->Start(w.inputs(QString::fromLatin1(bad))),
                  CalibrationPanel::Refusal::BadStation)
            << bad;
    EXPECT_EQ(w.dialogs.texts(),
              (QStringList{"串口未打开!", "请先输入参考值!", "请输入有效数字!", "请输入有效数字!",
                           "请输入有效数字!", "请输入有效数字!", "请输入有效数字!"}));
    EXPECT_EQ(w.sent, 0);
    EXPECT_FALSE(w.panel->running());
}

TEST(CalibrationPanel, FoundStationsAreTheSurveysModulesEachOnce) {
    SurveyReport report;
    const auto add = [&report](std::uint8_t a, Verdict v) {
        StationReport r;
        r.address = a;
        r.verdict = v;
        report.stations.push_back(r);
    };
    add(3, Verdict::Module);
    add(3, Verdict::Module);  // the same address at another setting
    add(5, Verdict::SharedAddress);
    add(9, Verdict::Module);
    EXPECT_EQ(FoundStationsText(report), QStringLiteral("3,9"));
}

}  // namespace
}  // namespace tqm::testing
