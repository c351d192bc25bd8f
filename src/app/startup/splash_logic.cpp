#include "app/startup/splash_logic.h"

#include "app/platform/mod_open_file.h"

namespace tqm {

SplashLogic::SplashLogic(Timer& timer1, bool& showSplash, DocumentOpener& opener,
                         AppIdentity identity, Hooks hooks)
    : timer1_(timer1),
      showSplash_(showSplash),
      opener_(opener),
      identity_(std::move(identity)),
      hooks_(std::move(hooks)) {
    timer1_.setEnabled(false);
    timer1_.setInterval(kTickMs);
    tickConn_ = timer1_.Tick.connect([this] { Timer1_Timer(); });
}

SplashLogic::~SplashLogic() {
    timer1_.Tick.disconnect(tickConn_);
    timer1_.setEnabled(false);
}

void SplashLogic::Load() {
    label1_ = SplashProductLine();
    url_ = identity_.linkText();
}

void SplashLogic::Activated() {
    if (unloaded_)
        return;
    // Re-enabling a running timer would not restart its interval on every platform; only a
    // real change of state is passed on.
    if (timer1_.enabled() != showSplash_)
        timer1_.setEnabled(showSplash_);
}

void SplashLogic::Timer1_Timer() {
    // The main window's load may hold a modal message box open inside the 15th tick. Ticks
    // that come meanwhile are not counted, so the splash neither closes under the box nor
    // shows the main window twice; counting resumes once the tick has returned.
    if (inTick_ || unloaded_)
        return;
    inTick_ = true;
    ++count_;
    if (count_ == kShowMainTick) {
        showSplash_ = false;
        if (hooks_.showMainWindow)
            hooks_.showMainWindow();
    } else if (count_ == kUnloadTick) {
        timer1_.setEnabled(false);
        count_ = 0;
        inTick_ = false;
        Unload();
        return;
    }
    inTick_ = false;
}

void SplashLogic::SurfaceClicked() {
    if (unloaded_)
        return;
    timer1_.setEnabled(false);
    Unload();
}

void SplashLogic::LinkClicked() {
    opener_.OpenDocument(identity_.linkTarget(), QString(), SW_SHOWNOACTIVATE);
}

void SplashLogic::MouseOverLink() {
    linkColour_ = kLinkHoverColour;
}

void SplashLogic::MouseOverFrame() {
    linkColour_ = kLinkLeaveColour;
}

void SplashLogic::Unload() {
    unloaded_ = true;
    if (hooks_.unload)
        hooks_.unload();
}

}  // namespace tqm
