/*
 * Turns the simulator's command line into a SimOptions, or into a text to print with an exit code.
 * DeclareOptions tells Qt the option names, Parse settles syntax errors and --help, and the Read
 * functions then copy each given option into its struct, leaving the struct's own default where an
 * option is absent. Value readers such as Integer and Baud check one option each and throw Failure
 * on a bad value, which ParseSimOptions catches and turns into exit code 2. Each --module text is
 * rewritten as a small command line and sent through the same readers, so one set of rules covers
 * every module on the line.
 */
#include "sim/sim_options.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cmath>

#include "module/register_map.h"
#include "module/registers.h"
#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

// Thrown by the value readers and caught in ParseSimOptions, so a reader can return a plain value
// and its callers need no error checks. Call the readers only from inside that try block.
struct Failure {
    QString text;
};

// Both limits are inclusive. Base 10 is fixed, so "010" is ten and "0x10" is refused; an absent or
// empty value fails the conversion and gets the same message.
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
    // The range check has already run, so callers choose limits that fit the type they cast to,
    // such as 1 to 247 for a std::uint8_t address.
    return v;
}

// Reads a 16-bit code with or without the 0x prefix: "0x5AA5" and "5aa5" both give 23205.
std::uint16_t Code(const QCommandLineParser& p, const QString& name) {
    QString text = p.value(name).trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    // At most four digits keeps the value within 0xFFFF, so the cast below drops nothing. The
    // length is taken after the prefix is cut off, so "0x5AA5" counts as four.
    if (!ok || text.isEmpty() || text.size() > 4)
        throw Failure{
            // The message quotes the value as typed, prefix and blanks included, since text has
            // been changed by now.
            QStringLiteral("--%1 needs 1 to 4 hexadecimal digits, such as 5AA5, not \"%2\"")
                .arg(name, p.value(name))};
    return static_cast<std::uint16_t>(v);
}

// The bytes are separated by single spaces, which is why the value has to be quoted in a shell. An
// empty list is refused too: a noise option that was given must name at least one byte.
Bytes HexBytes(const QCommandLineParser& p, const QString& name) {
    const std::optional<Bytes> b = GetByteArrForHexString(p.value(name), QStringLiteral(" "));
    if (!b || b->empty())
        throw Failure{QStringLiteral("--%1 needs bytes in hexadecimal separated by spaces, "
                                     "such as \"FF 00\", not \"%2\"")
                          .arg(name, p.value(name))};
    return *b;
}

// Checks twice: Integer rejects what is no number or cannot fit the cast to 32 bits, then the
// module's own table decides whether the rate exists. The list in the message is written by hand
// and has to follow that table.
std::int32_t Baud(const QCommandLineParser& p) {
    const long rate = Integer(p, "baud", 1, 10000000);
    if (!ModuleBaudPositionOf(static_cast<std::int32_t>(rate)))
        throw Failure{QStringLiteral("--baud %1 is not a rate of the module: use 1200, "
                                     "2400, 4800, 9600, 19200, 38400, 57600 or 115200")
                          .arg(rate)};
    return static_cast<std::int32_t>(rate);
}

// Upper and lower case are alike, since the text is lowered before both lookups.
ModuleParity Parity(const QCommandLineParser& p) {
    // The letters of the 8N1 notation are taken as well as the names.
    static const QHash<QString, QString> letters{{QStringLiteral("n"), QStringLiteral("none")},
                                                 {QStringLiteral("o"), QStringLiteral("odd")},
                                                 {QStringLiteral("e"), QStringLiteral("even")}};
    const QString v = p.value("parity").trimmed().toLower();
    // The second argument of value() is the fallback: "n" becomes "none", while "even" is no key
    // and passes through as it is for ParityFromName to judge.
    const std::optional<ModuleParity> parity = ParityFromName(letters.value(v, v));
    if (!parity)
        throw Failure{QStringLiteral("--parity needs none, odd or even, not \"%1\"").arg(v)};
    return *parity;
}

// Returns the sensor's position in the register's list, which is the number the register holds.
// Names are tried first, then a plain position, so "sht20" and its number mean the same.
std::uint16_t Sensor(const QCommandLineParser& p) {
    const QString v = p.value("sensor").trimmed().toUpper();
    // The module's own list of sensors, by position.
    const std::vector<const char*>& names = RegisterAt(reg::kSensorType).entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The text was put in upper case above, so a name in the register map matches only if it
        // is in upper case there.
        if (v == QLatin1String(names[i]))
            return static_cast<std::uint16_t>(i);
    }
    bool ok = false;
    const int n = v.toInt(&ok);
    // The sign is tested before the cast to size_t, where -1 would turn into a huge number.
    if (ok && n >= 0 && static_cast<std::size_t>(n) < names.size())
        return static_cast<std::uint16_t>(n);
    throw Failure{QStringLiteral("--sensor needs DS18B20, SHT20, SHT30 or SHT40 (or 0 to 3), "
                                 "not \"%1\"")
                      .arg(p.value("sensor"))};
}

// Gives the offset in tenths of a degree, limited to what a signed 8-bit number holds: -128 to
// 127.
std::int16_t OffsetTenths(const QCommandLineParser& p) {
    bool ok = false;
    const double d = p.value("offset").trimmed().toDouble(&ok);
    // Rounds to the nearest tenth before the range is checked: 12.74 becomes 127 and passes, 12.76
    // becomes 128 and is refused.
    const double tenths = std::nearbyint(d * 10);
    if (!ok || !std::isfinite(d) || tenths < -128 || tenths > 127)
        throw Failure{QStringLiteral("--offset needs degrees from -12.8 to 12.7, not \"%1\"")
                          .arg(p.value("offset"))};
    return static_cast<std::int16_t>(tenths);
}

// Degrees in tenths within +-limit degrees.
std::int16_t DegreesTenths(const QCommandLineParser& p, const QString& name, double limit) {
    bool ok = false;
    const double d = p.value(name).trimmed().toDouble(&ok);
    // The limit applies to the degrees as typed, before rounding, and is inclusive on both sides.
    // The isfinite test is needed for NaN, which compares false with any limit.
    if (!ok || !std::isfinite(d) || std::fabs(d) > limit)
        throw Failure{QStringLiteral("--%1 needs degrees from %2 to %3, not \"%4\"")
                          .arg(name)
                          .arg(-limit)
                          .arg(limit)
                          .arg(p.value(name))};
    // Callers pass limits of 150 and 50, so the result stays within 1500 tenths either way and
    // fits 16 bits. A larger limit must stay below 3276.7.
    return static_cast<std::int16_t>(std::nearbyint(d * 10));
}

// Declares the options for the main command line and for each --module text alike. No default is
// handed to Qt: the ones named in the help live in the option structs, so a changed default has to
// be changed in both places. The names are repeated as strings in the Read functions and in
// kAllowed.
void DeclareOptions(QCommandLineParser& p) {
    p.setApplicationDescription(
        "A simulated TQM8LK temperature module on a pseudo-terminal.\n"
        "Commands on standard input: power (switch off and on), status, quit.\n"
        "SIGUSR1 also switches the module off and on (the 2 s reset window opens).");
    p.addHelpOption();
    // An option with a value name takes a value; without one it is a plain switch, for which only
    // isSet means anything.
    const auto opt = [&p](const char* name, const char* help, const char* value = nullptr) {
        p.addOption(value ? QCommandLineOption(name, help, value) : QCommandLineOption(name, help));
    };
    opt("link", "Path of the symlink to the device (default under $XDG_RUNTIME_DIR or /tmp).",
        "path");
    opt("com", "List the device in the tool's settings as port COM<n> while running.", "n");
    opt("tcp", "Also serve the line as a device server in raw mode on 127.0.0.1:<port> (0: any).",
        "port");
    opt("mbtcp", "Also serve the line as a Modbus TCP gateway on 127.0.0.1:<port> (0: any).",
        "port");
    opt("address", "Station address, 1 to 247 (default 1).", "n");
    opt("baud", "1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (default 9600).", "rate");
    opt("parity", "none, odd or even (default none).", "parity");
    opt("stop", "Stop bits, 1 or 2 (default 1).", "n");
    opt("sensor", "DS18B20, SHT20, SHT30 or SHT40 (or 0 to 3; default DS18B20).", "type");
    opt("auto-send", "Send a frame every <seconds> on its own (0: off, the default).", "seconds");
    opt("protocol", "Auto-send protocol 1 (temperature) or 2 (five registers); default 1.", "n");
    opt("update-time", "Seconds between temperature updates (default 1).", "seconds");
    opt("offset", "Temperature offset in degrees, -12.8 to 12.7 (default 0).", "degrees");
    opt("ambient",
        "Calibration bench: the air is at these degrees; the sensor reads it plus "
        "--reading-error and noise of up to --noise tenths, instead of a random walk.",
        "degrees");
    opt("reading-error", "Calibration bench: what the sensor adds to the air (default 0).",
        "degrees");
    opt("noise", "Calibration bench: noise of up to this many tenths (default 0).", "tenths");
    opt("seed", "Seed of the random ID and the temperature's drift (default: from the clock).",
        "n");
    opt("turnaround", "Milliseconds from a request to its reply (default 5).", "ms");
    opt("jitter",
        "Each reply waits 0 to <ms> more than --turnaround, spread evenly, the same on every "
        "run for one --seed (default 0).",
        "ms");
    opt("latency",
        "The adapter's latency timer: what the modules send is held until <ms> after the first "
        "byte held, or until 62 bytes wait, as an FTDI USB adapter does (16 is its default; "
        "default here 0, each byte as it arrives).",
        "ms");
    opt("echo", "The adapter echoes: every byte the client writes comes back as it leaves.");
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
    opt("module",
        "One more module on the same line, its settings as the options above without their "
        "dashes, such as \"address=7,baud=19200,parity=even,turnaround=8,bad-crc\". Its seed "
        "follows the first module's unless given. Repeat for more.",
        "settings");
}

// The parser's own verdicts: a mistake it found, --help, an argument no option takes. False
// with the text and the exit code when there is nothing more to read.
bool Parse(QCommandLineParser& p, const QStringList& arguments, QString& message, int& exitCode) {
    // parse() hands errors back, where process() would print and end the program itself. It comes
    // before the --help test, so an unknown option beside --help is still a mistake with exit code
    // 2.
    if (!p.parse(arguments)) {
        message = p.errorText() + QStringLiteral("\n\n") + p.helpText();
        exitCode = 2;
        return false;
    }
    if (p.isSet("help")) {
        message = p.helpText();
        exitCode = 0;
        return false;
    }
    // The simulator takes options only, so a stray word, such as a value left unquoted after a
    // space, is reported instead of being ignored.
    if (!p.positionalArguments().isEmpty()) {
        message = QStringLiteral("Unexpected argument \"%1\"\n\n%2")
                      .arg(p.positionalArguments().first(), p.helpText());
        exitCode = 2;
        return false;
    }
    return true;
}

// Applies to the line as a whole, so these options are missing from the settings a --module may
// carry.
void ReadAdapter(const QCommandLineParser& p, AdapterModel& a) {
    if (p.isSet("latency"))
        a.latencyMs = static_cast<std::uint32_t>(Integer(p, "latency", 0, 255));
    a.echo = p.isSet("echo");
}

// isSet decides, not the value: 0 is a real choice for both TCP ports, and an absent option must
// leave the -1 that means no port.
void ReadPlace(const QCommandLineParser& p, SimOptions& o) {
    if (p.isSet("link"))
        o.linkPath = p.value("link");
    if (p.isSet("com"))
        o.comPort = static_cast<int>(Integer(p, "com", 1, 100));
    if (p.isSet("tcp"))
        o.tcpPort = static_cast<int>(Integer(p, "tcp", 0, 65535));
    if (p.isSet("mbtcp"))
        o.mbtcpPort = static_cast<int>(Integer(p, "mbtcp", 0, 65535));
}

// Used for the first module and for each --module, so a limit changed here changes for both.
void ReadLineSettings(const QCommandLineParser& p, ModuleConfig& m) {
    if (p.isSet("address"))
        m.address = static_cast<std::uint8_t>(Integer(p, "address", 1, 247));
    if (p.isSet("baud"))
        m.line.baud = Baud(p);
    if (p.isSet("parity"))
        m.line.parity = Parity(p);
    if (p.isSet("stop"))
        m.line.stopBits = static_cast<int>(Integer(p, "stop", 1, 2));
}

// Takes the whole SimOptions rather than the module alone because it also records whether the two
// codes were given.
void ReadModuleSettings(const QCommandLineParser& p, SimOptions& o) {
    ModuleConfig& m = o.module;
    if (p.isSet("sensor"))
        m.sensorType = Sensor(p);
    if (p.isSet("auto-send")) {
        m.intervalS = static_cast<std::uint16_t>(Integer(p, "auto-send", 0, 65535));
        // An interval of 0 switches automatic sending off, so "--auto-send 0" equals leaving the
        // option out.
        m.autoSend = m.intervalS > 0;
    }
    // The command line counts protocols from 1 and the module from 0: "--protocol 2" is stored as
    // 1.
    if (p.isSet("protocol"))
        m.protocol = static_cast<std::uint16_t>(Integer(p, "protocol", 1, 2) - 1);
    if (p.isSet("update-time"))
        m.updateTimeS = static_cast<std::uint16_t>(Integer(p, "update-time", 1, 65535));
    if (p.isSet("offset"))
        m.offsetTenths = OffsetTenths(p);
    // Any one of the three options switches to the bench. Those not given keep the defaults of
    // Ambient, so "--noise 3" alone is enough to replace the random walk.
    if (p.isSet("ambient") || p.isSet("reading-error") || p.isSet("noise")) {
        Ambient a;
        if (p.isSet("ambient"))
            a.tenths = DegreesTenths(p, "ambient", 150);
        if (p.isSet("reading-error"))
            a.sensorErrorTenths = DegreesTenths(p, "reading-error", 50);
        if (p.isSet("noise"))
            a.noiseTenths = static_cast<std::uint16_t>(Integer(p, "noise", 0, 50));
        m.ambient = a;
    }
    // The upper limit is the largest 32-bit number, so each seed survives the cast unchanged. It
    // relies on a 64-bit long.
    if (p.isSet("seed"))
        m.seed = static_cast<std::uint32_t>(Integer(p, "seed", 0, 4294967295L));
    if (p.isSet("turnaround"))
        m.turnaroundMs = static_cast<std::uint32_t>(Integer(p, "turnaround", 0, 10000));
    if (p.isSet("jitter"))
        m.turnaroundJitterMs = static_cast<std::uint32_t>(Integer(p, "jitter", 0, 10000));
    // Codes not given come from the tool's settings once the simulator starts.
    if (p.isSet("reset-code")) {
        m.codes.resetCode = Code(p, "reset-code");
        // Kept apart from the code itself, since a code typed on the command line may equal the
        // default and must still win over the tool's settings.
        o.resetCodeGiven = true;
    }
    if (p.isSet("restart-code")) {
        m.codes.restartCode = Code(p, "restart-code");
        o.restartCodeGiven = true;
    }
}

// The switches are assigned outright, while options with a value change their field only when
// given.
void ReadFaults(const QCommandLineParser& p, ModuleFaults& f) {
    f.silent = p.isSet("silent");
    f.badCrc = p.isSet("bad-crc");
    f.sensorError = p.isSet("sensor-error");
    if (p.isSet("noise-before"))
        f.noiseBefore = HexBytes(p, "noise-before");
    if (p.isSet("noise-after"))
        f.noiseAfter = HexBytes(p, "noise-after");
    if (p.isSet("noise-gap"))
        f.noiseAfterGapMs = static_cast<std::uint32_t>(Integer(p, "noise-gap", 0, 60000));
    // Set whether or not --split is given, so that "--split 3" alone already leaves a gap of 150
    // ms; --split-gap then replaces it.
    f.splitGapMs = 150;
    if (p.isSet("split"))
        f.splitAt = static_cast<std::size_t>(Integer(p, "split", 1, 255));
    if (p.isSet("split-gap"))
        f.splitGapMs = static_cast<std::uint32_t>(Integer(p, "split-gap", 0, 60000));
    if (p.isSet("slow-bytes"))
        f.slowByteGapMs = static_cast<std::uint32_t>(Integer(p, "slow-bytes", 0, 10000));
}

// "address=7,baud=19200,bad-crc": the options of one module, read by the same rules as the
// first module's.
SimModule OtherModule(const QString& spec, std::uint32_t seed) {
    // Only what belongs to a single module. Options of the whole simulator, such as link, tcp or
    // echo, are refused, as are the two codes and a nested module. A new module option must be
    // added here as well as in DeclareOptions.
    static const QStringList kAllowed{
        "address",   "baud",        "parity",       "stop",        "sensor",        "auto-send",
        "protocol",  "update-time", "offset",       "seed",        "turnaround",    "jitter",
        "silent",    "bad-crc",     "noise-before", "noise-after", "noise-gap",     "split",
        "split-gap", "slow-bytes",  "sensor-error", "ambient",     "reading-error", "noise"};
    // The parser skips the first argument as the program's name, so one has to stand there.
    QStringList args{QStringLiteral("tqm8lk-sim")};
    // Commas separate the settings, so no value may contain one; spaces are kept, and
    // "noise-before=FF 00" stays a single argument. Empty items, as after a trailing comma, are
    // skipped.
    for (const QString& item : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = item.section(QLatin1Char('='), 0, 0).trimmed();
        if (!kAllowed.contains(name))
            throw Failure{QStringLiteral("--module takes the settings of a module, such as "
                                         "address=7,baud=19200; not \"%1\"")
                              .arg(item)};
        // "address=7" becomes "--address=7" and "bad-crc" becomes "--bad-crc", the forms the
        // parser knows.
        args << QStringLiteral("--") + item.trimmed();
    }
    QCommandLineParser p;
    DeclareOptions(p);
    if (!p.parse(args))
        throw Failure{QStringLiteral("--module \"%1\": %2").arg(spec, p.errorText())};
    SimOptions o;
    // Set before ReadModuleSettings, so that a seed in the text replaces it.
    o.module.seed = seed;
    ReadLineSettings(p, o.module);
    ReadModuleSettings(p, o);
    ReadFaults(p, o.faults);
    // The SimOptions here is only a vessel for the shared readers; its module and faults are all
    // that is kept.
    return {o.module, o.faults};
}

}  // namespace

// Builds a name such as ttyTQM8LK-COM3, or plain ttyTQM8LK when comPort is 0, in the user's
// runtime directory or else in the temporary one.
QString DefaultLinkPath(int comPort) {
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QString name =
        comPort > 0 ? QStringLiteral("ttyTQM8LK-COM%1").arg(comPort) : QStringLiteral("ttyTQM8LK");
    // An unset variable gives an empty text, which is tested first because QDir takes an empty
    // path as the current directory. The temporary directory is shared between users, so the
    // user's number is added there: user 1000 gets ttyTQM8LK-1000.
    if (dir.isEmpty() || !QFileInfo(dir).isDir() || !QFileInfo(dir).isWritable()) {
        dir = QDir::tempPath();
        name += QStringLiteral("-%1").arg(getuid());
    }
    return QDir(dir).filePath(name);
}

std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString& message,
                                          int& exitCode) {
    QCommandLineParser p;
    DeclareOptions(p);
    if (!Parse(p, arguments, message, exitCode))
        return std::nullopt;
    SimOptions o;
    // The process number is mixed in so that two simulators started within the same second tend to
    // differ. --seed replaces this value later.
    o.module.seed =
        static_cast<std::uint32_t>(time(nullptr)) ^ static_cast<std::uint32_t>(getpid());
    // In the order of the declarations: of several mistakes, the one reported is the first in
    // the help.
    try {
        ReadPlace(p, o);
        ReadLineSettings(p, o.module);
        ReadModuleSettings(p, o);
        ReadFaults(p, o.faults);
        ReadAdapter(p, o.adapter);
        const QStringList more = p.values("module");
        // Runs after ReadModuleSettings, when the first seed is final: with "--seed 100" two more
        // modules get 101 and 102. Unsigned arithmetic lets the sum wrap past the largest seed.
        for (int i = 0; i < more.size(); ++i)
            o.others.push_back(OtherModule(more[i], o.module.seed + 1 + static_cast<unsigned>(i)));
    } catch (const Failure& f) {
        message = f.text;
        exitCode = 2;
        return std::nullopt;
    }
    return o;
}

}  // namespace tqm
