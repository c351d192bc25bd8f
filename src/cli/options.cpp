/*
 * Declares the shared options on a parser and, once the command line is parsed, turns their text
 * into typed values, each checked for form and range. Both steps are steered by the same bit mask,
 * so a command must pass the same `which` to the declaring and the reading call. Reading stops at
 * the first value that does not fit, and the reason goes to `why`. Port names and NAME=VALUE pairs
 * are parsed by two separate helpers that keep no state.
 */
#include "cli/options.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "serial/baud_table.h"

namespace tqm {

namespace {
constexpr int kMaxPortNumber = 100;

// Accepts one to nine digits with blanks around them, so a sign, a decimal point or empty text
// gives nullopt. Nine digits reach 999999999 at most, which fits in 32 bits: callers can narrow
// the result to int32 before they check its range.
std::optional<qint64> WholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toLongLong();
}
}  // namespace

void AddCommonOptions(QCommandLineParser& parser, unsigned which) {
    if ((which & kOptBaud) != 0)
        parser.addOption({QStringLiteral("baud"), QStringLiteral("Line speed (default 9600)."),
                          QStringLiteral("rate"), QStringLiteral("9600")});
    if ((which & kOptAddress) != 0)
        parser.addOption({QStringLiteral("address"),
                          QStringLiteral("Station address, 0 for broadcast (default 1)."),
                          QStringLiteral("n"), QStringLiteral("1")});
    if ((which & kOptFrame) != 0) {
        parser.addOption({QStringLiteral("parity"),
                          QStringLiteral("none, odd or even (default none)."), QStringLiteral("p"),
                          QStringLiteral("none")});
        parser.addOption({QStringLiteral("stop"), QStringLiteral("Stop bits, 1 or 2 (default 1)."),
                          QStringLiteral("bits"), QStringLiteral("1")});
    }
    if ((which & kOptTimeout) != 0)
        parser.addOption(
            {QStringLiteral("timeout"),
             QStringLiteral("The most a reply is waited for, in milliseconds (default 1000). A "
                            "station that has answered a few times is given what it has shown "
                            "it needs, within this."),
             QStringLiteral("ms"), QStringLiteral("1000")});
    if ((which & kOptEcho) != 0)
        parser.addOption({QStringLiteral("echo"),
                          QStringLiteral("Whether the adapter echoes what is sent (a 2-wire "
                                         "converter): auto (found out), on or off."),
                          QStringLiteral("mode"), QStringLiteral("auto")});
    if ((which & kOptJson) != 0)
        parser.addOption({QStringLiteral("json"), QStringLiteral("Print JSON instead of text.")});
}

// An option left off the command line yields its declared default from value(), so defaults pass
// through the same checks as typed values. Only isSet() tells the two apart, which is what the
// ...Given fields keep.
std::optional<CommonOptions> ReadCommonOptions(const QCommandLineParser& parser, QString& why,
                                               unsigned which) {
    CommonOptions o;
    if ((which & kOptBaud) != 0) {
        const auto baud = WholeNumber(parser.value(QStringLiteral("baud")));
        if (!baud || GetBaudCode(static_cast<std::int32_t>(*baud)) < 0) {
            why = QStringLiteral("--baud: '%1' is not a rate the serial layer supports")
                      .arg(parser.value(QStringLiteral("baud")).left(40));
            return std::nullopt;
        }
        o.line.baud = static_cast<std::int32_t>(*baud);
        o.baudGiven = parser.isSet(QStringLiteral("baud"));
    }
    if ((which & kOptAddress) != 0) {
        // The list starts out holding the default 1; left in place, it would stay first and make a
        // typed 1 look like a duplicate.
        o.addresses.clear();
        // split() keeps empty parts, so "1,,3" has an empty item that is refused below, and the
        // list has at least one item, which front() relies on.
        const QStringList list = parser.value(QStringLiteral("address")).split(QLatin1Char(','));
        for (const QString& item : list) {
            const auto address = WholeNumber(item);
            // 0 is accepted only on its own: "0" passes, "0,5" is refused at its first item. A
            // negative number cannot get here, so only the upper bound is tested.
            if (!address || *address > 247 || (list.size() > 1 && *address == 0)) {
                why = QStringLiteral("--address: '%1' is not a station address 0 ... 247")
                          .arg(item.left(40));
                return std::nullopt;
            }
            const auto station = static_cast<std::uint8_t>(*address);
            // Numbers are compared, not text, so "7,07" counts as a station listed twice.
            if (std::find(o.addresses.begin(), o.addresses.end(), station) != o.addresses.end()) {
                why = QStringLiteral("--address: %1 is listed twice").arg(station);
                return std::nullopt;
            }
            o.addresses.push_back(station);
        }
        o.address = o.addresses.front();
        o.addressGiven = parser.isSet(QStringLiteral("address"));
    }
    if ((which & kOptFrame) != 0) {
        const QString parityName = parser.value(QStringLiteral("parity")).trimmed().toLower();
        const std::optional<ModuleParity> parity = ParityFromName(parityName);
        if (!parity) {
            why =
                QStringLiteral("--parity: '%1' is not none, odd or even").arg(parityName.left(40));
            return std::nullopt;
        }
        o.line.parity = *parity;
        const QString stop = parser.value(QStringLiteral("stop")).trimmed();
        // The text itself is compared, so "01" is refused, and toInt() below can only yield 1 or
        // 2.
        if (stop != QLatin1String("1") && stop != QLatin1String("2")) {
            why = QStringLiteral("--stop: '%1' is not 1 or 2").arg(stop.left(40));
            return std::nullopt;
        }
        o.line.stopBits = stop.toInt();
    }
    if ((which & kOptTimeout) != 0) {
        const auto timeout = WholeNumber(parser.value(QStringLiteral("timeout")));
        // WholeNumber lets 0 through, so the lower bound is needed here.
        if (!timeout || *timeout < 1 || *timeout > 600000) {
            why = QStringLiteral("--timeout: '%1' is not a time-out of 1 ... 600000 ms")
                      .arg(parser.value(QStringLiteral("timeout")).left(40));
            return std::nullopt;
        }
        o.timeoutMs = static_cast<std::uint32_t>(*timeout);
        o.timeoutGiven = parser.isSet(QStringLiteral("timeout"));
    }
    if ((which & kOptEcho) != 0) {
        const QString mode = parser.value(QStringLiteral("echo")).trimmed().toLower();
        if (mode == QLatin1String("auto")) {
            o.echo = EchoMode::Auto;
        } else if (mode == QLatin1String("on")) {
            o.echo = EchoMode::On;
        } else if (mode == QLatin1String("off")) {
            o.echo = EchoMode::Off;
        } else {
            why = QStringLiteral("--echo: '%1' is not auto, on or off").arg(mode.left(40));
            return std::nullopt;
        }
    }
    // The mask is tested first because isSet() must not be asked about an option that was never
    // declared; Qt warns about that.
    o.json = (which & kOptJson) != 0 && parser.isSet(QStringLiteral("json"));
    return o;
}

int ParsePortName(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        t = t.mid(3);
    const auto n = WholeNumber(t);
    // The leading zero is tested on the text because the number no longer shows it: "COM07" reads
    // as 7 but is refused, while "COM7" gives 7.
    if (!n || *n < 1 || *n > kMaxPortNumber || t.startsWith(QLatin1Char('0')))
        return 0;
    return static_cast<int>(*n);
}

bool SplitAssignment(const QString& text, QString& name, QString& value) {
    const int eq = static_cast<int>(text.indexOf(QLatin1Char('=')));
    // indexOf() gives -1 without a '=' and 0 for "=5", so one test refuses both.
    if (eq <= 0)
        return false;
    name = text.left(eq).trimmed();
    // Later '=' signs stay in the value: "a=b=c" gives "a" and "b=c". "a=" passes with an empty
    // value, which is left to the caller to judge.
    value = text.mid(eq + 1).trimmed();
    // A name of blanks only, as in " =5", passes the first test and is caught here after trimming;
    // `name` and `value` have been overwritten by then.
    return !name.isEmpty();
}

}  // namespace tqm
