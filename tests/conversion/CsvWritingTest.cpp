#include "conversion/csv/CsvWriting.h"

#include <gtest/gtest.h>

#include <string>

namespace padwright {
namespace {

// Fields of sixteen bytes or more are searched sixteen at a time, the last sixteen over some
// already seen: a special byte is found wherever it lies.
TEST(CsvWriting, QuotesWhereAFieldNeedsIt)
{
    struct Case
    {
        const char* name;
        std::string value;
        char delimiter;
        bool quote;
        std::string want;
    };
    const Case cases[] = {
        {"plain", "abc", ',', false, "abc"},
        {"empty", "", ',', false, ""},
        {"empty, quoted when asked", "", ',', true, "\"\""},
        {"delimiter", "a,b", ',', false, "\"a,b\""},
        {"another delimiter's comma is plain", "a,b", ';', false, "a,b"},
        {"quotes doubled", "say \"hi\"", ',', false, "\"say \"\"hi\"\"\""},
        {"CR", "a\rb", ',', false, "\"a\rb\""},
        {"LF", "a\nb", ',', false, "\"a\nb\""},
        {"long and plain", std::string(40, 'x'), ',', false, std::string(40, 'x')},
        {"long, the delimiter in the last sixteen", std::string(20, 'x') + ";", ';', false,
         "\"" + std::string(20, 'x') + ";\""},
        {"long, a quote first", "\"" + std::string(33, 'x'), ',', false,
         "\"\"\"" + std::string(33, 'x') + "\""},
        {"blank ends quoted when asked", " a ", ',', true, "\" a \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "before|";
        CsvWriting::AppendField(out, c.value, c.delimiter, c.quote);
        EXPECT_EQ(out, "before|" + c.want);
    }
}

} // namespace
} // namespace padwright
