#pragma once

#include <QPointer>

#include "app/startup/app_identity.h"
#include "serial/timer.h"
#include "window/platform.h"

namespace tqm {

class DocumentOpener;
class frmMain;
class frmSplash;

// Module1: the program's start. Main shows the splash; the splash's 15th tick shows the main
// window through ShowMainWindow. Windows close themselves; the program ends when none is left.
class Module1 {
  public:
    // The main window's platform, the splash's timer and the link opener outlive the module;
    // the identity gives the main window's caption and the splash's link.
    Module1(Platform& platform, Timer& splashTimer, DocumentOpener& opener, AppIdentity identity);
    ~Module1();
    Module1(const Module1&) = delete;
    Module1& operator=(const Module1&) = delete;

    void Main();

    // Whether the splash's timer may run when the splash becomes the active window.
    bool ShowSplash = false;

    frmSplash* splash() const;
    frmMain* mainWindow() const;

  private:
    void ShowMainWindow();
    void UnloadSplash();

    Platform& platform_;
    Timer& splashTimer_;
    DocumentOpener& opener_;
    AppIdentity identity_;
    QPointer<frmSplash> splash_;
    QPointer<frmMain> main_;
};

}  // namespace tqm
