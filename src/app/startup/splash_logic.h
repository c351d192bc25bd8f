#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/startup/app_identity.h"
#include "serial/timer.h"

namespace tqm {

class DocumentOpener;

// The splash screen without its widgets: the 100 ms tick count that shows the main window at
// the 15th tick and unloads the splash at the 20th, the ShowSplash rule on activation, the
// link's colour and the link and surface clicks. The widget forwards its events here.
class SplashLogic {
  public:
    static constexpr int kTickMs = 100;
    static constexpr int kShowMainTick = 15;
    static constexpr int kUnloadTick = 20;
    // Link colours, 0x00BBGGRR.
    static constexpr std::uint32_t kLinkHoverColour = 0x00FF0000;  // blue
    static constexpr std::uint32_t kLinkLeaveColour = 0x00000000;  // black

    struct Hooks {
        std::function<void()> showMainWindow;  // frmMain.Show: loads it, then shows it
        std::function<void()> unload;          // closes the splash window
    };

    // showSplash is Module1's ShowSplash, shared with Main. The identity gives the link.
    SplashLogic(Timer& timer1, bool& showSplash, DocumentOpener& opener, AppIdentity identity,
                Hooks hooks);
    ~SplashLogic();
    SplashLogic(const SplashLogic&) = delete;
    SplashLogic& operator=(const SplashLogic&) = delete;

    // Form_Load: the timer's interval, the product line and the link's text.
    void Load();
    // The splash became the program's active window.
    void Activated();
    void Timer1_Timer();
    void SurfaceClicked();
    void LinkClicked();
    void MouseOverLink();
    void MouseOverFrame();

    int tickCount() const { return count_; }
    bool unloaded() const { return unloaded_; }
    QString label1Caption() const { return label1_; }
    QString urlCaption() const { return url_; }
    // The link's text colour; nullopt while it still has the default colour.
    std::optional<std::uint32_t> linkColour() const { return linkColour_; }

  private:
    void Unload();

    Timer& timer1_;
    bool& showSplash_;
    DocumentOpener& opener_;
    AppIdentity identity_;
    Hooks hooks_;
    int tickConn_ = 0;
    int count_ = 0;
    bool inTick_ = false;
    bool unloaded_ = false;
    QString label1_ = QStringLiteral("Label1");
    QString url_;
    std::optional<std::uint32_t> linkColour_;
};

}  // namespace tqm
