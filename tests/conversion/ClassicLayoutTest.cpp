/*
 * Checks the classic layout, which splits each line at commas, drops one blank after a comma, pads
 * every cell to its column's widest field, follows each cell with the separator and ends each row
 * in CR LF. Most tests lay out a block at once through layOutBlock. Others measure the text with
 * ColumnMeasure, write it again in pieces with RowWriter and require the same bytes, or hand in
 * widths from a first pass that no longer hold the text. Progress reporting and the blank row that
 * BlankRowWriter builds after a line are checked too.
 */
#include "conversion/classic/ClassicLayout.h"

#include "TempDir.h"
#include "conversion/RecordingObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace padwright {
namespace {

using test::RecordingObserver;

// Lays out the text as one block and returns what was written, failing the test if the layout
// reported any failure; finalBlock false lays it out as a block that more text follows.
std::string convert(std::string_view text, std::string_view separator, bool finalBlock = true)
{
    RecordingObserver observer;
    std::string result;
    OutputBuffer out(result);
    ClassicLayout::layOutBlock(text, separator, finalBlock, observer, out);
    EXPECT_TRUE(observer.failures.empty());
    return result;
}

TEST(ClassicLayout, LaysOutFiles)
{
    struct Case
    {
        const char* name;
        std::string_view in, separator, want;
    };
    // In the second case the columns measure 2 (id), 4 (name) and 3 (Ann, split off at the
    // comma-space), so x becomes "x " and Lee "Lee ", and the final line feed adds a blank row
    // whose last cell has 2 blanks, not 3.
    const Case cases[] = {
        {"empty text gives no rows", "", ",", ""},
        {"surplus fields are kept as columns of their own", "id,name\nx,Lee, Ann\n", ",",
         "id,name,   ,\r\nx ,Lee ,Ann,\r\n  ,    ,  ,\r\n"},
        {"CR stays in the last field", "a,b\r\ncc,d\r\n", ",", "a ,b\r,\r\ncc,d\r,\r\n  , ,\r\n"},
        {"comma-space joins fields", "x, y\n", "|", "x|y|\r\n ||\r\n"},
        {"empty separator", "ab,c\nd,ef\n", "", "abc \r\nd ef\r\n   \r\n"},
        {"separator of several characters", "a,bb\n", ", ", "a, bb, \r\n ,  , \r\n"},
        {"one line: nothing padded, last cell kept whole", "abc,de", ",", "abc,de,\r\n"},
        {"last cell without padding keeps its text", "a,b\ncc,dd", ",", "a ,b ,\r\ncc,dd,\r\n"},
        {"only the last cell of the final row loses a pad blank", "a,bb\nc,d", ",", "a,bb,\r\nc,d,\r\n"},
        {"fewer fields give blank cells", "a,b,c\nd\n", ",", "a,b,c,\r\nd, , ,\r\n , ,,\r\n"},
        {"more fields than the first line", "a\nb,c,d\n", ",", "a, , ,\r\nb,c,d,\r\n , ,,\r\n"},
        {"first line empty", "\na,b\n", ",", " , ,\r\na,b,\r\n ,,\r\n"},
        {"empty line between lines has no fields", "a,b\n\nc,d", "|", "a|b|\r\n | |\r\nc|d|\r\n"},
        {"blank line with CR holds it in column one", "ab,c\r\n\r\nd,e\r\n", ",",
         "ab,c\r,\r\n\r ,  ,\r\nd ,e\r,\r\n  , ,\r\n"},
        {"comma-space-comma gives two commas", "a, ,b\n", ",", "a,,b,\r\n ,,,\r\n"},
        {"only one blank after a comma is dropped", "a,  b\n", ",", "a, b,\r\n , ,\r\n"},
        {"blanks elsewhere are kept", " a ,b \n", ",", " a ,b ,\r\n   , ,\r\n"},
        {"comma-tab is unchanged", "a,\tb\n", ",", "a,\tb,\r\n , ,\r\n"},
        {"quotes are ordinary characters", "\"a, b\",c\n", ",", "\"a,b\",c,\r\n  ,  ,,\r\n"},
        {"column empty on every line has width 0", "a,,b\nc,,d\n", "|", "a||b|\r\nc||d|\r\n |||\r\n"},
        {"only line feeds", "\n\n", ",", "\r\n\r\n\r\n"},
        {"bytes are not decoded", "\xEF\xBB\xBFk\xE9,v\n", ",", "\xEF\xBB\xBFk\xE9,v,\r\n     ,,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.in, c.separator), c.want);
    }
}

TEST(ClassicLayout, BlockWithMorePaddingThanFitsInMemoryIsStreamed)
{
    // 400 rows padded to 60,000 bytes: far more output than the block layout holds at once.
    const std::string wide(60000, 'w');
    std::string text = wide + "\n";
    std::string want = wide + ",\r\n";
    for (int i = 0; i < 400; ++i) {
        text += "b\n";
        want += "b" + std::string(59999, ' ') + ",\r\n";
    }
    // The closing blank row has 59,999 blanks, one short of the column, since the final row's last
    // cell loses its pad blank.
    want += std::string(59999, ' ') + ",\r\n";
    EXPECT_TRUE(test::sameBytes(convert(text, ","), want));
}

TEST(ClassicLayout, BlockThatIsNotFinalHasNoRowAfterItsLastLineFeed)
{
    // Widths 3 and 2 pad every cell, and with the block not final no blank row follows the last
    // line feed; a lone line feed gives one empty row.
    EXPECT_EQ(convert("a,bb\nccc,d\n", ",", false), "a  ,bb,\r\nccc,d ,\r\n");
    EXPECT_EQ(convert("\n", ",", false), "\r\n");
}

TEST(ClassicLayout, TextAfterTheLastLineFeedOfABlockThatIsNotFinalIsAFullRow)
{
    struct Case
    {
        const char* name;
        std::string_view in, want;
    };
    const Case cases[] = {
        {"partial row wider than the rows before", "a\nb,cccccc,d", "a|      | |\r\nb|cccccc|d|\r\n"},
        {"keeps its pad blank", "aa,b\nc", "aa|b|\r\nc | |\r\n"},
        {"one blank", " ", " |\r\n"},
        {"ends in a comma", "a\nb,", "a||\r\nb||\r\n"},
        {"ends in a comma and its blank", "a,b\n, ", "a|b|\r\n | |\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.in, "|", false), c.want);
        // Nothing of that row stays behind for the next text laid out on this thread.
        EXPECT_EQ(convert("x,y,z", "|"), "x|y|z|\r\n");
    }
    // A whole-file layout's first pass measures that row too.
    std::vector<std::uint64_t> widths;
    // Widths 1, 6 and 1: the second and third columns come only from the row after the last line
    // feed.
    ClassicLayout::measureColumns("a\nb,cccccc,d", false, widths);
    EXPECT_EQ(widths, (std::vector<std::uint64_t>{1, 6, 1}));
}

TEST(ClassicLayout, WidthsThatDoNotHoldTheTextReportAChangedInput)
{
    // Whole-file layout: the widths come from a first pass over the same text. A field wider than
    // its column or a column more means the text changed between the passes.
    const std::vector<std::uint64_t> narrow{2, 1};
    // Against widths 2 and 1 each text overflows: 600 Zs or abc in column one, a third field, a
    // trailing comma-space that opens a third column, dd in column two, or two hundred surplus
    // columns.
    const std::string texts[] = {
        std::string(600, 'Z') + ",y\n",       "abc,d\n", "ab,d,e\n", "ab,d\nab,d, \n", "ab,dd",
        "a,b" + std::string(200, ',') + "\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        RecordingObserver observer;
        std::string result = "kept";
        OutputBuffer out(result);
        ClassicLayout::layOutBlock(text, "|", true, observer, out, &narrow);
        // A mismatch writes nothing, so the output keeps what it held before the call, and exactly
        // one failure is reported.
        EXPECT_EQ(result, "kept");
        ASSERT_EQ(observer.failures.size(), 1u);
        EXPECT_EQ(observer.failures[0].label, ClassicLayout::kJoinLabel);
        EXPECT_EQ(observer.failures[0].description, "the input changed while being converted");

        std::string streamedResult;
        OutputBuffer streamedOut(streamedResult);
        // The streaming writer gets the same widths plus the text's line-feed and byte counts, and
        // must flag the same mismatch.
        ClassicLayout::RowWriter writer("|", streamedOut, observer);
        writer.begin(&narrow, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')),
                     text.size(), true);
        writer.feed(text);
        writer.finish();
        EXPECT_TRUE(writer.mismatched());
    }

    // Widths that hold the text lay it out with the file's widths.
    const std::vector<std::uint64_t> wide{3, 2, 0};
    RecordingObserver observer;
    std::string result;
    OutputBuffer out(result);
    ClassicLayout::layOutBlock("a,b\nc\n", "|", false, observer, out, &wide);
    // Width 0 for the third column gives an empty cell between two separators, and b is padded to
    // 2 by the given widths although it is 1 wide here.
    EXPECT_EQ(result, "a  |b ||\r\nc  |  ||\r\n");
    EXPECT_TRUE(observer.failures.empty());
    ClassicLayout::RowWriter writer("|", out, observer);
    writer.begin(&wide, 2, 6, false);
    writer.feed("a,b\nc\n");
    writer.finish();
    EXPECT_FALSE(writer.mismatched());
}

TEST(ClassicLayout, FieldsOfAnyLengthArePadded)
{
    const std::string wide(70000, 'w');
    // The 70,000-byte field sets column one, so b gets 69,999 pad blanks, and the final blank
    // row's last cell, in column two of width 1, loses its one blank.
    EXPECT_EQ(convert(wide + ",a\nb,c\n", ","),
              wide + ",a,\r\nb" + std::string(69999, ' ') + ",c,\r\n" + std::string(70000, ' ') + ",,\r\n");
}

// The streaming writer, fed in two pieces cut anywhere, must match the layout of a text held whole.
std::string streamed(std::string_view text, std::string_view separator, bool finalText, std::size_t cut)
{
    // First pass: ColumnMeasure over both pieces yields the widths, line-feed count and byte count
    // that RowWriter::begin needs before the second pass writes rows.
    ClassicLayout::ColumnMeasure measure;
    measure.feed(text.substr(0, cut));
    measure.feed(text.substr(cut));
    measure.finish();
    std::string result;
    OutputBuffer out(result);
    RecordingObserver observer;
    ClassicLayout::RowWriter writer(separator, out, observer);
    writer.begin(&measure.widths(), measure.lineFeeds(), measure.bytes(), finalText);
    writer.feed(text.substr(0, cut));
    writer.feed(text.substr(cut));
    writer.finish();
    return result;
}

TEST(ClassicLayout, PiecesGiveTheSameLayoutAsAWholeText)
{
    // A comma at the end of one piece and its blank at the start of the next, a field across
    // pieces, a line feed at a piece's edge, fields wider than 16 bytes, ragged rows.
    const std::string texts[] = {
        "ab, cd,e\nfgh,, i\n,j, k",
        "a,b\r\ncc,d\r\n",
        "\n\nx\n",
        "0123456789abcdefghij,k\n,\n, \n1,2,3,4\nshort",
        "id,name\nx,Lee, Ann\n",
        "a\nb,cccccc,d",
        "a,b\n, ",
    };
    for (const std::string& text : texts) {
        for (bool finalText : {true, false}) {
            for (std::string_view separator : {"|", "", " :: "}) {
                const std::string whole = convert(text, separator, finalText);
                // Every cut from 0 to the full length, both ends included, so empty pieces and
                // each byte boundary are tried.
                for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                    SCOPED_TRACE(::testing::Message() << text << " cut at " << cut);
                    EXPECT_EQ(streamed(text, separator, finalText, cut), whole);
                }
            }
        }
    }
}

TEST(ClassicLayout, RandomTextsGiveTheSameLayoutBothWays)
{
    // Short and long fields (across the 16-byte stores), blanks after commas, CRs, empty lines.
    std::mt19937 random(20261213);
    const std::string_view pieces[] = {
        "a", "bc", ",", ", ", ",  ", " ", "\n", "\r\n", "0123456789abcdefghijkl", ""};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        // The separator turns with the round: empty, one character, four characters.
        const std::string_view separator = round % 3 == 0 ? "" : round % 3 == 1 ? "|" : " :: ";
        for (bool finalText : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << ::testing::PrintToString(text) << (finalText ? " final" : ""));
            EXPECT_EQ(convert(text, separator, finalText),
                      streamed(text, separator, finalText, text.size() / 2));
        }
    }
}

TEST(ClassicLayout, ProgressRunsOverTheRows)
{
    RecordingObserver observer;
    std::string text;
    for (int i = 0; i < 201; ++i)
        text += "a,b\n";
    // Over 201 rows the percents must run from 0 to 100 in order, 101 of them, with at least 101
    // event pumps.
    ClassicLayout::layOutText(text, ",", observer);
    ASSERT_FALSE(observer.percents.empty());
    EXPECT_EQ(observer.percents.front(), 0);
    EXPECT_EQ(observer.percents.back(), 100);
    EXPECT_EQ(observer.percents.size(), 101u);
    EXPECT_TRUE(std::is_sorted(observer.percents.begin(), observer.percents.end()));
    EXPECT_GE(observer.pumps, 101);

    RecordingObserver single;
    ClassicLayout::layOutText("a,b", ",", single);
    EXPECT_TRUE(single.percents.empty()); // one row: the bar stays as it is
}

TEST(ClassicLayout, BlankRowFollowsALongLine)
{
    std::string out;
    OutputBuffer buffer(out);
    // The line "ab, c,,dddd", fed across two pieces, has cells 2, 1, 0 and 4 wide; the blank row
    // pads each cell to its width except the last, which gets 3 blanks.
    ClassicLayout::BlankRowWriter blank("|", buffer);
    blank.feed("ab, c");
    blank.feed(",,dddd");
    blank.finish();
    EXPECT_EQ(out, "  | ||   |\r\n");
}

} // namespace
} // namespace padwright
