#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tqm {

enum class ControlKind { Frame, Label, Button, TextBox, List, Combo, Oval };
enum class TextAlign { Left, Center, Right };
// Colours are 0x00BBGGRR (blue-green-red byte order); system colours are named by role so the
// widget layer can take them from the platform palette.
enum class ColourRole { Fixed, WindowBackground, ButtonText, ButtonFace };

struct ColourSpec {
    ColourRole role = ColourRole::Fixed;
    std::uint32_t bgr = 0;
};

// One control of a window: where it stands and how it starts. Positions and sizes are twips
// relative to the parent (the window when parent is empty).
struct ControlSpec {
    QString name;
    ControlKind kind;
    QString parent;
    int left, top, width, height;
    QString text;  // caption of frames, labels and buttons; initial text of boxes and combos
    QStringList items;
    QString toolTip;
    double fontSize = 0;  // 0: the window's font (宋体 14.25)
    bool bold = false;
    TextAlign align = TextAlign::Left;
    bool visible = true;
    bool multiline = false;
    ColourSpec foreColour;           // labels
    ColourSpec borderColour;         // ovals
    ColourSpec fillColour;           // ovals
    bool verticalScrollBar = false;  // multi-line text boxes
};

// The window's texts are written in Chinese in the sources and shown through the application's
// translator, context "frmMain": a table marks its texts with QT_TRANSLATE_NOOP("frmMain", ...),
// code that shows a text writes QCoreApplication::translate("frmMain", ...). Without a
// translator (the Chinese window) a text is shown as written.
QString TrMain(const char* source);
QString TrMain(const QString& source);
// A text of a control row in the frame `parent`: a row whose word means something else in its
// frame (打开 is Open in the port panel, On in the LED group) marks it in the context
// "frmMain/<frame>", which is looked up first.
QString TrControl(const QString& parent, const QString& source);

// Every control of the main window, parents before their children.
const std::vector<ControlSpec>& FrmMainControls();
// The row of a control; nullptr when there is none of that name.
const ControlSpec* FindControl(const QString& name);

// The window itself.
constexpr int kFrmMainWidthTwips = 10665;
constexpr int kFrmMainHeightTwips = 8190;
constexpr double kFrmMainFontSize = 14.25;

}  // namespace tqm
