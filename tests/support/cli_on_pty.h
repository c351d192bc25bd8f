#pragma once

// The fixture of the tests that run the tqm8lk-cli binary against tqm8lk-sim on its
// pseudo-terminal: the simulator started, and listed as COM1 in a private settings directory
// that every run of the command line is given. The including test program defines
// TQM8LK_CLI_BINARY, the command line of its build. Waits are bounded waits for a process;
// none measures time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "support/sim_process.h"

#ifndef TQM8LK_CLI_BINARY
#error "TQM8LK_CLI_BINARY (the path of tqm8lk-cli) must be defined by the test program"
#endif

namespace tqm::testing {

// What a run of a program left: its exit code (-1 when it had to be killed, -2 when it
// crashed) and its output.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

class CliOnPtyTest : public ::testing::Test {
  protected:
    // Starts the simulator with `simArgs` (after the fixed seed) and lists it as COM1.
    void StartSimulator(const QStringList& simArgs) {
        ASSERT_TRUE(home_.isValid());
        sim_ = std::make_unique<SimProcess>(simArgs);
        ASSERT_TRUE(sim_->started()) << sim_->output().toStdString();
        ListAsCom1(sim_->link());
    }
    void ListAsCom1(const QString& link) {
        QDir(home_.path()).mkpath(QStringLiteral(".config"));
        QFile f(home_.filePath(QStringLiteral(".config/tqm8lk.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Ports]\nCOM1=" + link.toUtf8() + "\n");
    }
    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("TQM8LK_ONLY_LISTED_PORTS"), QStringLiteral("1"));
        return env;
    }
    void Start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(Env());
        p.start(QStringLiteral(TQM8LK_CLI_BINARY), args);
    }
    // Waits for p to end (killed after timeoutMs) and takes what it printed.
    static Ran Finish(QProcess& p, int timeoutMs = 60000) {
        Ran r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
        } else {
            r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        }
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Ran cli(const QStringList& args, int timeoutMs = 60000) const {
        QProcess p;
        Start(p, args);
        return Finish(p, timeoutMs);
    }

    QTemporaryDir home_;
    std::unique_ptr<SimProcess> sim_;
};

}  // namespace tqm::testing
