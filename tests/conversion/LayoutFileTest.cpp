#include "conversion/layoutfile/LayoutFile.h"

#include "conversion/LayoutFields.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace padwright {

// Readable failures: the field's values instead of its bytes.
static void PrintTo(const LayoutField& field, std::ostream* out)
{
    *out << "{'" << field.column << "' " << field.start << "+" << field.length << " "
         << (field.align == Align::Right ? "right" : "left") << " pad '" << field.pad << "' "
         << (field.overflow == Overflow::Truncate ? "cut" : "error") << "}";
}

namespace LayoutFile {
namespace {

using test::field;

std::vector<LayoutField> parseGood(std::string_view text, WidthUnit unit)
{
    auto result = Parse(text, unit);
    if (const auto* problem = std::get_if<Problem>(&result)) {
        ADD_FAILURE() << "line " << problem->line << ", column " << problem->column << ": "
                      << problem->message;
        return {};
    }
    return std::get<std::vector<LayoutField>>(result);
}

TEST(LayoutFile, ReadsGoodFiles)
{
    struct Case
    {
        const char* name;
        std::string text;
        WidthUnit unit;
        std::vector<LayoutField> want;
    };
    const Case cases[] = {
        {"required columns only, defaults",
         "column,start,length\nid,0,4\nname,4,10\n",
         WidthUnit::Bytes,
         {field("id", 0, 4), field("name", 4, 10)}},
        {"byte-order mark and CR LF",
         "\xEF\xBB\xBF"
         "column,start,length\r\nid,0,4\r\n",
         WidthUnit::Bytes,
         {field("id", 0, 4)}},
        {"header names in any case and order, blanks around, other columns ignored",
         " Length ,description,START,Column\n5,the key,0,key\n",
         WidthUnit::Bytes,
         {field("key", 0, 5)}},
        {"every optional column, words in any case",
         "column,start,length,align,pad,overflow\nn,0,6,RIGHT,0,Cut\nm,6,2,left,*,Error\n",
         WidthUnit::Bytes,
         {field("n", 0, 6, Align::Right, "0", Overflow::Truncate), field("m", 6, 2, Align::Left, "*")}},
        {"empty optional cells and short rows take the defaults",
         "column,start,length,align,pad,overflow\na,0,2,,,\nb,2,1\nc,3,1,  ,,\n",
         WidthUnit::Bytes,
         {field("a", 0, 2), field("b", 2, 1), field("c", 3, 1)}},
        {"quoted cells: commas, quotes, line breaks, blanks kept in names and pads",
         "column,start,length,pad\n\"a, \"\"b\"\"\",\" 0 \",2,\" \"\n\"two\r\nlines\",2,1,\"-\"\n \"x\"y "
         ",3,1\n",
         WidthUnit::Bytes,
         {field("a, \"b\"", 0, 2), field("two\r\nlines", 2, 1, Align::Left, "-"), field(" \"x\"y ", 3, 1)}},
        {"starts from 1 when the first start is 1",
         "column,start,length\na,1,2\nb,5,4\n",
         WidthUnit::Bytes,
         {field("a", 0, 2), field("b", 4, 4)}},
        {"a later start of 1 does not make starts count from 1",
         "column,start,length\na,2,2\nb,1,1\n",
         WidthUnit::Bytes,
         {field("a", 2, 2), field("b", 1, 1)}},
        {"gaps, fields out of place order, adjacent fields",
         "column,start,length\nb,10,2\na,0,3\nc,3,7\n",
         WidthUnit::Bytes,
         {field("b", 10, 2), field("a", 0, 3), field("c", 3, 7)}},
        {"blank lines skipped, no final line end",
         "\r\n\ncolumn,start,length\n\na,0,1\n\r\nb,1,1",
         WidthUnit::Bytes,
         {field("a", 0, 1), field("b", 1, 1)}},
        {"an empty name, a lone CR kept as text",
         "column,start,length\n,0,1\na\rb,1,1\n",
         WidthUnit::Bytes,
         {field("", 0, 1), field("a\rb", 1, 1)}},
        {"the longest record, from 0 and from 1",
         "column,start,length\na,0,2\nb,999999998,1\n",
         WidthUnit::Bytes,
         {field("a", 0, 2), field("b", 999'999'998, 1)}},
        {"the longest record, counted from 1",
         "column,start,length\na,1,2\nb,999999999,1\n",
         WidthUnit::Chars,
         {field("a", 0, 2), field("b", 999'999'998, 1)}},
        {"non-ASCII names and pads in characters",
         "column,start,length,pad\nnäme,0,3,é\n中,3,2,中\n",
         WidthUnit::Chars,
         {field("näme", 0, 3, Align::Left, "é"), field("中", 3, 2, Align::Left, "中")}},
        {"a one-cell pad in terminal cells",
         "column,start,length,pad\na,0,3,é\n",
         WidthUnit::Display,
         {field("a", 0, 3, Align::Left, "é")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseGood(c.text, c.unit), c.want);
    }
}

TEST(LayoutFile, RefusesBadFilesNamingWhere)
{
    struct Case
    {
        std::string text;
        WidthUnit unit;
        std::uint64_t line;
        std::size_t column;
        const char* message; // a part of it
    };
    const std::string head = "column,start,length,align,pad,overflow\n";
    const Case cases[] = {
        // The file as a whole and its header row.
        {"", WidthUnit::Bytes, 1, 0, "the file is empty"},
        {"\n\r\n", WidthUnit::Bytes, 1, 0, "the file is empty"},
        {"\ncolumn,start\na,0\n", WidthUnit::Bytes, 2, 0,
         "the header row has no 'length' column (it needs column, start and length)"},
        {"a,0,1\nb,1,1\n", WidthUnit::Bytes, 1, 0, "the header row has no 'column' column"},
        {"column,start,length,Start\n", WidthUnit::Bytes, 1, 4, "names the 'start' column twice"},
        {head, WidthUnit::Bytes, 1, 0, "the layout has no fields"},
        {head + "\n\n", WidthUnit::Bytes, 1, 0, "the layout has no fields"},
        {head + "a,0,1\n\"b,1,1\n", WidthUnit::Bytes, 3, 1, "the quote that opens this cell is never closed"},
        {head + "a,0,1,\"left\n\nx,1,1\n", WidthUnit::Bytes, 2, 4, "never closed"},
        {head + "a,0,1,,,,\xFF\n", WidthUnit::Bytes, 2, 7, "not valid UTF-8 (byte 0xFF)"},
        {head + "\"a\nb\xC3\",0,1\n", WidthUnit::Bytes, 3, 1, "not valid UTF-8 (byte 0xC3)"},
        {"column,start,length\r\na,0,1\r\nb,1,\xED\xA0\x80\r\n", WidthUnit::Bytes, 3, 3, "byte 0xED"},
        // Starts and lengths.
        {head + "a,x,1\n", WidthUnit::Bytes, 2, 2, "the start 'x' is not a whole number"},
        {head + "a,-1,1\n", WidthUnit::Bytes, 2, 2, "the start '-1' is not a whole number"},
        {head + "a,+1,1\n", WidthUnit::Bytes, 2, 2, "not a whole number"},
        {head + "a,1.0,1\n", WidthUnit::Bytes, 2, 2, "not a whole number"},
        {head + "a,1 2,1\n", WidthUnit::Bytes, 2, 2, "not a whole number"},
        {head + "a,,1\n", WidthUnit::Bytes, 2, 2, "the start is empty"},
        {head + "a\n", WidthUnit::Bytes, 2, 2, "the start is empty"},
        {head + "a,0,\n", WidthUnit::Bytes, 2, 3, "the length is empty"},
        {head + "a,0,0\n", WidthUnit::Bytes, 2, 3, "a length must be at least 1"},
        {head + "a,18446744073709551616,1\n", WidthUnit::Bytes, 2, 2, "is too large"},
        {head + "a,0,99999999999999999999\n", WidthUnit::Bytes, 2, 3, "is too large"},
        // A record's length is bounded, however far out the field lies: no sum of a start and a
        // length may wrap round.
        {head + "a,18446744073709551615,1\n", WidthUnit::Bytes, 2, 2,
         "the field ends past the longest record a layout may describe (999999999 bytes)"},
        {head + "a,0,2\nb,1000000000000,1\n", WidthUnit::Bytes, 3, 2, "past the longest record"},
        {head + "a,999999999,1\n", WidthUnit::Bytes, 2, 2, "past the longest record"},
        {head + "a,0,1000000000\n", WidthUnit::Chars, 2, 3,
         "past the longest record a layout may describe (999999999 characters)"},
        {head + "a,0,4611686018427387904\n", WidthUnit::Bytes, 2, 3, "past the longest record"},
        {head + "a,18446744073709551615,18446744073709551615\n", WidthUnit::Bytes, 2, 3, "past the longest"},
        {head + "a,1,1\nb,0,1\n", WidthUnit::Bytes, 3, 2, "a start of 0 is not allowed"},
        {"note,column,start,length\nx,a,0,1\n\"two\nlines\",b,z,1\n", WidthUnit::Bytes, 3, 3,
         "the start 'z'"},
        // Overlaps: the later row in the file is the one named first, whatever the starts' order.
        {head + "a,0,3\nb,2,2\n", WidthUnit::Bytes, 3, 2, "field 'b' (line 3) overlaps field 'a' (line 2)"},
        {head + "a,5,3\nb,0,6\n", WidthUnit::Bytes, 3, 2, "field 'b' (line 3) overlaps field 'a' (line 2)"},
        {head + "a,0,10\nb,12,1\nc,4,1\n", WidthUnit::Bytes, 4, 2,
         "field 'c' (line 4) overlaps field 'a' (line 2)"},
        {head + "a,3,1\nb,3,1\n", WidthUnit::Bytes, 3, 2, "field 'b' (line 3) overlaps field 'a' (line 2)"},
        {head + "a,1,3\n,3,1\n", WidthUnit::Bytes, 3, 2, "an unnamed field (line 3) overlaps field 'a'"},
        // Align, pad and overflow.
        {head + "a,0,1,middle\n", WidthUnit::Bytes, 2, 4, "the align 'middle' is not left or right"},
        {head + "a,0,1,,,wrap\n", WidthUnit::Bytes, 2, 6, "the overflow 'wrap' is not error or cut"},
        {head + "a,0,1,,ab\n", WidthUnit::Bytes, 2, 5, "the pad 'ab' is not one character"},
        {head + "a,0,1,,\"  \"\n", WidthUnit::Bytes, 2, 5, "the pad '  ' is not one character"},
        {head + "a,0,1,,\t\n", WidthUnit::Bytes, 2, 5, "control character"},
        {head + "a,0,1,,\x7F\n", WidthUnit::Chars, 2, 5, "control character"},
        {head + "a,0,1,,é\n", WidthUnit::Bytes, 2, 5, "the pad 'é' takes 2 bytes"},
        {head + "a,0,1,,中\n", WidthUnit::Display, 2, 5, "the pad '中' is 2 terminal cells wide"},
        {head + "a,0,1,,\xCC\x81\n", WidthUnit::Display, 2, 5, "is 0 terminal cells wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = Parse(c.text, c.unit);
        const auto* problem = std::get_if<Problem>(&result);
        if (problem == nullptr) {
            ADD_FAILURE() << "read without a problem";
            continue;
        }
        EXPECT_EQ(problem->line, c.line);
        EXPECT_EQ(problem->column, c.column);
        EXPECT_NE(problem->message.find(c.message), std::string::npos) << problem->message;
    }
}

TEST(LayoutFile, WritesWhatItReadsBack)
{
    const std::vector<LayoutField> simple = {field("id", 0, 4, Align::Right, "0"),
                                             field("name", 6, 10, Align::Left, " ", Overflow::Truncate)};
    EXPECT_EQ(Write(simple), "column,start,length,align,pad,overflow\n"
                             "id,0,4,right,0,error\n"
                             "name,6,10,left,\" \",cut\n");

    struct Case
    {
        const char* name;
        std::vector<LayoutField> layout;
        WidthUnit unit;
    };
    const Case cases[] = {
        {"plain", simple, WidthUnit::Bytes},
        {"names that need quotes",
         {field("a,b", 0, 1), field("say \"hi\"", 1, 1), field("two\nlines", 2, 1), field("cr\r\nlf", 3, 1),
          field(" blank around ", 4, 1), field("\"", 5, 1), field("", 6, 1)},
         WidthUnit::Bytes},
        {"non-ASCII names and pads",
         {field("näme", 3, 2, Align::Right, "é"), field("中文", 0, 3, Align::Left, "·", Overflow::Truncate)},
         WidthUnit::Chars},
        {"pads that are CSV's own characters",
         {field("a", 0, 1, Align::Left, ","), field("b", 1, 1, Align::Left, "\""), field("c", 2, 1)},
         WidthUnit::Bytes},
        {"a first start of 0 and a later one of 1", {field("a", 0, 1), field("b", 1, 1)}, WidthUnit::Bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseGood(Write(c.layout), c.unit), c.layout);
    }
}

// A typed field as a layout file's typed columns make it.
LayoutField typed(std::string column, std::uint64_t start, std::uint64_t length, FieldType type)
{
    LayoutField typed = field(std::move(column), start, length);
    typed.type = type;
    if (type == FieldType::Number) {
        typed.align = Align::Right;
        typed.pad = "0";
    }
    return typed;
}

TEST(LayoutFile, ReadsTypedColumns)
{
    const std::vector<LayoutField> read =
        parseGood("column,start,length,type,scale,point,sign,decimal,round,empty,format,input,value,case\n"
                  "kind,0,1,constant,,,,,,,,,D,\n"
                  "amount,1,9,Number,2,,zoned,\",\",half-even,blank,,,,\n"
                  "paid,10,8,date,,,,,,,YYYYMMDD,DD.MM.YYYY|YYYY-MM-DD,,\n"
                  "name,18,10,,,,,,,,,,,upper\n"
                  "rate,28,6,number,3,.,trailing,,,,,,,\n",
                  WidthUnit::Bytes);
    ASSERT_EQ(read.size(), 5u);
    LayoutField kind = typed("kind", 0, 1, FieldType::Constant);
    kind.value = "D";
    LayoutField amount = typed("amount", 1, 9, FieldType::Number);
    amount.scale = 2;
    amount.sign = NumberSign::Zoned;
    amount.decimal = ',';
    amount.round = Rounding::HalfEven;
    amount.empty = EmptyValue::Blank;
    LayoutField paid = typed("paid", 10, 8, FieldType::Date);
    paid.format = "YYYYMMDD";
    paid.input = "DD.MM.YYYY|YYYY-MM-DD";
    LayoutField name = typed("name", 18, 10, FieldType::Text);
    name.letterCase = LetterCase::Upper;
    LayoutField rate = typed("rate", 28, 6, FieldType::Number);
    rate.scale = 3;
    rate.point = '.';
    rate.sign = NumberSign::Trailing;
    EXPECT_EQ(read, (std::vector<LayoutField>{kind, amount, paid, name, rate}));

    // A number's own align and pad win over its defaults.
    const std::vector<LayoutField> own =
        parseGood("column,start,length,type,align,pad\nn,0,5,number,left,\" \"\n", WidthUnit::Bytes);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].align, Align::Left);
    EXPECT_EQ(own[0].pad, " ");

    // Typed layouts are written with the typed columns, and read back the same; others as before.
    EXPECT_EQ(parseGood(Write(read), WidthUnit::Bytes), read);
    EXPECT_EQ(Write({field("id", 0, 4)}),
              "column,start,length,align,pad,overflow\nid,0,4,left,\" \",error\n");
}

TEST(LayoutFile, RefusesBadTypedColumnsNamingWhere)
{
    struct Case
    {
        std::string text;
        std::size_t column;
        const char* message; // a part of it
    };
    const std::string head = "column,start,length,type,scale,sign,overflow,point,decimal\n";
    const Case cases[] = {
        {head + "a,0,5,numeric\n", 4, "the type 'numeric' is not one of text, number, date, constant"},
        {head + "a,0,5,number,,plus\n", 6, "the sign 'plus' is not one of minus, leading, trailing"},
        {head + "a,0,5,number,x\n", 5, "the scale 'x' is not a whole number"},
        {head + "a,0,5,number,6\n", 5, "the scale 6 is more digits than the field's length of 5"},
        {head + "a,0,5,number,,,cut\n", 7, "a number is never cut"},
        {head + "a,0,5,number,,,,;\n", 8, "the point ';' is not implied, '.' or ','"},
        {head + "a,0,5,number,,,,,x\n", 9, "the decimal 'x' is not '.' or ','"},
        {"column,start,length,type,value\na,0,1,constant,\xc3\xa9\n", 5,
         "the constant '\xc3\xa9' is 2 bytes wide, wider than the field's 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = Parse(c.text, WidthUnit::Bytes);
        ASSERT_TRUE(std::holds_alternative<Problem>(result));
        const Problem& problem = std::get<Problem>(result);
        EXPECT_EQ(problem.line, 2u);
        EXPECT_EQ(problem.column, c.column);
        EXPECT_NE(problem.message.find(c.message), std::string::npos) << problem.message;
    }
}

} // namespace
} // namespace LayoutFile
} // namespace padwright
