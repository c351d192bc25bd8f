#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <memory>
#include <vector>

#include "app/platform/mod_open_file.h"
#include "app/startup/app_identity.h"
#include "app/startup/startup.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "window/platform.h"

namespace tqm::testing {

// Remembers every document the program asked the desktop to open.
class RecordingOpener : public DocumentOpener {
  public:
    struct Call {
        QString file;
        QString directory;
        int showCommand;
    };
    void OpenDocument(const QString& file, const QString& directory, int showCommand) override {
        calls.push_back({file, directory, showCommand});
    }
    std::vector<Call> calls;
};

// The program on virtual time: simulated ports, a message-box recorder, settings in memory,
// virtual timers for the splash, the poll and the reply, and a link-opening recorder. The
// identity is a build without a homepage, whatever this build was given; a test may set
// another before the windows are made.
struct AppWorld : SimulatedWorld {
    VirtualTimer splashTimer{sched};
    RecordingOpener opener;
    AppIdentity identity{QString(), QStringLiteral("/usr/share/doc/tqm8lk/README.html")};
    std::unique_ptr<Module1> module;

    ~AppWorld() {
        module.reset();
        DeleteClosedWindows();
    }

    Module1& start() {
        module = std::make_unique<Module1>(platform, splashTimer, opener, identity);
        module->Main();
        return *module;
    }

    // Windows unloaded by close() are deleted once control is back in the event loop.
    static void DeleteClosedWindows() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace tqm::testing
