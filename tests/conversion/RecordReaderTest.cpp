#include "conversion/csv/RecordReader.h"

#include <gtest/gtest.h>

#include <string_view>

namespace padwright::RecordReader {
namespace {

// A quote opens a quoted field only at a field's start, also when the field starts a new piece.
TEST(CsvRecordEnds, QuotesOpenFieldsOnlyAtTheirStart)
{
    struct Case
    {
        std::string_view text;
        std::size_t last;
    };
    const Case cases[] = {
        {"a,\"b\nc\"\nd\n", 10},       {"a\"b\nc\n", 6}, {"a,b\"\nc", 5},   {"\"a\"\"\n\",x\ny", 9},
        {"\xEF\xBB\xBF\"a\nb\"\n", 9}, {"a,\"b", 0},     {"\"a\"x\"\n", 6},
    };
    for (const Case& c : cases) {
        CsvRecordEnds ends(',');
        EXPECT_EQ(ends.last(c.text), c.last) << c.text;
    }
    // The scan goes on into the next piece where the last record end left it.
    struct Continued
    {
        const char* name;
        std::string_view text;
        std::size_t last, next;
    };
    const Continued continued[] = {
        {"the quote starts the field after the delimiter", "a,", 0, 7},
        {"the quote is text inside the field", "ab", 0, 3},
        {"after the last record end, a field starts", "x\na,", 2, 7},
        {"after the last record end, a field goes on", "x\nab", 2, 3},
        {"right after the last record end", "x\n", 2, 7},
        {"after a byte-order mark", "\xEF\xBB\xBF", 0, 7},
        {"after a byte-order mark and text", "\xEF\xBB\xBF\xEF", 0, 3},
    };
    for (const Continued& c : continued) {
        SCOPED_TRACE(c.name);
        CsvRecordEnds ends(',');
        EXPECT_EQ(ends.last(c.text), c.last);
        EXPECT_EQ(ends.next("\"y\n\",z\n"), c.next);
    }
}

} // namespace
} // namespace padwright::RecordReader
