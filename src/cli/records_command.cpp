// tqm8lk-cli records: the records of the operations on modules, queried and exported as CSV or
// JSON lines, and JSON lines imported.

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include "cli/commands.h"
#include "records/record_csv.h"
#include "records/record_json.h"
#include "records/record_store.h"

namespace tqm {

namespace {

// Runs the records command in one of two modes, chosen by whether --import is set. Without it, the
// filter options are parsed and checked before the store is opened, then the matching records are
// built into one text and written to stdout or to a file. With it, the store is opened first and
// the named file is then handed to it line by line. Failures leave through c.fail with a
// "records:" message: kExitUsage for bad options, kExitFailed for trouble with the store or a
// file.
const char* const kFilters[] = {"module", "from", "to", "outcome", "kind"};

// Has three results: a null QDate when the option is absent or empty (no bound), a valid date, or
// nullopt with why filled in. Callers must test the optional before the date, since a null date is
// no error.
std::optional<QDate> DateOption(CommandContext& c, const char* name, QString& why) {
    const QString text = c.parser.value(QLatin1String(name));
    if (text.isEmpty())
        return QDate();
    // Exactly YYYY-MM-DD: Qt's ISO reading takes "2026-12-01junk" as the 1st.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || d.toString(QStringLiteral("yyyy-MM-dd")) != text) {
        why = QStringLiteral("records: --%1 %2 is no date (YYYY-MM-DD)")
                  .arg(QLatin1String(name), text.left(40));
        return std::nullopt;
    }
    return d;
}

std::optional<RecordFilter> ReadFilter(CommandContext& c, QString& why) {
    RecordFilter f;
    const QString module = c.parser.value(QStringLiteral("module"));
    // A value of only blanks counts as not given, so it sets no module filter rather than being
    // refused.
    if (!module.trimmed().isEmpty()) {
        f.moduleId = ParseModuleId(module);
        if (!f.moduleId) {
            why = QStringLiteral(
                      "records: --module %1 is no module id (decimal 31169, or hex 0x79C1 or "
                      "79C1h)")
                      .arg(module.left(40));
            return std::nullopt;
        }
    }
    // Both dates are read before either is checked, so when both are bad the message in why is the
    // one for --to.
    const std::optional<QDate> from = DateOption(c, "from", why);
    const std::optional<QDate> to = DateOption(c, "to", why);
    if (!from || !to)
        return std::nullopt;
    f.from = *from;
    f.to = *to;
    // The match is exact and case-sensitive: "pass" sets true, "fail" sets false, "Pass" is
    // refused, and an empty value leaves the outcome unfiltered.
    const QString outcome = c.parser.value(QStringLiteral("outcome"));
    if (outcome == QLatin1String("pass")) {
        f.passed = true;
    } else if (outcome == QLatin1String("fail")) {
        f.passed = false;
    } else if (!outcome.isEmpty()) {
        why = QStringLiteral("records: --outcome is pass or fail");
        return std::nullopt;
    }
    const QString kind = c.parser.value(QStringLiteral("kind"));
    if (!kind.isEmpty()) {
        f.kind = OperationKindFromName(kind);
        if (!f.kind) {
            why = QStringLiteral("records: --kind is ") + OperationKindList();
            return std::nullopt;
        }
    }
    return f;
}

// Needs a store that is already open. Options that only make sense for a query are refused before
// the file is touched, rather than silently ignored.
int Import(CommandContext& c, RecordStore& store) {
    for (const char* f : kFilters) {
        if (c.parser.isSet(QLatin1String(f)))
            return c.fail(QStringLiteral("records: --import takes no --%1").arg(QLatin1String(f)),
                          kExitUsage);
    }
    if (c.parser.isSet(QStringLiteral("json")) || c.parser.isSet(QStringLiteral("output")))
        return c.fail(QStringLiteral("records: --import takes no --json or --output"), kExitUsage);
    const QString path = c.parser.value(QStringLiteral("import"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return c.fail(QStringLiteral("records: %1: %2").arg(path, file.errorString()), kExitFailed);
    // Read as it is stored: the file may be far larger than memory should grow.
    const std::optional<RecordStore::Imported> done = store.ImportLines(file);
    if (!done) {
        const QString& why = store.lastError();
        // A bad line is the file's: the file is named before it.
        const bool line = why.startsWith(QLatin1String("line "));
        return c.fail(
            QStringLiteral("records: ") + (line ? path + QStringLiteral(": ") : QString()) + why,
            kExitFailed);
    }
    // The records already kept are what remains of those read: with 10 read, 6 added and 1 twice,
    // it prints "6 records imported, 3 already kept, 1 given twice in the file (kept once)".
    c.env.out << QStringLiteral("%1 records imported, %2 already kept")
                     .arg(done->added)
                     .arg(done->read - done->added - done->twice);
    if (done->twice > 0)
        c.env.out << QStringLiteral(", %1 given twice in the file (kept once)").arg(done->twice);
    c.env.out << '\n';
    return kExitOk;
}

}  // namespace

// The other functions look these options up by the same strings, so a name changed here must
// change there too; Qt treats an undeclared option as not set, with only a warning.
void AddRecordsOptions(QCommandLineParser& p) {
    p.addOption(
        {QStringLiteral("module"),
         QStringLiteral("Only this module id: decimal, or hex with 0x or h (0x79C1, 79C1h)."),
         QStringLiteral("ID")});
    p.addOption({QStringLiteral("from"), QStringLiteral("Only records started on or after."),
                 QStringLiteral("YYYY-MM-DD")});
    p.addOption({QStringLiteral("to"), QStringLiteral("Only records started on or before."),
                 QStringLiteral("YYYY-MM-DD")});
    p.addOption({QStringLiteral("outcome"), QStringLiteral("Only pass or fail."),
                 QStringLiteral("pass|fail")});
    p.addOption({QStringLiteral("kind"),
                 QStringLiteral("Only this kind: ") + OperationKindList() + QLatin1Char('.'),
                 QStringLiteral("KIND")});
    p.addOption({QStringLiteral("json"), QStringLiteral("JSON lines instead of CSV.")});
    p.addOption({QStringLiteral("output"), QStringLiteral("Write to this file, not stdout."),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("import"),
                 QStringLiteral("Add the records of a JSON-lines file (as --json writes)."),
                 QStringLiteral("FILE")});
}

int RunRecords(CommandContext& c) {
    if (c.args.size() > 1)
        return c.fail(QStringLiteral("records: takes no argument '%1'").arg(c.args[1].left(40)),
                      kExitUsage);
    QString why;
    // Stays empty only for an import, which is how the mode is told apart once the store is open.
    std::optional<RecordFilter> filter;
    if (!c.parser.isSet(QStringLiteral("import"))) {
        filter = ReadFilter(c, why);
        if (!filter)
            return c.fail(why, kExitUsage);
    }
    RecordStore store(c.env.recordStore);
    if (!store.Open())
        return c.fail(QStringLiteral("records: ") + store.lastError(), kExitFailed);
    if (!filter)
        return Import(c, store);

    const auto found = store.Query(*filter);
    if (!found)
        return c.fail(QStringLiteral("records: ") + store.lastError(), kExitFailed);
    const bool json = c.parser.isSet(QStringLiteral("json"));
    // The whole output is gathered in memory first. With no match, CSV still gives its header
    // line, while JSON lines give nothing at all.
    QString text;
    if (!json)
        text += RecordsCsvHeader() + QLatin1Char('\n');
    for (const OperationRecord& r : *found) {
        text +=
            json ? QString::fromUtf8(QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact))
                 : RecordCsvLine(r);
        text += QLatin1Char('\n');
    }
    const QString output = c.parser.value(QStringLiteral("output"));
    if (output.isEmpty()) {
        c.env.out << text;
        return kExitOk;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return c.fail(QStringLiteral("records: %1: %2").arg(output, file.errorString()),
                      kExitFailed);
    // The count goes to stderr, as every other message here that is not record data does except
    // the import summary.
    c.env.err << QStringLiteral("%1 records written to %2\n").arg(found->size()).arg(output);
    return kExitOk;
}

}  // namespace tqm
