#include "records/csv_writer.h"

namespace tqm {

namespace {

// A spreadsheet runs a cell that starts with = + - @ as a formula (=HYPERLINK(…) in an
// operator's name). A number starting with + or - is none, and a ' before it would make a
// measurement text; a text, even "+1", may be the start of one and is kept a text.
bool RunsAsFormula(const QString& field, CsvCell cell) {
    if (field.isEmpty() || !QStringLiteral("=+-@").contains(field.front()))
        return false;
    bool number = false;
    if (cell == CsvCell::Number)
        field.toDouble(&number);
    return !number;
}

QString Neutralised(const QString& field, CsvCell cell) {
    QString out;
    out.reserve(field.size() + 1);
    if (RunsAsFormula(field, cell))
        out += QLatin1Char('\'');
    for (const QChar c : field) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c.unicode() == 0x7F)
            out += QStringLiteral("\\x7f");
        else
            out += c;
    }
    return out;
}

}  // namespace

QString CsvField(const QString& text, CsvCell cell) {
    QString field = Neutralised(text, cell);
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString CsvLine(const QStringList& fields) {
    QStringList written;
    written.reserve(fields.size());
    for (const QString& f : fields)
        written << CsvField(f);
    return written.join(QLatin1Char(','));
}

}  // namespace tqm
