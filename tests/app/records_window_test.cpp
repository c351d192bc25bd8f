// The records over the real main window, offscreen: a write of a setting from the groups lands
// in the store and shows in the records window (F9), which filters by module id, days and
// outcome, exports what it shows as CSV, and keeps the station and operator the window's
// records are made under.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QTranslator>

#include "app/startup/app_options.h"
#include "app/windows/frm_records.h"
#include "app/windows/main_records.h"
#include "calibration/certificate.h"
#include "main_window_world.h"
#include "records/record_csv.h"
#include "records/records_sender.h"
#include "tests/records/module_id_cases.h"
#include "window/save_report.h"

namespace tqm::testing {
namespace {

// Exercises the records window on a temporary store: records come from real setting writes through
// the simulated module or are put straight into the store, and are then read back from the table,
// the detail window, the CSV and the PDF. RecordsWindowWorld sets the store's path, station and
// operator before the window is shown, and scripts the file dialogs. Its view() goes through
// ShowRecords(), and column() goes through view(), so a test that needs the window still unopened
// must check that before calling either. Records added while the window is open are looked for
// after a click on the query button.
struct RecordsWindowWorld : MainWindowWorld {
    QTemporaryDir dir;
    AnsweringFileDialogs files;

    RecordsWindowWorld() {
        settings.SaveSetting("Records", "File", dir.filePath("records.sqlite"));
        settings.SaveSetting("Records", "Station", "line-3");
        settings.SaveSetting("Records", "Operator", "赵工");
        show();
        window->setFileDialogs(files);
    }
    RecordStore& store() { return window->records().store(); }
    frmRecords& view() { return window->records().ShowRecords(); }
    QStringList column(int col) {
        QStringList cells;
        QTableWidget* t = view().table();
        for (int row = 0; row < t->rowCount(); ++row)
            cells << t->item(row, col)->text();
        return cells;
    }
    // The offset written from its 设置 button, answered by the module on COM3.
    void writeOffset(const char* value) {
        // Selecting the old text first makes the typed keys replace it instead of adding to it.
        QLineEdit* box = line("just1");
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(value));
        click(button("Command3"));
        // The write is answered in virtual time, so neither the module's register nor the record
        // can be checked before this advance.
        sched.advance(1000);
    }
};

// Builds a finished five-second provisioning record for the given day of December 2026. The module
// id is text and goes through ParseModuleId, so "2BD4" is taken as hexadecimal and becomes 11220,
// while "11" stays 11. Tests that need another kind, port or settings change the returned copy
// before storing it.
OperationRecord Sample(const QString& id, const QString& moduleId, int day, bool passed) {
    OperationRecord r;
    r.id = id;
    r.kind = OperationKind::Provision;
    r.moduleId = ParseModuleId(moduleId);
    r.station = QStringLiteral("line-1");
    // Noon UTC falls on the same calendar day in zones from UTC-12 to just short of UTC+12, which
    // keeps the day meaningful for the date filters.
    r.started = QDateTime(QDate(2026, 12, day), QTime(12, 0), QTimeZone::utc());
    r.ended = r.started.addSecs(5);
    r.passed = passed;
    // The reason is filled in for failures alone; a passed record carries a null string.
    r.reason = passed ? QString() : QStringLiteral("verify failed");
    return r;
}

TEST(RecordsWindow, F9ShowsTheRecordOfASettingWrittenFromTheGroups) {
    RecordsWindowWorld w;
    w.openCom3();
    w.writeOffset("0.5");
    // The register counts tenths, so 0.5 typed in the box arrives as 5.
    ASSERT_EQ(w.module3.ReadRegister(0x0004, w.sched.now()), 5);  // the module took it

    // This must come before the first w.column() call, which would itself open the window and make
    // the F9 check meaningless.
    EXPECT_EQ(w.window->records().recordsWindow(), nullptr);
    w.window->activateWindow();
    // Keyboard shortcuts are handled for the active window, so the key is sent after activation
    // has really happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    QTest::keyClick(w.window, Qt::Key_F9);
    frmRecords* view = w.window->records().recordsWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    ASSERT_EQ(view->table()->rowCount(), 1);
    EXPECT_EQ(w.column(1), QStringList{"写入设置"});
    EXPECT_EQ(w.column(3), QStringList{"line-3"});
    EXPECT_EQ(w.column(4), QStringList{"赵工"});
    EXPECT_EQ(w.column(5), QStringList{"COM3"});
    EXPECT_EQ(w.column(6), QStringList{"通过"});
    // The record holds the setting in its displayed unit, the number 0.5, not the raw register
    // value 5.
    EXPECT_EQ(view->shown().at(0).settingsAfter, (QJsonObject{{"offset", 0.5}}));
    EXPECT_EQ(view->status()->text(), "共 1 条记录");
}

TEST(RecordsWindow, EveryFormOfAnIdInTheModuleBoxFindsItsModule) {
    RecordsWindowWorld w;
    w.store().Record(Sample("it", QString::number(test::kTypedModule), 1, true));
    // A second module makes an ignored filter visible: without filtering, the query would give two
    // records instead of one.
    w.store().Record(Sample("other", "7", 1, true));
    frmRecords& view = w.view();
    for (const char* form : test::kModuleIdForms) {
        view.moduleBox()->setText(QString::fromUtf8(form));
        MainWindowWorld::click(view.queryButton());
        // Stops the test on a wrong count, since at(0) below needs a record to exist.
        ASSERT_EQ(view.shown().size(), 1u) << form;
        EXPECT_EQ(view.shown().at(0).id, "it") << form;
        // Whatever form was typed, the table shows the id in plain decimal.
        EXPECT_EQ(w.column(2), QStringList{"31169"}) << form;
    }
    for (const char* text : test::kNoModuleIds) {
        view.moduleBox()->setText(QString::fromUtf8(text));
        MainWindowWorld::click(view.queryButton());
        // Text that is no module id is answered in the status line with a message on the expected
        // form.
        EXPECT_TRUE(view.status()->text().startsWith("模块ID应为")) << text;
    }
}

TEST(RecordsWindow, FiltersByModuleDaysAndOutcomeAndExportsWhatItShows) {
    RecordsWindowWorld w;
    w.store().Record(Sample("a", "2BD4", 1, true));
    w.store().Record(Sample("b", "2BD4", 2, false));
    w.store().Record(Sample("c", "11", 3, false));
    frmRecords& view = w.view();
    // Shown in decimal, as the groups and the bus table show the id register.
    EXPECT_EQ(w.column(2), (QStringList{"11220", "11220", "11"}));

    struct Case {
        const char* module;
        int fromDay;  // 0: no days
        int toDay;
        int outcome;  // 0 all, 1 pass, 2 fail
        QStringList ids;
    };
    // Both end days count: days 2 to 3 find b on the 2nd and c on the 3rd. The fifth case combines
    // the three filters: module 2BD4 drops c, days 2 to 3 drop a, and outcome 2 keeps the failed
    // b. The last range holds no record, so an empty table is expected.
    const Case cases[] = {
        {"2BD4", 0, 0, 0, {"a", "b"}}, {"", 0, 0, 2, {"b", "c"}}, {"", 0, 0, 1, {"a"}},
        {"", 2, 3, 0, {"b", "c"}},     {"2BD4", 2, 3, 2, {"b"}},  {"", 4, 5, 0, {}},
    };
    for (const Case& c : cases) {
        view.moduleBox()->setText(QString::fromLatin1(c.module));
        // A zero fromDay means no day filter; the date boxes are then left as they are and must
        // have no effect.
        view.daysBox()->setChecked(c.fromDay != 0);
        if (c.fromDay != 0) {
            view.fromBox()->setDate(QDate(2026, 12, c.fromDay));
            view.toBox()->setDate(QDate(2026, 12, c.toDay));
        }
        view.outcomeBox()->setCurrentIndex(c.outcome);
        MainWindowWorld::click(view.queryButton());
        QStringList ids;
        for (const OperationRecord& r : view.shown())
            ids << r.id;
        // The lists are compared in order, so this checks the sequence of the rows as well as
        // their choice.
        EXPECT_EQ(ids, c.ids) << c.module << " " << c.fromDay << " " << c.outcome;
        EXPECT_EQ(view.table()->rowCount(), c.ids.size());
    }

    view.moduleBox()->setText("2BD4");
    // The last case left the dates at 4 to 5 December, which would hide both records if the day
    // filter stayed on.
    view.daysBox()->setChecked(false);
    view.outcomeBox()->setCurrentIndex(0);
    MainWindowWorld::click(view.queryButton());
    w.files.answer = w.dir.filePath("out.csv");
    MainWindowWorld::click(view.exportButton());
    EXPECT_EQ(w.files.titles, QStringList{"导出CSV"});
    QFile csv(w.files.answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The export follows the filter: the header, then a and b, with c left out, and CR LF after
    // each line including the last.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), RecordsCsvHeader() + "\r\n" +
                                                    RecordCsvLine(view.shown().at(0)) + "\r\n" +
                                                    RecordCsvLine(view.shown().at(1)) + "\r\n");

    // Each save says where it went, or why it failed, as every save of the window does.
    EXPECT_EQ(w.dialogs.texts(), QStringList{SavedText("记录 CSV", w.dir.filePath("out.csv"))});
    // The folder does not exist, so the file cannot be created and the save has to report a
    // failure.
    w.files.answer = w.dir.filePath("no/such/folder/out.csv");
    MainWindowWorld::click(view.exportButton());
    ASSERT_EQ(w.dialogs.texts().size(), 2);
    // The expected text is built with an empty reason and trimmed, so it matches as a prefix
    // whatever reason the system gives after it.
    EXPECT_TRUE(w.dialogs.texts()[1].startsWith(
        SaveFailedText("记录 CSV", w.files.answer, QString()).trimmed()))
        << w.dialogs.texts()[1].toStdString();
}

TEST(RecordsWindow, TheStationAndOperatorSavedNameTheNextRecords) {
    RecordsWindowWorld w;
    frmRecords& view = w.view();
    EXPECT_EQ(view.stationBox()->text(), "line-3");
    EXPECT_EQ(view.operatorBox()->text(), "赵工");
    // The spaces around the name are dropped on saving: " line-4 " is stored as "line-4".
    view.stationBox()->setText(" line-4 ");
    view.operatorBox()->setText("钱工");
    MainWindowWorld::click(view.saveAuthorButton());
    EXPECT_EQ(w.settings.GetSetting("Records", "Station", ""), "line-4");
    EXPECT_EQ(w.settings.GetSetting("Records", "Operator", ""), "钱工");

    w.openCom3();
    // This write comes after the names were saved, so its record must carry them without the
    // window being reopened.
    w.writeOffset("-1.5");
    // The records window was opened before the write, so a new query is made to bring the record
    // in.
    MainWindowWorld::click(view.queryButton());
    ASSERT_EQ(view.shown().size(), 1u);
    EXPECT_EQ(view.shown()[0].station, "line-4");
    EXPECT_EQ(view.shown()[0].operatorName, "钱工");
}

TEST(RecordsWindow, EnglishLeavesNoChinese) {
    const std::unique_ptr<QTranslator> en = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(en, nullptr);
    // Installed before the world is built, so that texts set while the windows are being
    // constructed are translated too.
    QCoreApplication::installTranslator(en.get());
    // Lives outside the block below, because the texts are judged after the window is gone and the
    // translator removed.
    QStringList texts;
    {
        RecordsWindowWorld w;
        // Sample() sets no operator and its reason is English, so Chinese found in the row would
        // come from the window's own wording.
        w.store().Record(Sample("a", "2BD4", 1, false));
        frmRecords& view = w.view();
        texts << view.windowTitle() << view.status()->text();
        for (const QLabel* l : view.findChildren<QLabel*>())
            texts << l->text();
        for (const QPushButton* b : view.findChildren<QPushButton*>())
            texts << b->text();
        for (const QCheckBox* c : view.findChildren<QCheckBox*>())
            texts << c->text();
        for (int i = 0; i < view.outcomeBox()->count(); ++i)
            texts << view.outcomeBox()->itemText(i);
        for (int col = 0; col < view.table()->columnCount(); ++col)
            texts << view.table()->horizontalHeaderItem(col)->text() << w.column(col).join(' ');
        // A save that fails adds the failure message, the dialog title and the file filter to the
        // collected texts.
        w.files.answer = w.dir.filePath("no/such/folder/out.csv");
        MainWindowWorld::click(view.exportButton());
        texts << w.files.titles << w.files.filters << w.dialogs.texts();
    }
    QCoreApplication::removeTranslator(en.get());
    // Covers CJK punctuation, the ideographs including Extension A, and the full-width forms, so a
    // stray full-width colon is caught as well.
    const QRegularExpression chinese(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains(chinese)) << t.toStdString();
    // The loop above would pass on an empty list; these known captions prove that the window
    // title, the kind, the outcome and the count were really collected.
    EXPECT_TRUE(texts.contains("Records"));
    EXPECT_TRUE(texts.contains("Provisioning"));
    EXPECT_TRUE(texts.contains("Fail"));
    EXPECT_TRUE(texts.contains("1 records"));
}

// With a server, the records window shows the queue the sender's thread works on: here a
// server that is not there (no socket in its folder): the record waits, the error is shown.
TEST(RecordsWindow, ShowsTheQueueWaitingForTheServer) {
    QTemporaryDir dir;
    RecordStoreConfig config;
    config.localPath = dir.filePath("queue.sqlite");
    config.serverHost = dir.filePath("no-server");
    config.connectTimeoutS = 1;
    // Storing the record must not start a send by itself, so the test decides when the attempt
    // begins.
    config.sendsOnRecord = false;
    RecordStore store(config);
    ASSERT_EQ(store.Record(Sample("q1", "7", 1, true)), QString());
    // Built from the same config as the store, so both work on the same queue file.
    RecordsSender sender(config);
    MemorySettings settings;
    AnsweringFileDialogs files;
    RecordingDialogs dialogs;
    frmRecords view(store, settings, files, dialogs);
    // The queue line stays hidden until a sender is given to the window.
    EXPECT_TRUE(view.queue()->isHidden());
    view.showSender(&sender);
    EXPECT_FALSE(view.queue()->isHidden());
    QEventLoop loop;
    // Connected before Send() so that the end of the attempt is not missed. Changes reported while
    // sending is still true leave the loop running.
    QObject::connect(&sender, &RecordsSender::Changed, &loop, [&] {
        if (!sender.state().sending)
            loop.quit();
    });
    // The sender works in real time, not virtual time; this ends the wait after ten seconds, and
    // the text check below then decides.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    sender.Send();
    // Read before the event loop runs, so the window must show the sending state as soon as Send()
    // returns.
    EXPECT_TRUE(view.queue()->text().contains("正在发送")) << view.queue()->text().toStdString();
    loop.exec();
    const QString text = view.queue()->text();
    // The failed attempt loses nothing: one record still waits, none is counted as sent, and the
    // last error is named.
    EXPECT_TRUE(text.startsWith("服务器: 待发送 1 条, 已发送 0 条, 上次错误: records server"))
        << text.toStdString();
}

// A double-click opens the record whole: every field, and before and after side by side.
TEST(RecordsWindow, ADoubleClickOpensTheWholeRecord) {
    RecordsWindowWorld w;
    OperationRecord r = Sample("d1", "31169", 1, false);
    r.kind = OperationKind::SettingWrite;
    r.port = "COM3";
    r.settingsBefore = QJsonObject{{"offset", -1.3}};
    // The setting is present before and absent after, which tests a row that has a value on one
    // side alone.
    r.settingsAfter = QJsonObject{};
    r.measurements = QJsonArray{QJsonObject{{"register", "offset"}, {"written", 20}}};
    w.store().Record(r);
    frmRecords& view = w.view();
    ASSERT_EQ(view.table()->rowCount(), 1);
    QTableWidget* t = view.table();
    const QRect cell = t->visualItemRect(t->item(0, 2));
    // A double-click is a press and release, then the second press as a double-click.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    // The event goes to the viewport because visualItemRect() gives its rectangle in viewport
    // coordinates.
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QWidget* detail = view.recordWindow();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    // Finds a label by its object name. A missing one gives "(none)", so the comparison fails with
    // a readable value instead of crashing on a null pointer.
    const auto text = [detail](const char* name) {
        auto* label = detail->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(text("id"), "d1");
    EXPECT_EQ(text("kind"), "写入设置");
    EXPECT_EQ(text("module"), "31169");
    EXPECT_EQ(text("port"), "COM3");
    EXPECT_EQ(text("outcome"), "失败");
    EXPECT_EQ(text("reason"), "verify failed");
    // Measurements appear as compact JSON; QJsonObject keeps its keys sorted, so "register" comes
    // before "written".
    EXPECT_EQ(text("measurements"), "[{\"register\":\"offset\",\"written\":20}]");
    auto* settings = detail->findChild<QTableWidget*>("beforeAfter");
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->rowCount(), 1);
    EXPECT_EQ(settings->item(0, 0)->text(), "offset");
    EXPECT_EQ(settings->item(0, 1)->text(), "-1.3");
    // With no value after the write, the cell exists but is empty.
    EXPECT_EQ(settings->item(0, 2)->text(), "");
}

// A calibration's record keeps its certificate: its window saves the PDF again.
TEST(RecordsWindow, ACalibrationsCertificateReopensFromItsRecord) {
    RecordsWindowWorld w;
    OperationRecord r = Sample("c1", "31169", 1, true);
    r.kind = OperationKind::Calibration;
    Certificate cert;
    cert.passed = true;
    cert.fields = {{"certificate", "证书编号", "Certificate number", "c1", {}},
                   {"module-id", "模块 ID", "Module ID", "31169", {}}};
    cert.settings = {{"offset", "offset", "offset", "-0.9 °C", {}}};
    // The certificate travels inside the record as the one element of its measurements, and the
    // detail window rebuilds the PDF from there.
    r.measurements = QJsonArray{CertificateJson(cert)};
    w.store().Record(r);
    w.store().Record(Sample("s1", "7", 1, true));
    frmRecords& view = w.view();
    // Fixes the rows used below: c1, stored first, is row 0 and s1 is row 1.
    ASSERT_EQ(view.shown().size(), 2u);
    QWidget* other = view.OpenRecord(1);
    ASSERT_NE(other, nullptr);
    // Sample() makes a provisioning record, so its window must offer no certificate button.
    EXPECT_EQ(other->findChild<QPushButton*>("certificate"), nullptr);  // no calibration
    QWidget* detail = view.OpenRecord(0);
    ASSERT_NE(detail, nullptr);
    auto* save = detail->findChild<QPushButton*>("certificate");
    ASSERT_NE(save, nullptr);
    w.files.answer = w.dir.filePath("again.pdf");
    MainWindowWorld::click(save);
    QFile pdf(w.files.answer);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, which is enough to show that a document was written
    // and not an empty file.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

}  // namespace
}  // namespace tqm::testing
