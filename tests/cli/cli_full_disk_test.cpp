// The tqm8lk-cli binary against tqm8lk-sim on its pseudo-terminal, with the records' disk full:
// no file of the process may reach 1 KiB (FullDisk), as on a disk with no room left. The 1 KiB
// lets the port's lock file (a process id and names, in /var/lock, often another file system)
// be written, and is less than what any write of the records file needs (a 4 KiB page, or the
// journal's 512-byte header and a page). A change whose record cannot be kept fails the command
// with the reason, and no record is claimed.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "support/cli_on_pty.h"
#include "support/full_disk.h"

namespace tqm::testing {
namespace {

constexpr std::uint64_t kLockFileRoom = 1024;

class CliFullDisk : public CliOnPtyTest {
  protected:
    void SetUp() override {
        StartSimulator({});
        QFile f(home_.filePath(QStringLiteral(".config/tqm8lk.conf")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[Records]\nFile=" + recordsFile().toUtf8() + "\n");
    }
    QString recordsFile() const { return home_.filePath(QStringLiteral("data/records.sqlite")); }
    // The command run with no room on the disk for the records to grow.
    Ran onAFullDisk(const QStringList& args) const {
        QProcess p;
        p.setChildProcessModifier([] { FullDisk::InChild(kLockFileRoom); });
        Start(p, args);
        return Finish(p);
    }
    int recordsKept() const {
        const Ran r = cli({"records", "--json"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return static_cast<int>(r.out.count(QLatin1Char('\n')));
    }
};

TEST_F(CliFullDisk, AWriteWhoseRecordCannotBeKeptFailsWithTheReason) {
    Ran r = cli({"write", "COM1", "interval=9"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(recordsKept(), 1);

    r = onAFullDisk({"write", "COM1", "interval=8"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    // The module took the value and the command says so; the record is what failed.
    EXPECT_TRUE(r.out.contains(QStringLiteral("interval = 8"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("records: the setting-write record is not kept: ") +
                               recordsFile()))
        << r.err.toStdString();
    EXPECT_EQ(recordsKept(), 1);
}

TEST_F(CliFullDisk, AFirstRecordOnAFullDiskFailsTheCommandToo) {
    const Ran r = onAFullDisk({"write", "COM1", "interval=7"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("records: the setting-write record is not kept: ") +
                               recordsFile()))
        << r.err.toStdString();
}

}  // namespace
}  // namespace tqm::testing
