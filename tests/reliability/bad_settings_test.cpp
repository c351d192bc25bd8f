// Damaged settings files: garbage, negative, huge and non-numeric values under every key the
// tool reads, and a file that is no settings file at all. The tool starts as it does without
// them: the damaged entries select nothing, list nothing, and the firmware codes are the
// defaults; it opens its port and sends as usual.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>

#include "app/platform/qt_platform.h"
#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "settings/firmware_code_file.h"
#include "settings/qt_settings_store.h"
#include "support/fakes.h"
#include "tests/fuzz/harness/oracle.h"
#include "window/port_panel.h"

namespace tqm::testing {
namespace {

// A pseudo-terminal of the test's own: the one sound entry among the damaged ones.
class PtyPair {
  public:
    PtyPair() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
            path_ = QString::fromLocal8Bit(name);
        }
    }
    ~PtyPair() {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    QString path() const { return path_; }
    // What the tool wrote, waiting up to timeoutMs for count bytes.
    Bytes read(std::size_t count, int timeoutMs = 3000) {
        Bytes out;
        QDeadlineTimer deadline(timeoutMs);
        while (out.size() < count && !deadline.hasExpired()) {
            std::uint8_t buf[64];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                out.insert(out.end(), buf, buf + n);
            else
                QTest::qWait(10);
        }
        return out;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

struct Damage {
    const char* name;
    // The settings file; %PTY% stands for the test's pseudo-terminal, listed as COM7.
    QByteArray file;
    bool portListed;
    // What the lists select at start, and the codes the reset and restart send.
    int portIndex = -1;
    int baudIndex = -1;
    std::uint16_t resetCode = kDefaultResetCode;
    std::uint16_t restartCode = kDefaultRestartCode;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

const QByteArray kLong(70000, 'A');

const Damage kDamage[] = {
    // Sound values, to show the file is the one the tool reads.
    {"sound values",
     "[Config]\nComPort=1\nBaudrate=5\n"
     "[Firmware]\nResetCode=1234\nRestartCode=0x4321\n"
     "[Ports]\nCOM7=%PTY%\n",
     true, 0, 5, 0x1234, 0x4321},
    {"words",
     "[Config]\nComPort=abc\nBaudrate=nine thousand\n"
     "[Firmware]\nResetCode=zz\nRestartCode=GHIJ\n"
     "[Ports]\nCOM1=abc\nCOM2=/nonexistent/ttyUSB9\nCOMX=/dev/null\nCOM7=%PTY%\n",
     true},
    {"negative",
     "[Config]\nComPort=-1\nBaudrate=-5\n"
     "[Firmware]\nResetCode=-1\nRestartCode=-5AA5\n"
     "[Ports]\nCOM-1=%PTY%\nCOM0=%PTY%\nCOM7=%PTY%\n",
     true},
    {"huge",
     "[Config]\nComPort=99999999999999999999\nBaudrate=2147483648\n"
     "[Firmware]\nResetCode=FFFFFFFFF\nRestartCode=123456789\n"
     "[Ports]\nCOM101=%PTY%\nCOM99999999999=%PTY%\nCOM7=%PTY%\n",
     true},
    {"not numbers",
     "[Config]\nComPort=1e3\nBaudrate=0x5\n"
     "[Firmware]\nResetCode=0x\nRestartCode=5A A5\n"
     "[Ports]\nCOM1=/\nCOM2=/dev/null\nCOM3=\nCOM7=%PTY%\n",
     true},
    {"serialised types and lists",
     "[Config]\nComPort=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)\nBaudrate=\"1, 2\"\n"
     "[Firmware]\nResetCode=@ByteArray(\\xff\\xfe)\nRestartCode=@Rect(1 2 3 4)\n"
     "[Ports]\nCOM1=@Variant(\\0\\0\\0\\n\\0)\nCOM2=1, 2\nCOM7=%PTY%\n",
     true},
    {"control characters and long values",
     "[Config]\nComPort=\x01\x02\x7f\nBaudrate=" + kLong +
         "\n"
         "[Firmware]\nResetCode=\xff\xfe\xfd\nRestartCode=" +
         kLong +
         "\n"
         "[Ports]\nCOM1=" +
         kLong + "\nCOM7=%PTY%\n",
     true},
    // Unreadable as a whole: as if there were none, where the baud list starts at "300".
    {"no settings file at all", QByteArray("\x00\x01\x02\xff[[[==\n\x00garbage", 15) + kLong, false,
     -1, 0},
};

class BadSettings : public ::testing::TestWithParam<Damage> {};

// The settings store of the tool (by the executable's name) and the one the simulator lists
// its port in (by the tool's name): in a test run they are two files, both damaged alike.
void WriteBoth(const QByteArray& content) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& app : {ExecutableName(), QString::fromLatin1(kToolAppName)}) {
        QFile f(dir + "/" + app + ".conf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            << f.fileName().toStdString();
        f.write(content);
    }
}

TEST_P(BadSettings, TheToolStartsAsWithoutThemAndWorks) {
    const Damage& d = GetParam();
    PtyPair pty;
    ASSERT_FALSE(pty.path().isEmpty());
    QByteArray file = d.file;
    file.replace("%PTY%", pty.path().toLocal8Bit());
    WriteBoth(file);

    QtPlatform qt;
    // The program's message boxes would wait for a click: recorded here.
    RecordingDialogs dialogs;
    Platform p = qt.platform();
    Platform platform{
        p.sio,         p.clock,  p.pump,      dialogs,       p.settings,        p.files,
        p.timerPCComm, p.Timer1, p.trendPoll, p.trendRedraw, p.calibrationPace, p.recordsRetry,
        p.ports};
    {
        frmMain window(platform, AppIdentity::Configured());
        window.Load();
        window.show();
        FormState& form = window.logic().form();

        EXPECT_EQ(form.listIndex(QStringLiteral("ComboPort")), d.portIndex);
        EXPECT_EQ(form.listIndex(QStringLiteral("Combt")), d.baudIndex);
        EXPECT_TRUE(form.enabled(QStringLiteral("cmdOpenPort")));
        EXPECT_FALSE(form.enabled(QStringLiteral("cmdClosePort")));
        if (!d.portListed) {
            EXPECT_EQ(form.items(QStringLiteral("ComboPort")), QStringList{});
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("未发现串口!")});
            return;
        }
        ASSERT_EQ(form.items(QStringLiteral("ComboPort")), QStringList{QStringLiteral("COM7")});
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join('|').toStdString();

        // It opens the one sound port and sends with the firmware's default codes.
        form.UserPicked(QStringLiteral("ComboPort"), 0);
        form.UserPicked(QStringLiteral("Combt"),
                        int(form.items(QStringLiteral("Combt")).indexOf("9600")));
        window.logic().Click(QStringLiteral("cmdOpenPort"));
        ASSERT_TRUE(window.logic().oComm()->PortOpen()) << dialogs.texts().join('|').toStdString();
        form.UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
        window.logic().Click(QStringLiteral("Command61"));
        window.logic().Click(QStringLiteral("Command38"));
        const Bytes written = pty.read(16);
        Bytes wanted = fuzz::WithCrc({0x01, 0x06, 0x01, 0x09, std::uint8_t(d.resetCode >> 8),
                                      std::uint8_t(d.resetCode & 0xFF)});
        const Bytes restart =
            fuzz::WithCrc({0x01, 0x06, 0x00, 0x25, std::uint8_t(d.restartCode >> 8),
                           std::uint8_t(d.restartCode & 0xFF)});
        wanted.insert(wanted.end(), restart.begin(), restart.end());
        EXPECT_EQ(written, wanted) << fuzz::Str(written);
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join('|').toStdString();
        window.logic().Click(QStringLiteral("cmdClosePort"));
    }
    // What the Open stored is sound again.
    QtSettingsStore store(ExecutableName());
    EXPECT_EQ(store.GetSetting("Config", "ComPort", QString()), QStringLiteral("1"));
    EXPECT_EQ(store.GetSetting("Config", "Baudrate", QString()), QStringLiteral("5"));
}

INSTANTIATE_TEST_SUITE_P(Files, BadSettings, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A settings file that is no file at all: a FIFO would block every program at its first read
// of the settings, for ever; each refuses it at once and says what it is.
TEST(SettingsNoFile, EveryProgramRefusesItAtOnceAndSaysWhatItIs) {
    const QString path = SettingsFilePath(QStringLiteral("tqm8lk"));
    ASSERT_FALSE(QFile::exists(path)) << path.toStdString();
    struct Case {
        const char* what;
        std::function<bool()> make;
    } const cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkpath(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        EXPECT_TRUE(SettingsFileProblem(QStringLiteral("tqm8lk")).contains(QLatin1String(c.what)));
        for (const QStringList& command :
             {QStringList{TQM8LK_CLI_BINARY, "ports"}, QStringList{TQM8LK_SIM_BINARY}}) {
            QProcess p;
            p.start(command[0], command.mid(1));
            ASSERT_TRUE(p.waitForStarted());
            // A blocked program would still be waiting here: the bound is the test's, not a
            // figure of speed.
            const bool ended = p.waitForFinished(10000);
            if (!ended)
                p.kill();
            EXPECT_TRUE(ended) << command[0].toStdString();
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(c.what))
                << command[0].toStdString();
        }
        QFile::remove(path);
        QDir().rmdir(path);
    }
    EXPECT_TRUE(SettingsFileProblem(QStringLiteral("tqm8lk")).isEmpty());
}

}  // namespace
}  // namespace tqm::testing
