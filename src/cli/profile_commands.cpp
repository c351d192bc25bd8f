// dump and diff: a module's settings as a profile, and a module compared with one.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "cli/command_util.h"
#include "cli/commands.h"
#include "cli/profile_file.h"
#include "profile/profile_engine.h"

namespace tqm {

// `profile` is assigned only when the whole text was accepted, so after a refusal the caller's
// object is unchanged.
int LoadProfileFile(CommandContext& c, const QString& file, Profile& profile) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return c.fail(QStringLiteral("%1: cannot read: %2").arg(file, f.errorString()), kExitUsage);
    // A profile is a few hundred bytes; a file far larger is not one.
    constexpr qint64 kMaxProfileBytes = 1 << 20;
    // At most 1048576 bytes are read, which bounds the memory used whatever file is named.
    const ProfileRead r = ReadProfile(f.read(kMaxProfileBytes));
    if (!r.profile) {
        // All refusals but the last are printed here; the last goes through fail(), which also
        // supplies the exit code. This needs at least one refusal whenever there is no profile.
        for (int i = 0; i + 1 < r.refusals.size(); ++i)
            c.env.err << "tqm8lk-cli: " << file << ": " << r.refusals[i] << '\n';
        return c.fail(QStringLiteral("%1: %2").arg(file, r.refusals.last()), kExitUsage);
    }
    profile = *r.profile;
    return kExitOk;
}

// The module is read completely before any output is made, so a failed read neither prints
// anything nor touches the output file.
int RunDump(CommandContext& c) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("dump: tqm8lk-cli dump PORT [--output FILE]"), kExitUsage);
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    Session s(link, c.common.address, c.common.timeoutMs);
    const DumpResult d = DumpModule(s);
    // A lost port is reported as such even when the command was interrupted too; `d.profile` is
    // dereferenced only past this check.
    if (!d.end.passed()) {
        // A profile missing some settings would load as if whole: none is printed.
        if (!d.end.portLost() && c.env.interrupted())
            return FailInterrupted(c, QStringLiteral("dump"));
        return FailEnd(c, c.args[1], QStringLiteral("dump"), d.end);
    }
    Profile p = *d.profile;
    p.source.insert(QStringLiteral("port"), c.args[1]);
    p.source.insert(QStringLiteral("read"), IsoTime(c.env.now()));
    const QByteArray text = ProfileText(p);
    const QString file = c.parser.value(QStringLiteral("output"));
    // Without --output the profile text alone goes to the output stream, so it can be redirected
    // into a file as it is.
    if (file.isEmpty()) {
        c.env.out << QString::fromUtf8(text);
        return kExitOk;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an earlier profile of that name as it was.
    QSaveFile out(file);
    // The order matters: a short write must stop the chain before commit(), or a truncated profile
    // would replace the old file.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return c.fail(QStringLiteral("%1: cannot write: %2").arg(file, out.errorString()),
                      kExitFailed);
    c.env.out << "profile of " << c.args[1] << " written to " << file << '\n';
    return kExitOk;
}

// The profile is loaded before the port is opened, so an unusable file is refused without any
// traffic on the line.
int RunDiff(CommandContext& c) {
    const QString file = c.parser.value(QStringLiteral("profile"));
    if (c.args.size() != 2 || file.isEmpty())
        return c.fail(QStringLiteral("diff: tqm8lk-cli diff PORT --profile FILE"), kExitUsage);
    Profile profile;
    const int loaded = LoadProfileFile(c, file, profile);
    if (loaded != kExitOk)
        return loaded;
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    Session s(link, c.common.address, c.common.timeoutMs);
    const DiffResult d = DiffModule(s, profile);
    // A comparison that did not run to its end prints no differences, since a partial list could
    // pass for the full result.
    if (!d.end.passed())
        return FailEnd(c, c.args[1], QStringLiteral("diff"), d.end);
    if (c.common.json) {
        QJsonArray differences;
        // With no difference the array stays empty but is still printed, so JSON output has the
        // same two keys either way.
        for (const Difference& x : d.differences)
            differences.append(
                QJsonObject{{QStringLiteral("name"), QLatin1String(x.reg->name)},
                            {QStringLiteral("module"), SettingJson(*x.reg, x.module)},
                            {QStringLiteral("profile"), SettingJson(*x.reg, x.profile)}});
        c.env.out << QJsonDocument(QJsonObject{{QStringLiteral("compared"),
                                                static_cast<int>(profile.settings.size())},
                                               {QStringLiteral("differences"), differences}})
                         .toJson(QJsonDocument::Compact)
                  << '\n';
    } else {
        for (const Difference& x : d.differences)
            c.env.out << x.Text() << '\n';
        if (d.differences.empty())
            c.env.out << "no difference (" << profile.settings.size() << " settings compared)\n";
    }
    // The differences are already printed; this adds the summary, such as "2 of 9 settings
    // differ", and makes the exit code tell a script that the module does not match.
    if (!d.differences.empty())
        return c.fail(QStringLiteral("%1 of %2 settings differ")
                          .arg(d.differences.size())
                          .arg(profile.settings.size()),
                      kExitFailed);
    return kExitOk;
}

}  // namespace tqm
