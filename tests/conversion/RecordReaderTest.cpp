#include "conversion/RecordReader.h"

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
    CsvRecordEnds ends(',');
    EXPECT_EQ(ends.last("a,"), 0u);
    EXPECT_EQ(ends.next("\"y\n\",z\n"), 7u) << "the quote starts the field after the delimiter";
    CsvRecordEnds text(',');
    EXPECT_EQ(text.last("ab"), 0u);
    EXPECT_EQ(text.next("\"y\n\",z\n"), 3u) << "the quote is text inside the field";
}

} // namespace
} // namespace padwright::RecordReader
