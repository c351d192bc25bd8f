/*
 * Builds the table of the main window's controls and offers lookup by name and translation of its
 * texts. The window's own rows come first and the parameter groups' rows follow; the table is
 * built on first use and not changed afterwards, so references and pointers into it stay valid
 * while the program runs. Rows keep the source text, because QT_TRANSLATE_NOOP only marks a
 * literal for the translation tools; TrMain and TrControl do the actual translating when they are
 * called.
 */
#include <QCoreApplication>
#include <QHash>

#include "window/control_spec.h"
#include "window/parameter_groups.h"

namespace tqm {

namespace {

// An empty parent puts the control on the window itself. Fields that have no parameter here keep
// ControlSpec's defaults until the caller sets them.
ControlSpec Row(const char* name, ControlKind kind, const char* parent, int left, int top,
                int width, int height, const QString& text = QString()) {
    ControlSpec c{};
    c.name = QString::fromUtf8(name);
    c.kind = kind;
    c.parent = QString::fromUtf8(parent);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.text = text;
    return c;
}

// The window's own controls: title, port panel, monitor box and its clear button, and the
// detection button, which the window carries but never shows.
std::vector<ControlSpec> WindowControls() {
    std::vector<ControlSpec> rows;

    ControlSpec title = Row("Label5", ControlKind::Label, "", 225, 120, 10200, 615,
                            QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "TQM8LK 调试软件")));
    title.align = TextAlign::Center;
    title.foreColour = {ColourRole::Fixed, 0x00FF0000};
    title.fontSize = 27.75;
    title.bold = true;
    rows.push_back(title);

    ControlSpec frame = Row("Frame1", ControlKind::Frame, "", 240, 840, 3810, 1095,
                            QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "通迅口")));
    frame.fontSize = 9;
    rows.push_back(frame);

    ControlSpec port = Row("ComboPort", ControlKind::List, "Frame1", 120, 240, 975, 300);
    port.fontSize = 9;
    rows.push_back(port);

    ControlSpec baud = Row("Combt", ControlKind::List, "Frame1", 1200, 240, 1215, 330);
    // A selection is kept as a position, so 9600 is index 5; inserting a rate shifts the index of
    // each one after it.
    baud.items = QStringList{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                             "19200", "38400", "43000", "56000", "57600", "115200"};
    baud.toolTip = QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "不支持43000"));
    baud.fontSize = 10.5;
    rows.push_back(baud);

    ControlSpec stop = Row("StopBit", ControlKind::List, "Frame1", 2520, 240, 1215, 330);
    stop.items = QStringList{"1", "2"};
    stop.toolTip = QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "PC端停止位不支持1.5位"));
    stop.fontSize = 10.5;
    rows.push_back(stop);

    ControlSpec parity = Row("Parity", ControlKind::List, "Frame1", 2520, 600, 1215, 330);
    parity.items = QStringList{"None", "Odd", "Even", "MASK", "SPACE"};
    parity.toolTip = QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "校验"));
    parity.fontSize = 10.5;
    rows.push_back(parity);

    ControlSpec open = Row("cmdOpenPort", ControlKind::Button, "Frame1", 1440, 585, 585, 345,
                           QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "打开")));
    open.fontSize = 9;
    rows.push_back(open);

    ControlSpec close = Row("cmdClosePort", ControlKind::Button, "Frame1", 480, 600, 555, 345,
                            QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "关闭")));
    close.fontSize = 9;
    rows.push_back(close);

    // Its left edge, 4200, lies past the frame's width of 3810, so setting visible alone would not
    // bring it into the frame.
    ControlSpec detect = Row("Command1", ControlKind::Button, "Frame1", 4200, 225, 1335, 735,
                             QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "自动查找")));
    detect.toolTip = QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "请先关闭串口"));
    detect.visible = false;
    rows.push_back(detect);

    ControlSpec monitor =
        Row("txtMonitor", ControlKind::TextBox, "", 240, 6435, 10290, 1605,
            QString::fromUtf8(QT_TRANSLATE_NOOP("frmMain", "本软件不支持43000波特率\r\n")));
    monitor.multiline = true;
    monitor.verticalScrollBar = true;
    monitor.fontSize = 9;
    rows.push_back(monitor);

    // Overlaps the monitor box's top right corner: it spans 6360 to 6690 downwards, and the box
    // begins at 6435.
    rows.push_back(Row("Command23", ControlKind::Button, "", 9360, 6360, 825, 330, "CLR"));
    return rows;
}

std::vector<ControlSpec> AllControls() {
    std::vector<ControlSpec> rows = WindowControls();
    const std::vector<ControlSpec>& groups = GroupControls();
    // Both tables list a frame before the controls in it, and appending keeps that order.
    rows.insert(rows.end(), groups.begin(), groups.end());
    return rows;
}

}  // namespace

QString TrMain(const char* source) {
    return QCoreApplication::translate("frmMain", source);
}

QString TrMain(const QString& source) {
    return source.isEmpty() ? source : TrMain(source.toUtf8().constData());
}

// Looks in the parent's own context first, so the same source word can be translated differently
// in two frames. A result equal to the source counts as not found, since translate returns the
// source when it has no entry, and the general frmMain context is then asked.
QString TrControl(const QString& parent, const QString& source) {
    if (source.isEmpty() || parent.isEmpty())
        return TrMain(source);
    // The two byte arrays are named so that the pointers taken from them stay valid through both
    // lookups.
    const QByteArray context = QByteArrayLiteral("frmMain/") + parent.toUtf8();
    const QByteArray text = source.toUtf8();
    const QString own = QCoreApplication::translate(context.constData(), text.constData());
    return own != source ? own : TrMain(text.constData());
}

const std::vector<ControlSpec>& FrmMainControls() {
    static const std::vector<ControlSpec> rows = AllControls();
    return rows;
}

const ControlSpec* FindControl(const QString& name) {
    // Maps each name to its row position, once. If two rows shared a name, the later one would
    // win, because insert replaces the earlier value.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& rows = FrmMainControls();
        for (int i = 0; i < int(rows.size()); ++i)
            h.insert(rows[std::size_t(i)].name, i);
        return h;
    }();
    const auto it = index.constFind(name);
    return it == index.constEnd() ? nullptr : &FrmMainControls()[std::size_t(*it)];
}

}  // namespace tqm
