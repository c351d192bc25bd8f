// The controls of the parameter groups, where they stand in the main window and how they start.
// Positions and sizes are twips, relative to the frame a control sits in.

#include "module/register_map.h"
#include "module/registers.h"
#include "window/group_values.h"
#include "window/parameter_groups.h"

namespace tqm {

namespace {

// A list's entries as the module map gives them for the window.
const std::vector<const char*>& Entries(std::uint16_t r) {
    // The order of the entries is part of the protocol: a write sends the selected position, and a
    // read selects the entry at the value received. The third entry is thus sent as 2, and a reply
    // of 2 selects it again.
    return RegisterAt(r).windowEntries;
}

// Frames and the lists and combos in them use 宋体 10.5; the boxes and buttons in them keep the
// window's font unless a row says otherwise.
constexpr double kGroupFont = 10.5;
// For the rows that ask for smaller text than their neighbours.
constexpr double kSmallFont = 9;

// Common start of all the rows here. The name is read as Latin-1, so it must stay plain ASCII,
// while captions and tool tips go through UTF-8. An empty parent means the window itself.
ControlSpec Placed(const char* name, ControlKind kind, const QString& parent, int left, int top,
                   int width, int height) {
    ControlSpec c{};
    c.name = QString::fromLatin1(name);
    c.kind = kind;
    c.parent = parent;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

// Frames are placed on the window itself and never inside another frame, so left and top are
// window coordinates.
ControlSpec Frame(const char* name, const char* caption, int left, int top, int width, int height,
                  bool visible = true, const char* toolTip = "") {
    ControlSpec c = Placed(name, ControlKind::Frame, QString(), left, top, width, height);
    c.text = QString::fromUtf8(caption);
    c.toolTip = QString::fromUtf8(toolTip);
    c.fontSize = kGroupFont;
    c.visible = visible;
    return c;
}

// A fontSize of 0 keeps the window's font. The tool tip comes after it, so a button with a tool
// tip has to state a size too.
ControlSpec Button(const char* name, const char* parent, const char* caption, int left, int top,
                   int width, int height, double fontSize = 0, const char* toolTip = "") {
    ControlSpec c =
        Placed(name, ControlKind::Button, QString::fromUtf8(parent), left, top, width, height);
    c.text = QString::fromUtf8(caption);
    c.fontSize = fontSize;
    c.toolTip = QString::fromUtf8(toolTip);
    return c;
}

// The tool tip comes before the initial text, so a box that starts with text has to pass both.
ControlSpec Box(const char* name, const char* parent, int left, int top, int width, int height,
                const char* toolTip = "", const char* text = "") {
    ControlSpec c =
        Placed(name, ControlKind::TextBox, QString::fromUtf8(parent), left, top, width, height);
    c.text = QString::fromUtf8(text);
    c.toolTip = QString::fromUtf8(toolTip);
    c.align = TextAlign::Center;
    return c;
}

// Serves both lists and combos. The entries keep the order given, which fixes their positions. The
// initial text is set apart from the entries and does not become one of them.
ControlSpec Choice(ControlKind kind, const char* name, const char* parent, int left, int top,
                   int width, int height, const std::vector<const char*>& items,
                   const char* toolTip = "", double fontSize = kGroupFont, const char* text = "") {
    ControlSpec c = Placed(name, kind, QString::fromUtf8(parent), left, top, width, height);
    for (const char* item : items)
        c.items << QString::fromUtf8(item);
    c.toolTip = QString::fromUtf8(toolTip);
    c.fontSize = fontSize;
    c.text = QString::fromUtf8(text);
    return c;
}

// The common case, with the group font and no initial text. A list or combo that needs either to
// differ calls Choice directly.
ControlSpec List(const char* name, const char* parent, int left, int top, int width, int height,
                 const std::vector<const char*>& items, const char* toolTip = "") {
    return Choice(ControlKind::List, name, parent, left, top, width, height, items, toolTip);
}

// Ovals are placed on the window and not in a frame, so moving a frame leaves its indicator behind
// unless both rows are changed. They start hidden.
ControlSpec Oval(const char* name, int left, int top, ColourSpec fill) {
    ControlSpec c = Placed(name, ControlKind::Oval, QString(), left, top, 375, 375);
    c.visible = false;
    // The flag and index 5 give 0x80000005, which names a scheme colour instead of holding blue,
    // green and red bytes.
    c.borderColour = {ColourRole::WindowBackground, kSystemColourFlag | 0x05};
    c.fillColour = fill;
    return c;
}

// Each frame is added before the controls that name it as parent. The names are also used as plain
// strings in GroupButtons and GroupDecoding, so a renamed control must be changed there as well. A
// marked literal is its own translation key: editing it here loses its translation until the
// catalogue follows.
std::vector<ControlSpec> MakeRows() {
    std::vector<ControlSpec> r;

    // The target address of every command.
    r.push_back(Frame("Frame15", QT_TRANSLATE_NOOP("frmMain", "地址"), 4320, 1080, 975, 810));
    // Starts at 0, the broadcast, so until the user types an address the commands are not aimed at
    // a single module.
    r.push_back(Box("Slaveaddr", "Frame15", 105, 315, 735, 375,
                    QT_TRANSLATE_NOOP("frmMain", "需要配置的设备的站地址，广播请用0"), "0"));

    // The address to be stored in the module, as opposed to Slaveaddr, which says whom a command
    // is sent to.
    r.push_back(Frame("Frame5", QT_TRANSLATE_NOOP("frmMain", "站地址设置"), 240, 3240, 3135, 855));
    r.push_back(Box("fhGPRSaddr", "Frame5", 1080, 360, 855, 375));
    r.push_back(
        Button("Command21", "Frame5", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 855, 375));
    r.push_back(
        Button("Command20", "Frame5", QT_TRANSLATE_NOOP("frmMain", "读取"), 2160, 360, 855, 375));

    // The module's rate, separate from Combt in the port panel, which has its own fixed entries.
    // The two lists need not match, so a position in one says nothing about the other.
    r.push_back(Frame("Frame7", QT_TRANSLATE_NOOP("frmMain", "波特率"), 3600, 2175, 3135, 855));
    r.push_back(List("bt", "Frame7", 960, 360, 1215, 330, Entries(reg::kBaud),
                     QT_TRANSLATE_NOOP("frmMain", "不支持43000")));
    r.push_back(
        Button("Command6", "Frame7", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 735, 375));
    r.push_back(
        Button("Command7", "Frame7", QT_TRANSLATE_NOOP("frmMain", "读取"), 2280, 360, 735, 375));

    // The restart that the tool tip asks for is the one Command38 requests.
    r.push_back(Frame("Frame23", QT_TRANSLATE_NOOP("frmMain", "校验"), 3600, 4320, 3135, 885));
    r.push_back(List("usart_PS", "Frame23", 960, 360, 1215, 330, Entries(reg::kParity),
                     QT_TRANSLATE_NOOP("frmMain", "修改后需要重启")));
    r.push_back(
        Button("Command60", "Frame23", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 735, 375));
    r.push_back(
        Button("Command55", "Frame23", QT_TRANSLATE_NOOP("frmMain", "读取"), 2280, 360, 735, 375));

    r.push_back(Frame("Frame24", QT_TRANSLATE_NOOP("frmMain", "停止位"), 3600, 3240, 3135, 855));
    r.push_back(
        List("usart_stop", "Frame24", 960, 360, 1215, 330, Entries(reg::kStopBits),
             QT_TRANSLATE_NOOP("frmMain", "PC端不支持1.5，可使用2.0停止位测试,修改后需要重启")));
    r.push_back(
        Button("Command64", "Frame24", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 735, 375));
    r.push_back(
        Button("Command65", "Frame24", QT_TRANSLATE_NOOP("frmMain", "读取"), 2280, 360, 735, 375));

    // Its reply fills no control: the decoding rule for this kind names none and checks the echoed
    // reset code instead. The font size is given because the tool tip follows it in the parameter
    // list.
    r.push_back(Button(
        "Command61", "", QT_TRANSLATE_NOOP("frmMain", "复位通信参数"), 6960, 1440, 1335, 495,
        kSmallFont,
        QT_TRANSLATE_NOOP(
            "frmMain",
            "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1")));
    r.push_back(
        Button("Command38", "", QT_TRANSLATE_NOOP("frmMain", "重启模块"), 5400, 1320, 1335, 615));

    // The box can receive text as well as a number: a reading such as 25.3, or the error word when
    // the register holds the failed sensor's value.
    r.push_back(Frame("Frame3", QT_TRANSLATE_NOOP("frmMain", "实时温度(℃)"), 240, 2160, 3135, 930));
    r.push_back(Box("CH1", "Frame3", 105, 315, 1695, 375));
    r.push_back(
        Button("Command8", "Frame3", QT_TRANSLATE_NOOP("frmMain", "读取"), 2025, 315, 855, 375));

    // Times ten, the limits in the tool tip are -128 and 127, the range of a signed byte. The true
    // is spelled out only to reach the tool tip parameter.
    r.push_back(Frame("Frame2", QT_TRANSLATE_NOOP("frmMain", "偏移值设置"), 6960, 2160, 3135, 810,
                      true, "(-12.8-12.7)"));
    r.push_back(Box("just1", "Frame2", 1080, 360, 855, 375,
                    QT_TRANSLATE_NOOP("frmMain", "设置范围为(-12.8~12.7)")));
    r.push_back(
        Button("Command3", "Frame2", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 855, 375));
    r.push_back(
        Button("Command2", "Frame2", QT_TRANSLATE_NOOP("frmMain", "读取"), 2160, 360, 855, 375));
    // Sits on the frame's caption line, from 0 to 330, and so clears the read button below it,
    // which starts at 360.
    r.push_back(Button("Command24", "Frame2", "Reset", 2340, 0, 780, 330, kSmallFont));

    r.push_back(
        Frame("Frame8", QT_TRANSLATE_NOOP("frmMain", "温度更新时间(秒）"), 240, 4320, 3135, 855));
    r.push_back(Box("zhsj", "Frame8", 1080, 360, 975, 375));
    r.push_back(
        Button("Command16", "Frame8", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 855, 375));
    r.push_back(
        Button("Command12", "Frame8", QT_TRANSLATE_NOOP("frmMain", "读取"), 2160, 360, 855, 375));

    // By its tool tip an interval of 0 also stops automatic sending; that is a different register
    // from the switch that Command31 and Command32 write.
    r.push_back(Frame("Frame13", QT_TRANSLATE_NOOP("frmMain", "自动发送时间间隔（S）"), 6960, 3240,
                      3135, 855));
    r.push_back(Box("SNEDTIME", "Frame13", 1080, 360, 975, 375,
                    QT_TRANSLATE_NOOP("frmMain", "为0时关闭自动发送功能")));
    r.push_back(
        Button("Command27", "Frame13", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 855, 375));
    r.push_back(
        Button("Command26", "Frame13", QT_TRANSLATE_NOOP("frmMain", "读取"), 2160, 360, 855, 375));

    r.push_back(
        Frame("Frame6", QT_TRANSLATE_NOOP("frmMain", "通信LED闪模式设置"), 6960, 4320, 3135, 855));
    // The initial text is a prompt and not an entry added to the list. Command10 sends the
    // position of the selected entry, whatever number the entry's own text shows.
    r.push_back(Choice(ControlKind::Combo, "LEDMS", "Frame6", 1080, 360, 975, 300,
                       Entries(reg::kFlashMode),
                       QT_TRANSLATE_NOOP("frmMain", "模式1为收到数据就闪，模式2为收到正确数据才闪"),
                       kSmallFont, QT_TRANSLATE_NOOP("frmMain", "请选择")));
    r.push_back(
        Button("Command10", "Frame6", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 855, 375));
    r.push_back(
        Button("Command11", "Frame6", QT_TRANSLATE_NOOP("frmMain", "读取"), 2160, 360, 855, 375));

    // Has no set button, since the table of buttons only ever reads this register. The tool tip
    // warns that IDs can repeat, so one must not be used as a unique key.
    r.push_back(Frame("Frame11", "ID", 240, 5400, 3135, 885));
    r.push_back(Box("random_ID", "Frame11", 105, 315, 1695, 375,
                    QT_TRANSLATE_NOOP("frmMain", "随机ID，会重复")));
    r.push_back(
        Button("Command29", "Frame11", QT_TRANSLATE_NOOP("frmMain", "读取"), 2025, 315, 855, 375));

    // Built and working, but not shown: three of them lie right of the window's width.
    r.push_back(
        Frame("Frame10", QT_TRANSLATE_NOOP("frmMain", "传感器类型"), 3600, 5400, 3135, 885, false));
    // Only the frame is marked hidden; the rows inside it carry no such mark. Showing the group
    // therefore takes a change to the frame alone.
    r.push_back(List("sensor_TYPE", "Frame10", 960, 360, 1215, 330, Entries(reg::kSensorType)));
    r.push_back(
        Button("Command17", "Frame10", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 735, 375));
    r.push_back(
        Button("Command9", "Frame10", QT_TRANSLATE_NOOP("frmMain", "读取"), 2280, 360, 735, 375));

    r.push_back(
        Frame("Frame9", QT_TRANSLATE_NOOP("frmMain", "LED灯设置"), 11160, 6000, 3135, 855, false));
    // Marked in the frame's own context because the port panel uses the same word for opening a
    // port. TrControl builds that context from the parent's name, so the two must be changed
    // together.
    r.push_back(Button("Command13", "Frame9", QT_TRANSLATE_NOOP("frmMain/Frame9", "打开"), 120, 360,
                       855, 375));
    r.push_back(Button("Command14", "Frame9", QT_TRANSLATE_NOOP("frmMain/Frame9", "关闭"), 1080,
                       360, 855, 375));
    // Shares the general context with the other read buttons; TrControl falls back to it when the
    // frame has no entry of its own.
    r.push_back(
        Button("Command15", "Frame9", QT_TRANSLATE_NOOP("frmMain", "读取"), 2040, 360, 855, 375));

    r.push_back(Frame("Frame4", QT_TRANSLATE_NOOP("frmMain", "自动发送功能"), 11160, 5040, 3135,
                      855, false));
    // Needs its own entry even though Frame9 has the same word, because TrControl asks only this
    // frame's context and the general one.
    r.push_back(Button("Command32", "Frame4", QT_TRANSLATE_NOOP("frmMain/Frame4", "打开"), 120, 360,
                       855, 375));
    r.push_back(Button("Command31", "Frame4", QT_TRANSLATE_NOOP("frmMain/Frame4", "关闭"), 1080,
                       360, 855, 375));
    r.push_back(
        Button("Command30", "Frame4", QT_TRANSLATE_NOOP("frmMain", "读取"), 2040, 360, 855, 375));

    r.push_back(Frame("Frame12", QT_TRANSLATE_NOOP("frmMain", "自动发送协议"), 11160, 3960, 3135,
                      855, false));
    // Passes the default font size again only to reach the initial text after it.
    r.push_back(Choice(ControlKind::Combo, "protocol", "Frame12", 960, 360, 1215, 330,
                       Entries(reg::kProtocol), QT_TRANSLATE_NOOP("frmMain", "不支持43000"),
                       kGroupFont, QT_TRANSLATE_NOOP("frmMain", "请选择")));
    r.push_back(
        Button("Command25", "Frame12", QT_TRANSLATE_NOOP("frmMain", "设置"), 120, 360, 735, 375));
    r.push_back(
        Button("Command28", "Frame12", QT_TRANSLATE_NOOP("frmMain", "读取"), 2280, 360, 735, 375));

    // The state of a control keeps only a colour value: the LED indicator starts in the scheme's
    // button-text colour, named by its system index.
    r.push_back(Oval("LEDEN", 13920, 6360, {ColourRole::ButtonText, kButtonTextColour}));
    // A fixed dark grey, 64 in each colour byte, so before the first read it differs from the
    // black that IndicatorColour gives for off. In window coordinates it lies inside Frame4, 2760
    // from the frame's left edge.
    r.push_back(Oval("autosenden", 13920, 5520, {ColourRole::Fixed, 0x00404040}));
    return r;
}

}  // namespace

// Building on the first call also means the register map is asked only then, and not during static
// initialisation, whose order between source files is not fixed.
const std::vector<ControlSpec>& GroupControls() {
    static const std::vector<ControlSpec> rows = MakeRows();
    return rows;
}

}  // namespace tqm
