#include "conversion/sample/Detection.h"

#include "MemoryStreams.h"

#include <gtest/gtest.h>

#include <string>

namespace padwright {
namespace {

using Detection::Dialect;

TEST(Detection, FindsTheReading)
{
    struct Case
    {
        const char* name;
        std::string text;
        Dialect want;
    };
    const Case cases[] = {
        {"comma, header over numbers",
         "id,price,day\n1,2.50,2024-01-02\n2,3.75,2024-01-03\n",
         {',', false, true}},
        {"comma, no header",
         "1,2.50,2024-01-02\n2,3.75,2024-01-03\n3,1.00,2024-01-04\n",
         {',', false, false}},
        {"semicolon with decimal commas",
         "Artikel;Preis;Gewicht\nApfel;1,50;0,2\nBirne;2,25;0,25\nPflaume;0,99;1,5\n",
         {';', false, true}},
        {"semicolon with decimal commas, no header",
         "1,5;2,25;3\n4,75;5,5;6\n7,125;8,0;9\n",
         {';', false, false}},
        {"tab with commas inside fields",
         "city\tnote\tcount\nParis, France\tbig, old, busy\t3\nLyon, France\tsmall\t4\n",
         {'\t', false, true}},
        {"pipe with empty fields", "a|b|c|d\n1||3|\n|2||4\n5|6|7|8\n", {'|', false, true}},
        {"colon with quoted times",
         "event:at\nstart:\"09:30\"\nlunch:\"12:00\"\nend:\"17:45\"\n",
         {':', true, true}},
        {"space, quoted where blanks are",
         "name size\n\"big box\" 12\nlid 3\n\"small box\" 4\n",
         {' ', true, true}},
        {"every field quoted, CR LF", "\"a\",\"b\"\r\n\"1\",\"x, y\"\r\n\"2\",\"z\"\r\n", {',', true, true}},
        {"every field quoted, no header", "\"1\",\"x, y\"\r\n\"2\",\"z\"\r\n", {',', true, false}},
        {"one column: comma", "Paris\nLyon\nNice\nLille\n", {',', false, false}},
        {"one column of decimals: not split at the point", "1.5\n2.25\n3\n-4\n", {',', false, false}},
        {"two rows", "name,age\nAnn,42\n", {',', false, true}},
        {"a first record of numbers is no header",
         "2019,2020,2021\n1.5,2.5,3.5\n4.5,5.5,6.5\n",
         {',', false, false}},
        {"a name met again below is no header", "red,1\nblue,2\nred,3\n", {',', false, false}},
        {"quoted line breaks in the first records",
         "id,note,amount\n1,\"first line\nsecond line\",10\n2,\"one\r\ntwo, three\",20\n3,plain,30\n",
         {',', true, true}},
        {"a quote inside a field is text", "size,item\n5\" disk,3\n3\" disk,4\n", {',', false, true}},
        {"byte-order mark before the header", "\xEF\xBB\xBFname;n\nAnn;1\nBob;2\n", {';', false, true}},
        {"empty input", "", {',', false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dialect got = Detection::Detect(c.text, true);
        EXPECT_EQ(got.delimiter, c.want.delimiter);
        EXPECT_EQ(got.quoted, c.want.quoted);
        EXPECT_EQ(got.header, c.want.header);
    }
}

TEST(Detection, GivenDelimiterFindsOnlyQuotesAndHeader)
{
    const std::string text = "\"a;b\",c\n\"1;2\",3\n\"4;5\",6\n";
    EXPECT_EQ(Detection::Detect(text, true), (Dialect{',', true, true}));
    const Dialect semicolon = Detection::Detect(text, true, ';');
    EXPECT_EQ(semicolon.delimiter, ';');
    EXPECT_FALSE(semicolon.quoted) << "no quoted field closes before a semicolon";
}

// Only whole records count: records with quoted line breaks go on past 64 KiB, and the sample is cut
// at a record end, not at a line feed inside quotes.
TEST(Detection, SampleOfALongFileEndsAtARecordEnd)
{
    std::string text = "id;note;amount\n";
    for (int i = 0; text.size() < 3 * Detection::kSampleSize; ++i)
        text += std::to_string(i) + ";\"a note, with a\nline break\";" + std::to_string(i % 1000) + ",5\n";
    EXPECT_EQ(Detection::Detect(text, false), (Dialect{';', true, true}));
    // Past 64 KiB, the rest is not looked at: a different file there changes nothing.
    EXPECT_EQ(Detection::Detect(text.substr(0, Detection::kSampleSize + 3) + "|||\n|||\n", false),
              (Dialect{';', true, true}));
}

TEST(Detection, WordsAreCommandLineOptions)
{
    EXPECT_EQ(Detection::Words({',', false, false}), "-d comma");
    EXPECT_EQ(Detection::Words({';', true, true}), "--csv -d semicolon --header");
    EXPECT_EQ(Detection::Words({'\t', false, true}), "-d tab --header");
    EXPECT_EQ(Detection::Words({'~', true, false}), "--csv -d ~");
    for (char delimiter : {',', ';', '\t', '|', ':', ' ', '~'})
        EXPECT_EQ(Detection::DelimiterNamed(Detection::DelimiterWord(delimiter)), delimiter);
    EXPECT_EQ(Detection::DelimiterNamed("tabs"), std::nullopt);
    EXPECT_EQ(Detection::DelimiterNamed(""), std::nullopt);
}

// A source read once gives its sample back first, then the rest, and cannot be read again.
TEST(Detection, ReplayedSourceGivesTheSampleThenTheRest)
{
    std::string text;
    for (int i = 0; text.size() < 3 * Detection::kSampleSize; ++i)
        text += std::to_string(i) + ",x\n";
    test::MemorySource source(text, /*seekable=*/false, {7000, 13}); // a pipe gives what it has
    std::string sample;
    bool complete = true;
    ASSERT_TRUE(Detection::ReadSample(source, sample, complete).ok());
    EXPECT_FALSE(complete);
    EXPECT_EQ(sample.size(), Detection::kSampleSize + 3);

    Detection::ReplayedSource replayed(source, sample);
    std::string again;
    char piece[5000];
    for (std::size_t got = 1; got != 0;) {
        ASSERT_TRUE(replayed.read(piece, sizeof piece, got).ok());
        again.append(piece, got);
    }
    EXPECT_EQ(again, text);
    EXPECT_FALSE(replayed.seekable());
    EXPECT_FALSE(replayed.rewind().ok());

    test::MemorySource small("a;b\n", false);
    ASSERT_TRUE(Detection::ReadSample(small, sample, complete).ok());
    EXPECT_TRUE(complete);
    EXPECT_EQ(sample, "a;b\n");
}

} // namespace
} // namespace padwright
