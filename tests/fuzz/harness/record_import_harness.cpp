/*
 * Puts the same JSON lines through two imports, the whole-text parse followed by
 * RecordStore::Import and the line-by-line ImportLines, and reports where they disagree. If the
 * parse refuses the text, the streaming import must refuse it for the same reason, and the run
 * ends there. Otherwise each record must survive a round trip through JSON, and the store must
 * give back one record per id, equal to the first one read with that id.
 */
#include "tests/fuzz/harness/record_import_harness.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QMap>

#include "records/record_json.h"
#include "records/record_store.h"
#include "tests/fuzz/harness/oracle.h"

namespace tqm::fuzz {

namespace {

// Compact form keeps a record on one line of the findings.
std::string JsonStr(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The import as tqm8lk-cli runs it, a line at a time from the file, into a store of its own.
std::optional<RecordStore::Imported> Streamed(const QByteArray& text, QString& why) {
    // QBuffer wants a QByteArray it may modify, and the copy has to outlive the buffer reading it.
    QByteArray copy = text;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    RecordStoreConfig config;
    // A fresh store in memory: the counts compared later hold only if it starts empty.
    config.localPath = QStringLiteral(":memory:");
    RecordStore store(config);
    const std::optional<RecordStore::Imported> done = store.ImportLines(in);
    // Copied out here because the store is gone once this function returns.
    why = store.lastError();
    return done;
}

}  // namespace

std::string RunRecordImport(const std::uint8_t* data, std::size_t size) {
    Findings bad;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedRecordLines parsed = ParseRecordLines(text);
    if (!parsed.error.isEmpty()) {
        bool lineOk = false;
        const int line = parsed.error.section(QLatin1Char(':'), 0, 0).mid(5).toInt(&lineOk);
        if (!parsed.error.startsWith(QLatin1String("line ")) || !lineOk || line < 1 ||
            line > text.count('\n') + 1)
            bad.add("refusal names no line of the file: " + Str(parsed.error));
        // A refusal covers the whole file, including the good lines before the bad one.
        if (!parsed.records.empty())
            bad.add("records kept from a refused file");
        QString why;
        // The streaming import may add words after the parse's error, but must begin with it.
        if (Streamed(text, why))
            bad.add("the streaming import took a file the parse refused: " + Str(parsed.error));
        else if (!why.startsWith(parsed.error))
            bad.add("the streaming import refused otherwise: " + Str(why) + " for " +
                    Str(parsed.error));
        return bad.text();
    }

    // What the store should end up with: for ids A, B, A it holds two entries, and the second A is
    // left out.
    QMap<QString, QJsonObject> first;
    for (const OperationRecord& r : parsed.records) {
        const QJsonObject written = RecordToJson(r);
        QString why;
        const std::optional<OperationRecord> back = RecordFromJson(written, why);
        if (!back)
            bad.add("a record read does not read back: " + Str(why) + " " + JsonStr(written));
        else if (RecordToJson(*back) != written)
            bad.add("a record reads back otherwise: " + JsonStr(written) + " became " +
                    JsonStr(RecordToJson(*back)));
        if (!first.contains(r.id))
            first.insert(r.id, written);
    }

    RecordStoreConfig config;
    config.localPath = QStringLiteral(":memory:");
    RecordStore store(config);
    const std::optional<int> added = store.Import(parsed.records);
    // A failed import is nullopt, which equals no size, so it is reported too, as -1.
    if (added != first.size())
        bad.add("import stored " + std::to_string(added.value_or(-1)) + " of " +
                std::to_string(first.size()) + " ids: " + Str(store.lastError()));
    QString streamWhy;
    const std::optional<RecordStore::Imported> streamed = Streamed(text, streamWhy);
    // added counts distinct ids, while read counts every record: 2 and 3 for A, B, A.
    if (!streamed || streamed->added != first.size() ||
        streamed->read != qint64(parsed.records.size()))
        bad.add("the streaming import stored " + std::to_string(streamed ? streamed->added : -1) +
                " of " + std::to_string(first.size()) + " ids: " + Str(streamWhy));
    // The empty query is expected to return everything stored.
    const auto stored = store.Query({});
    if (!stored) {
        bad.add("the imported records cannot be read: " + Str(store.lastError()));
        return bad.text();
    }
    if (stored->size() != std::size_t(first.size()))
        bad.add("the store gives " + std::to_string(stored->size()) + " records for " +
                std::to_string(first.size()) + " ids");
    // The size check finds missing records; this loop finds foreign or altered ones, such as a
    // later duplicate that replaced the first.
    for (const OperationRecord& r : *stored) {
        if (!first.contains(r.id))
            bad.add("the store gives an id never imported: " + Str(r.id));
        else if (RecordToJson(r) != first.value(r.id))
            bad.add("stored otherwise than imported: " + JsonStr(RecordToJson(r)));
    }
    return bad.text();
}

}  // namespace tqm::fuzz
