// Makes the picture of the main window for the documentation: the real window on the real
// serial back-end, reading a few registers of tqm8lk-sim, grabbed from the X server it is shown
// on (run it under xvfb-run; docs/make-main-window-png.sh does).
//
//   main_window_screenshot <path of tqm8lk-sim> <output.png> [en|zh]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/platform/qt_file_dialogs.h"
#include "app/startup/app_identity.h"
#include "app/startup/app_options.h"
#include "app/widgets/artwork.h"
#include "app/windows/frm_main.h"
#include "support/fakes.h"
#include "support/qt_line_platform.h"
#include "support/sim_process.h"
#include "window/platform.h"
#include "window/port_panel.h"

namespace {

// Returns the exit code, so main can report and leave in one statement.
int Fail(const QString& why) {
    std::fprintf(stderr, "main_window_screenshot: %s\n", why.toLocal8Bit().constData());
    return 1;
}

// Home goes to row 0 and each Down moves one row, so index 5 is the sixth entry. Keys make the box
// send activated, which setCurrentIndex does not.
void Pick(QComboBox* box, int index) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

}  // namespace

// Runs the steps in a fixed order and returns 1 with a message at the first that fails, so a
// picture is written only after every read was answered.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return Fail(
            QStringLiteral("usage: main_window_screenshot <tqm8lk-sim> <output.png> [en|zh]"));
    // Without a fourth argument the language is Chinese. A missing translator is accepted for
    // Chinese, the language of the source texts, and is an error for any other language asked for.
    const std::unique_ptr<QTranslator> translator =
        tqm::MakeTranslator(args.value(3, tqm::kLanguageChinese));
    if (translator)
        QApplication::installTranslator(translator.get());
    else if (args.size() == 4 && args.at(3) != tqm::kLanguageChinese)
        return Fail(QStringLiteral("no translation into %1").arg(args.at(3)));
    QApplication::setWindowIcon(tqm::AppIcon());

    // Declared before the platform and the window, so it is destroyed after them and the device
    // outlives its user.
    tqm::testing::SimProcess sim;
    QString error;
    if (!sim.start(args.at(1), {"--seed", "3"}, &error))
        return Fail(error);
    const QString device = sim.link();

    tqm::QtFileDialogs files;
    tqm::testing::QtLinePlatform line(tqm::testing::QtLinePlatform::Only(3, device), &files);
    tqm::Platform& platform = line.platform;

    tqm::frmMain window(platform, tqm::AppIdentity::Configured());
    window.Load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return Fail(QStringLiteral("the window was not shown"));

    auto control = [&](const char* name) { return window.control(QString::fromUtf8(name)); };
    auto* monitor = qobject_cast<QPlainTextEdit*>(control("txtMonitor"));
    Pick(qobject_cast<QComboBox*>(control("ComboPort")), 0);
    Pick(qobject_cast<QComboBox*>(control("Combt")), 5);  // 9600
    qobject_cast<QPushButton*>(control("cmdOpenPort"))->click();
    qobject_cast<QLineEdit*>(control("Slaveaddr"))->setText(QStringLiteral("1"));
    // QLineEdit::setText does not send textEdited as typing does, so the address is also put
    // straight into the logic's form state.
    window.logic().form().setText(QStringLiteral("Slaveaddr"), QStringLiteral("1"));

    // A technician's first minute: temperature, address, rate, offset, update time, ID.
    const char* reads[] = {"Command8",  "Command20", "Command7",  "Command2",
                           "Command12", "Command26", "Command11", "Command29"};
    // Translated like the window's own text, so the replies can be counted in either language.
    const QString received = QCoreApplication::translate("frmMain", "接收: ");
    int replies = 0;
    for (const char* button : reads) {
        qobject_cast<QPushButton*>(control(button))->click();
        ++replies;
        // The monitor is not cleared between reads, so the count is cumulative: after the third
        // button three replies must be there. Waiting for each one keeps the next request from
        // going out too early.
        const bool answered = QTest::qWaitFor(
            [&] { return monitor->toPlainText().count(received) >= replies; }, 5000);
        if (!answered)
            return Fail(QStringLiteral("no reply to %1:\n%2")
                            .arg(QString::fromLatin1(button), sim.output()));
    }
    if (!line.dialogs.shown.empty())
        return Fail(QStringLiteral("unexpected message: ") + line.dialogs.texts().join('|'));

    // Let the last repaint reach the X server before grabbing it.
    window.activateWindow();
    // qWait keeps the event loop running, so pending paints are carried out; a plain sleep would
    // block them.
    QTest::qWait(300);
    // Takes the pixels from the screen, so the window has to be exposed and uncovered at this
    // moment.
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || !shot.save(args.at(2)))
        return Fail(QStringLiteral("cannot write ") + args.at(2));
    std::printf("%s: %dx%d\n", qPrintable(args.at(2)), shot.width(), shot.height());
    return 0;
}
