#include "app/windows/profile_buttons.h"

#include <QPushButton>

#include "app/widgets/app_fonts.h"
#include "app/widgets/twips.h"
#include "window/profile_panel.h"

namespace tqm {

namespace {

// In twips, as the control table places the window's controls: a row below the auto-send
// interval's group (6960, 3240) and the LED mode's (6960, 4320), level with the ID's group.
struct Place {
    int left;
    int width;
};
constexpr Place kSave{6960, 1335};
constexpr Place kLoad{8355, 1335};
constexpr Place kCompare{9750, 735};
constexpr int kTopTwips = 5640;
constexpr int kHeightTwips = 495;
// The point size of the window's other wordy button, 复位通信参数.
constexpr double kSmallFontPt = 9;

QPushButton* MakeButton(QWidget* window, const QString& text, const QString& name, Place at) {
    auto* b = new QPushButton(text, window);
    b->setObjectName(name);
    b->setFont(ToolFont(kSmallFontPt));
    b->setGeometry(TwipsToPixels(at.left, kTopTwips, at.width, kHeightTwips, LogicalDpi(window)));
    b->show();
    return b;
}

}  // namespace

ProfileButtons::ProfileButtons(QWidget* window, ProfilePanel& panel)
    : QObject(window), panel_(panel) {
    save_ = MakeButton(window, ProfilePanel::SaveText(), QStringLiteral("cmdSaveProfile"), kSave);
    load_ = MakeButton(window, ProfilePanel::LoadText(), QStringLiteral("cmdLoadProfile"), kLoad);
    compare_ = MakeButton(window, ProfilePanel::CompareText(), QStringLiteral("cmdCompareProfile"),
                          kCompare);
    connect(save_, &QPushButton::clicked, this, [this] { panel_.Save(); });
    connect(load_, &QPushButton::clicked, this, [this] { panel_.Load(); });
    connect(compare_, &QPushButton::clicked, this, [this] { panel_.Compare(); });
}

ProfileButtons::~ProfileButtons() = default;

}  // namespace tqm
