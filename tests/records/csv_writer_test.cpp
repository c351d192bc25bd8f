// The one CSV writer of every export: quoting, formulas made text, control bytes escaped, and a
// number that keeps its sign.

#include <gtest/gtest.h>

#include "records/csv_writer.h"

namespace tqm {
namespace {

TEST(CsvWriter, QuotesNeutralisesAndKeepsNumbersNumbers) {
    struct Case {
        const char* text;
        CsvCell cell;
        const char* written;
    };
    const Case cases[] = {
        {"plain", CsvCell::Text, "plain"},
        {"a,b", CsvCell::Text, "\"a,b\""},
        {"say \"hi\"", CsvCell::Text, "\"say \"\"hi\"\"\""},
        {"two\nlines", CsvCell::Text, "\"two\nlines\""},
        // A lone carriage return ends a row in a spreadsheet as a line feed does.
        {"cr\ronly", CsvCell::Text, "\"cr\ronly\""},
        {"=1+1", CsvCell::Text, "'=1+1"},
        {"+1", CsvCell::Text, "'+1"},
        {"-0.5", CsvCell::Text, "'-0.5"},
        {"@SUM(A1)", CsvCell::Text, "'@SUM(A1)"},
        {"bell\x07", CsvCell::Text, "bell\\x07"},
        {"-0.5", CsvCell::Number, "-0.5"},
        {"+1.20", CsvCell::Number, "+1.20"},
        {"-2+3", CsvCell::Number, "'-2+3"},
        {"=HYPERLINK(\"x\")", CsvCell::Number, "\"'=HYPERLINK(\"\"x\"\")\""},
        {"even", CsvCell::Number, "even"},
        {"", CsvCell::Text, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(QString::fromUtf8(c.text), c.cell), QString::fromUtf8(c.written))
            << c.text;
    EXPECT_EQ(CsvLine({QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("-1")}),
              QStringLiteral("a,\"b,c\",'-1"));
}

}  // namespace
}  // namespace tqm
