// The floor the tool's idle cost is measured against: a bare Qt Widgets window with the same
// controls as the main window (the same rows: kinds, places, captions, fonts, shown or hidden)
// and one 50 ms timer whose tick does nothing. No serial port, no logic, no splash. It runs
// until it is terminated.
//
//   bench_idle_floor                  the window
//   bench_idle_floor --point NAME     prints where the centre of control NAME lies in the main
//                                     window at 96 dpi ("x y" in pixels) and exits
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/widgets/app_fonts.h"
#include "app/widgets/twips.h"
#include "window/control_spec.h"

namespace {

constexpr double kPointDpi = 96.0;

int PrintPoint(const QString& name) {
    const tqm::ControlSpec* row = tqm::FindControl(name);
    if (row == nullptr) {
        std::fprintf(stderr, "no control %s\n", name.toUtf8().constData());
        return 1;
    }
    int left = row->left + row->width / 2;
    int top = row->top + row->height / 2;
    for (const tqm::ControlSpec* parent = tqm::FindControl(row->parent); parent != nullptr;
         parent = tqm::FindControl(parent->parent)) {
        left += parent->left;
        top += parent->top;
    }
    std::printf("%d %d\n", tqm::TwipsToPixels(left, kPointDpi), tqm::TwipsToPixels(top, kPointDpi));
    return 0;
}

QWidget* Make(const tqm::ControlSpec& row, QWidget* parent) {
    switch (row.kind) {
        case tqm::ControlKind::Frame:
            return new QGroupBox(row.text, parent);
        case tqm::ControlKind::Label:
            return new QLabel(row.text, parent);
        case tqm::ControlKind::Button:
            return new QPushButton(row.text, parent);
        case tqm::ControlKind::TextBox:
            if (row.multiline) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setPlainText(row.text);
                edit->setReadOnly(true);
                return edit;
            }
            return new QLineEdit(row.text, parent);
        case tqm::ControlKind::List:
        case tqm::ControlKind::Combo: {
            auto* box = new QComboBox(parent);
            box->setEditable(row.kind == tqm::ControlKind::Combo);
            box->addItems(row.items);
            return box;
        }
        case tqm::ControlKind::Oval:
            break;
    }
    return new QFrame(parent);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"point", "print the centre of a control of the main window and exit", "name"});
    p.process(app);
    if (p.isSet("point"))
        return PrintPoint(p.value("point"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("bench floor"));
    window.setFont(tqm::ToolFont(tqm::kFrmMainFontSize));
    const double dpi = tqm::LogicalDpi(&window);
    QHash<QString, QWidget*> made;
    for (const tqm::ControlSpec& row : tqm::FrmMainControls()) {
        QWidget* parent = made.value(row.parent, &window);
        QWidget* w = Make(row, parent);
        w->setFont(
            tqm::ToolFont(row.fontSize > 0 ? row.fontSize : tqm::kFrmMainFontSize, row.bold));
        if (!row.toolTip.isEmpty())
            w->setToolTip(row.toolTip);
        w->setGeometry(tqm::TwipsToPixels(row.left, row.top, row.width, row.height, dpi));
        w->setVisible(row.visible);
        made.insert(row.name, w);
    }
    window.setFixedSize(tqm::TwipsToPixels(tqm::kFrmMainWidthTwips, dpi),
                        tqm::TwipsToPixels(tqm::kFrmMainHeightTwips, dpi));

    // The tool's poll timer, without the poll.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    unsigned long ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&ticks] { ++ticks; });
    poll.start(50);

    window.show();
    std::printf("controls %d\n", static_cast<int>(made.size()));
    std::fflush(stdout);
    return QApplication::exec();
}
