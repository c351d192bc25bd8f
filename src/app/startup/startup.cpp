#include "app/startup/startup.h"

#include <utility>

#include "app/windows/frm_main.h"
#include "app/windows/frm_splash.h"

namespace tqm {

Module1::Module1(Platform& platform, Timer& splashTimer, DocumentOpener& opener,
                 AppIdentity identity)
    : platform_(platform),
      splashTimer_(splashTimer),
      opener_(opener),
      identity_(std::move(identity)) {}

Module1::~Module1() {
    delete splash_.data();
    delete main_.data();
}

frmSplash* Module1::splash() const {
    return splash_.data();
}

frmMain* Module1::mainWindow() const {
    return main_.data();
}

void Module1::Main() {
    ShowSplash = true;
    SplashLogic::Hooks hooks;
    hooks.showMainWindow = [this] { ShowMainWindow(); };
    hooks.unload = [this] { UnloadSplash(); };
    splash_ = new frmSplash(splashTimer_, ShowSplash, opener_, identity_, std::move(hooks));
    splash_->show();
}

void Module1::ShowMainWindow() {
    // frmMain.Show: the window loads first (its message boxes come while it is still hidden,
    // over the splash), then it appears.
    if (main_ == nullptr) {
        main_ = new frmMain(platform_, identity_);
        main_->Load();
    }
    if (main_ != nullptr)
        main_->show();
}

void Module1::UnloadSplash() {
    // Called from inside the splash's own tick or click: the window closes now and is deleted
    // once control is back in the event loop.
    if (splash_ != nullptr)
        splash_->close();
}

}  // namespace tqm
