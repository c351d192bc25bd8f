#pragma once

#include <QFile>
#include <QTemporaryDir>

namespace tqm::testing {

// Settings the tests write (the tool's listed ports among them) go to a folder of this run
// only, also when a test program is started by hand rather than through CTest. Made in main
// before the application, which reads the variable.
class PrivateConfigHome {
  public:
    PrivateConfigHome() {
        if (dir_.isValid())
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    bool ok() const { return dir_.isValid(); }

  private:
    QTemporaryDir dir_;
};

}  // namespace tqm::testing
