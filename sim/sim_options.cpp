#include "sim/sim_options.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

struct Failure {
    QString text;
};

long Integer(const QCommandLineParser& p, const QString& name, long min, long max) {
    bool ok = false;
    const QString text = p.value(name).trimmed();
    const long v = text.toLong(&ok, 10);
    if (!ok || v < min || v > max)
        throw Failure{QStringLiteral("--%1 needs a whole number from %2 to %3, not \"%4\"")
                          .arg(name)
                          .arg(min)
                          .arg(max)
                          .arg(text)};
    return v;
}

std::uint16_t Code(const QCommandLineParser& p, const QString& name) {
    QString text = p.value(name).trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok || text.isEmpty() || text.size() > 4)
        throw Failure{
            QStringLiteral("--%1 needs 1 to 4 hexadecimal digits, such as 5AA5, not \"%2\"")
                .arg(name, p.value(name))};
    return static_cast<std::uint16_t>(v);
}

Bytes HexBytes(const QCommandLineParser& p, const QString& name) {
    const std::optional<Bytes> b = GetByteArrForHexString(p.value(name), QStringLiteral(" "));
    if (!b || b->empty())
        throw Failure{QStringLiteral("--%1 needs bytes in hexadecimal separated by spaces, "
                                     "such as \"FF 00\", not \"%2\"")
                          .arg(name, p.value(name))};
    return *b;
}

}  // namespace

QString DefaultLinkPath(int comPort) {
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QString name =
        comPort > 0 ? QStringLiteral("ttyTQM8LK-COM%1").arg(comPort) : QStringLiteral("ttyTQM8LK");
    if (dir.isEmpty() || !QFileInfo(dir).isDir() || !QFileInfo(dir).isWritable()) {
        dir = QDir::tempPath();
        name += QStringLiteral("-%1").arg(getuid());
    }
    return QDir(dir).filePath(name);
}

std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString& message,
                                          int& exitCode) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "A simulated TQM8LK temperature module on a pseudo-terminal.\n"
        "Commands on standard input: power (switch off and on), status, quit.\n"
        "SIGUSR1 also switches the module off and on (the 2 s reset window opens).");
    p.addHelpOption();
    const auto opt = [&p](const char* name, const char* help, const char* value = nullptr) {
        p.addOption(value ? QCommandLineOption(name, help, value) : QCommandLineOption(name, help));
    };
    opt("link", "Path of the symlink to the device (default under $XDG_RUNTIME_DIR or /tmp).",
        "path");
    opt("com", "List the device in the tool's settings as port COM<n> while running.", "n");
    opt("address", "Station address, 1 to 247 (default 1).", "n");
    opt("baud", "1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (default 9600).", "rate");
    opt("parity", "none, odd or even (default none).", "parity");
    opt("stop", "Stop bits, 1 or 2 (default 1).", "n");
    opt("sensor", "DS18B20, SHT20, SHT30 or SHT40 (or 0 to 3; default DS18B20).", "type");
    opt("auto-send", "Send a frame every <seconds> on its own (0: off, the default).", "seconds");
    opt("protocol", "Auto-send protocol 1 (temperature) or 2 (five registers); default 1.", "n");
    opt("update-time", "Seconds between temperature updates (default 1).", "seconds");
    opt("offset", "Temperature offset in degrees, -12.8 to 12.7 (default 0).", "degrees");
    opt("seed", "Seed of the random ID and the temperature's drift (default: from the clock).",
        "n");
    opt("turnaround", "Milliseconds from a request to its reply (default 5).", "ms");
    opt("reset-code", "Communication reset code, hex (default: the tool's settings or 5AA5).",
        "hex");
    opt("restart-code", "Restart code, hex (default: the tool's settings or A55A).", "hex");
    opt("silent", "Fault: hear nothing, answer nothing.");
    opt("bad-crc", "Fault: every frame with a wrong CRC.");
    opt("noise-before", "Fault: these bytes straight before every frame.", "hex");
    opt("noise-after", "Fault: these bytes after every frame, --noise-gap ms later.", "hex");
    opt("noise-gap", "Milliseconds between a frame and --noise-after (default 200).", "ms");
    opt("split", "Fault: send every frame as its first <n> bytes, a gap, the rest.", "n");
    opt("split-gap", "Milliseconds between the two parts of a split frame (default 150).", "ms");
    opt("slow-bytes", "Fault: this many milliseconds of silence between bytes.", "ms");
    opt("sensor-error", "Fault: the temperature register reads -2048.");

    if (!p.parse(arguments)) {
        message = p.errorText() + QStringLiteral("\n\n") + p.helpText();
        exitCode = 2;
        return std::nullopt;
    }
    if (p.isSet("help")) {
        message = p.helpText();
        exitCode = 0;
        return std::nullopt;
    }
    if (!p.positionalArguments().isEmpty()) {
        message = QStringLiteral("Unexpected argument \"%1\"\n\n%2")
                      .arg(p.positionalArguments().first(), p.helpText());
        exitCode = 2;
        return std::nullopt;
    }

    SimOptions o;
    o.module.seed =
        static_cast<std::uint32_t>(time(nullptr)) ^ static_cast<std::uint32_t>(getpid());
    try {
        if (p.isSet("link"))
            o.linkPath = p.value("link");
        if (p.isSet("com"))
            o.comPort = static_cast<int>(Integer(p, "com", 1, 100));
        if (p.isSet("address"))
            o.module.address = static_cast<std::uint8_t>(Integer(p, "address", 1, 247));
        if (p.isSet("baud")) {
            const long rate = Integer(p, "baud", 1, 10000000);
            if (!ModuleBaudPositionOf(static_cast<std::int32_t>(rate)))
                throw Failure{QStringLiteral("--baud %1 is not a rate of the module: use 1200, "
                                             "2400, 4800, 9600, 19200, 38400, 57600 or 115200")
                                  .arg(rate)};
            o.module.line.baud = static_cast<std::int32_t>(rate);
        }
        if (p.isSet("parity")) {
            const QString v = p.value("parity").trimmed().toLower();
            if (v == "none" || v == "n")
                o.module.line.parity = ModuleParity::None;
            else if (v == "odd" || v == "o")
                o.module.line.parity = ModuleParity::Odd;
            else if (v == "even" || v == "e")
                o.module.line.parity = ModuleParity::Even;
            else
                throw Failure{
                    QStringLiteral("--parity needs none, odd or even, not \"%1\"").arg(v)};
        }
        if (p.isSet("stop"))
            o.module.line.stopBits = static_cast<int>(Integer(p, "stop", 1, 2));
        if (p.isSet("sensor")) {
            const QString v = p.value("sensor").trimmed().toUpper();
            const QStringList names{"DS18B20", "SHT20", "SHT30", "SHT40"};
            const qsizetype i = names.indexOf(v);
            bool ok = false;
            const int n = v.toInt(&ok);
            if (i >= 0)
                o.module.sensorType = static_cast<std::uint16_t>(i);
            else if (ok && n >= 0 && n <= 3)
                o.module.sensorType = static_cast<std::uint16_t>(n);
            else
                throw Failure{
                    QStringLiteral("--sensor needs DS18B20, SHT20, SHT30 or SHT40 (or 0 to 3), "
                                   "not \"%1\"")
                        .arg(p.value("sensor"))};
        }
        if (p.isSet("auto-send")) {
            o.module.intervalS = static_cast<std::uint16_t>(Integer(p, "auto-send", 0, 65535));
            o.module.autoSend = o.module.intervalS > 0;
        }
        if (p.isSet("protocol"))
            o.module.protocol = static_cast<std::uint16_t>(Integer(p, "protocol", 1, 2) - 1);
        if (p.isSet("update-time"))
            o.module.updateTimeS = static_cast<std::uint16_t>(Integer(p, "update-time", 1, 65535));
        if (p.isSet("offset")) {
            bool ok = false;
            const double d = p.value("offset").trimmed().toDouble(&ok);
            const double tenths = std::nearbyint(d * 10);
            if (!ok || !std::isfinite(d) || tenths < -128 || tenths > 127)
                throw Failure{
                    QStringLiteral("--offset needs degrees from -12.8 to 12.7, not \"%1\"")
                        .arg(p.value("offset"))};
            o.module.offsetTenths = static_cast<std::int16_t>(tenths);
        }
        if (p.isSet("seed"))
            o.module.seed = static_cast<std::uint32_t>(Integer(p, "seed", 0, 4294967295L));
        if (p.isSet("turnaround"))
            o.module.turnaroundMs = static_cast<std::uint32_t>(Integer(p, "turnaround", 0, 10000));
        if (p.isSet("reset-code")) {
            o.module.codes.resetCode = Code(p, "reset-code");
            o.resetCodeGiven = true;
        }
        if (p.isSet("restart-code")) {
            o.module.codes.restartCode = Code(p, "restart-code");
            o.restartCodeGiven = true;
        }
        o.faults.silent = p.isSet("silent");
        o.faults.badCrc = p.isSet("bad-crc");
        o.faults.sensorError = p.isSet("sensor-error");
        if (p.isSet("noise-before"))
            o.faults.noiseBefore = HexBytes(p, "noise-before");
        if (p.isSet("noise-after"))
            o.faults.noiseAfter = HexBytes(p, "noise-after");
        if (p.isSet("noise-gap"))
            o.faults.noiseAfterGapMs =
                static_cast<std::uint32_t>(Integer(p, "noise-gap", 0, 60000));
        o.faults.splitGapMs = 150;
        if (p.isSet("split"))
            o.faults.splitAt = static_cast<std::size_t>(Integer(p, "split", 1, 255));
        if (p.isSet("split-gap"))
            o.faults.splitGapMs = static_cast<std::uint32_t>(Integer(p, "split-gap", 0, 60000));
        if (p.isSet("slow-bytes"))
            o.faults.slowByteGapMs = static_cast<std::uint32_t>(Integer(p, "slow-bytes", 0, 10000));
    } catch (const Failure& f) {
        message = f.text;
        exitCode = 2;
        return std::nullopt;
    }
    return o;
}

}  // namespace tqm
