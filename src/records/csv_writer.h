#pragma once

#include <QString>
#include <QStringList>

namespace tqm {

// What a field holds: a text anyone may have typed, or a number the code formatted.
enum class CsvCell { Text, Number };

// One field of a CSV file, as every export writes it (records, the bus table, certificates,
// provision's rows): quoted (RFC 4180) when it holds a comma, a quote or a line break (\n or
// \r); a text that a spreadsheet would run as a formula (starting with = + - @) gets a leading
// ' and stays text; control bytes other than the line breaks become \xNN, so that none reaches
// a terminal or a parser raw. A Number cell that is a number ("-0.5", "+1.20") keeps its sign
// as it is, so the spreadsheet reads a measurement; one that is not is written as a text.
QString CsvField(const QString& text, CsvCell cell = CsvCell::Text);
// Text fields, each as CsvField writes it, joined by commas (no line end).
QString CsvLine(const QStringList& fields);

}  // namespace tqm
