// The window 校准 over the main window's open port, in virtual time: a module that reads 1.2
// degrees high is brought onto the reference, the readings and progress are shown as they come,
// the certificate is shown and saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSysInfo>
#include <QTemporaryDir>

#include "app/calibration_entry.h"
#include "app/frm_bus.h"
#include "app/frm_calibration.h"
#include "main_window_world.h"
#include "mainwindow/main_window_logic.h"
#include "module/registers.h"
#include "window/request_cycle.h"

namespace tqm::testing {
namespace {

struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& r) override {
        records.push_back(r);
        return {};
    }
};

struct CalibrationWindowWorld : MainWindowWorld {
    CollectingSink sink;
    AnsweringFileDialogs files;
    std::unique_ptr<frmCalibration> calibration;

    CalibrationWindowWorld() {
        ModuleConfig c;
        Ambient air;
        air.sensorErrorTenths = 12;
        air.noiseTenths = 1;
        c.ambient = air;
        module3 = ModuleModel(c, sched.now());
        show();
        panel().setRecordSink(&sink);
        calibration = std::make_unique<frmCalibration>(panel(), files);
    }
    // The composition root's, which the window shows.
    CalibrationPanel& panel() { return window->pieces().calibration(); }
    ~CalibrationWindowWorld() { calibration.reset(); }

    // COM3 open and station 1 in the address box, as a user leaves them.
    void ready() {
        openCom3();
        line("Slaveaddr")->selectAll();
        QTest::keyClicks(line("Slaveaddr"), QStringLiteral("1"));
    }

    // Runs until the calibration has ended, or ten virtual minutes.
    void runOut() {
        for (int i = 0; i < 6000 && calibration->running(); ++i)
            sched.advance(100);
    }
};

TEST(CalibrationWindow, TheMainWindowsButtonOpensIt) {
    MainWindowWorld w;
    frmMain& main = w.show();
    auto* button = main.findChild<QPushButton*>(QStringLiteral("cmdCalibration"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    MainWindowWorld::click(button);
    ASSERT_NE(main.calibration().window(), nullptr);
    EXPECT_TRUE(main.calibration().window()->isVisible());
    // The port is closed and no module has been read yet.
    EXPECT_EQ(main.calibration().window()->windowTitle(),
              QStringLiteral("校准 — 串口未打开, 地址 0"));
}

// The title names the port, its settings, the station and, once read, the module's id.
TEST(CalibrationWindow, TitleNamesThePortTheStationAndTheModule) {
    MainWindowWorld w;
    frmMain& main = w.show();
    w.openCom3();
    w.line("Slaveaddr")->selectAll();
    QTest::keyClicks(w.line("Slaveaddr"), QStringLiteral("1"));
    MainWindowWorld::click(w.button("Command29"));  // 读取 the module's ID
    ASSERT_TRUE(w.sched.advanceUntil(
        [&] { return w.line("random_ID")->text().trimmed().size() > 0; }, 2000));
    frmCalibration& c = main.calibration().Show();
    const QString id = w.line("random_ID")->text().trimmed();
    EXPECT_EQ(c.windowTitle(), "校准 — COM3  9600 8N1, 地址 1, ID " + id)
        << c.windowTitle().toStdString();
    EXPECT_EQ(main.ShowBus().windowTitle(), "总线 — COM3  9600 8N1, 地址 1, ID " + id);
}

TEST(CalibrationWindow, CalibratesShowsTheReadingsAndTheCertificateBeforeSaving) {
    CalibrationWindowWorld w;
    w.ready();
    frmCalibration& c = *w.calibration;
    c.referenceBox()->setValue(25.0);
    c.operatorBox()->setText(QStringLiteral("Li Wei"));
    int shownProgress = -1;
    bool progressWentBack = false;
    QObject::connect(c.progressBar(), &QProgressBar::valueChanged, [&](int v) {
        progressWentBack = progressWentBack || v < shownProgress;
        shownProgress = v;
    });
    c.Start();
    ASSERT_TRUE(c.running()) << w.dialogs.texts().join('\n').toStdString();
    w.runOut();
    ASSERT_FALSE(c.running());

    EXPECT_EQ(c.progressBar()->value(), 100);
    EXPECT_FALSE(progressWentBack);
    EXPECT_EQ(c.statusLabel()->text(), QStringLiteral("合格"));
    const QStringList lines = c.readingsView()->toPlainText().split(QLatin1Char('\n'));
    EXPECT_GE(lines.size(), 20);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("校准前"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("校准后"))) << lines.last().toStdString();
    EXPECT_EQ(static_cast<std::int16_t>(*w.module3.ReadRegister(reg::kOffset, w.sched.now())), -12);

    // The certificate is on show before anything is saved.
    ASSERT_NE(c.certificate(), nullptr);
    EXPECT_FALSE(c.page().isNull());
    EXPECT_EQ(c.certificate()->Find(QStringLiteral("operator"))->value, QStringLiteral("Li Wei"));
    EXPECT_EQ(c.certificate()->Find(QStringLiteral("port"))->value, QStringLiteral("COM3"));
    EXPECT_EQ(c.certificate()->Find(QStringLiteral("offset-after"))->value, QStringLiteral("-1.2"));
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_TRUE(w.sink.records[0].passed);
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Calibration/Operator")),
              QStringLiteral("Li Wei"));

    QTemporaryDir dir;
    w.files.answer = dir.filePath(QStringLiteral("c.pdf"));
    EXPECT_TRUE(c.SavePdf());
    w.files.answer = dir.filePath(QStringLiteral("c.csv"));
    EXPECT_TRUE(c.SaveCsv());
    EXPECT_GT(QFile(dir.filePath(QStringLiteral("c.pdf"))).size(), 1000);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("c.csv"))));
    // Each save says where it went.
    EXPECT_EQ(
        w.dialogs.texts(),
        (QStringList{"证书 PDF 已保存\r\n" + QDir::toNativeSeparators(dir.filePath("c.pdf")),
                     "证书 CSV 已保存\r\n" + QDir::toNativeSeparators(dir.filePath("c.csv"))}));
}

TEST(CalibrationWindow, WithThePortClosedSaysSoAndSendsNothing) {
    CalibrationWindowWorld w;
    w.calibration->Start();
    EXPECT_FALSE(w.calibration->running());
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("串口未打开!")});
    EXPECT_TRUE(w.sink.records.empty());
}

TEST(CalibrationWindow, StopEndsItWithARecordThatSaysSo) {
    CalibrationWindowWorld w;
    w.ready();
    w.calibration->referenceBox()->setValue(25.0);
    w.calibration->Start();
    w.sched.advance(3000);
    ASSERT_TRUE(w.calibration->running());
    w.calibration->Stop();
    w.runOut();
    EXPECT_FALSE(w.calibration->running());
    EXPECT_EQ(w.calibration->statusLabel()->text(), QStringLiteral("不合格: 已停止"));
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_FALSE(w.sink.records[0].passed);
    EXPECT_EQ(*w.module3.ReadRegister(reg::kOffset, w.sched.now()), 0);
    // The window's station is the host's, as the command line's is.
    EXPECT_EQ(w.sink.records[0].station, QSysInfo::machineHostName());
}

// A reference left as the window opened is no reference: nothing starts until one is typed,
// and the box shows none to begin with.
TEST(CalibrationWindow, RefusesToStartUntilAReferenceIsTyped) {
    CalibrationWindowWorld w;
    w.ready();
    frmCalibration& c = *w.calibration;
    EXPECT_EQ(c.referenceBox()->text(), c.referenceBox()->specialValueText());
    EXPECT_FALSE(c.referenceBox()->text().contains(QStringLiteral("25")));
    int sent = 0;
    w.logic().requests().exchange().Sent.connect([&](const Bytes&) { ++sent; });
    c.Start();
    EXPECT_FALSE(c.running());
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("请先输入参考值!")});
    w.sched.advance(1000);
    EXPECT_EQ(sent, 0);

    c.referenceBox()->setFocus();
    c.referenceBox()->selectAll();
    QTest::keyClicks(c.referenceBox(), QStringLiteral("24.5"));
    EXPECT_DOUBLE_EQ(c.referenceBox()->value(), 24.5);
    c.Start();
    EXPECT_TRUE(c.running());
    c.Stop();
    w.runOut();
}

// The station (工位) is the settings' [Records] Station where one is set, and can be changed.
TEST(CalibrationWindow, StationDefaultsToTheRecordsSetting) {
    CalibrationWindowWorld w;
    w.settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("Station"),
                           QStringLiteral("Bench 3"));
    frmCalibration c(w.panel(), w.files);
    EXPECT_EQ(c.stationBox()->text(), QStringLiteral("Bench 3"));
    w.ready();
    c.referenceBox()->setValue(25.0);
    c.stationBox()->setText(QStringLiteral("Bench 4"));
    c.Start();
    ASSERT_TRUE(c.running());
    c.Stop();
    for (int i = 0; i < 100 && c.running(); ++i)
        w.sched.advance(100);
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_EQ(w.sink.records[0].station, QStringLiteral("Bench 4"));
}

}  // namespace
}  // namespace tqm::testing
