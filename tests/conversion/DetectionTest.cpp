/*
 * Checks dialect detection: from a sample of the input, Detect finds the delimiter, whether fields
 * are quoted and whether the first record is a header, and Words turns the result into
 * command-line options, with lines to skip, a comment mark and a trailing delimiter. Other tests
 * cover the sample's length and its cut at a record end, decoding of other encodings before
 * detection, reading a seekable source on past the sample for quotes, and ReplayedSource, which
 * hands back the sample and then the rest of a source read once.
 */
#include "conversion/sample/Detection.h"

#include "MemoryStreams.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <memory>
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
    // Each Dialect is delimiter, quoted, header. Many cases turn on the header: a first record of
    // numbers, one whose name recurs below, one holding NA, or one shaped like the records under
    // it is expected as data, while years or whole numbers among names over decimals still make a
    // header.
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
        {"a header written again over each joined table",
         "x,.1\n0.5,0.08\n1.5,0.09\n2.5,0.07\n3.5,0.06\nx,.2\n0.5,0.18\n1.5,0.19\n2.5,0.17\n3.5,0.16\n",
         {',', false, true}},
        {"a missing value is no name",
         "NA,5\n1,6\n2,NA\n3,7\n4,8\n5,9\n6,10\n7,11\n8,12\n9,13\n",
         {',', false, false}},
        {"quoted line breaks in the first records",
         "id,note,amount\n1,\"first line\nsecond line\",10\n2,\"one\r\ntwo, three\",20\n3,plain,30\n",
         {',', true, true}},
        {"a quote inside a field is text", "size,item\n5\" disk,3\n3\" disk,4\n", {',', false, true}},
        {"byte-order mark before the header", "\xEF\xBB\xBFname;n\nAnn;1\nBob;2\n", {';', false, true}},
        {"empty input", "", {',', false, false}},
        {"an unnamed first column, as data frames write it",
         ";y;trt;base;age\n1;5;placebo;11;31\n2;3;placebo;11;30\n3;2;progabide;6;25\n",
         {';', false, true}},
        {"an unnamed first column, quoted",
         "\"\"|\"customer_id\"|\"amount\"\n\"0\"|\"17\"|\"2.50\"\n\"1\"|\"23\"|\"4.75\"\n",
         {'|', true, true}},
        {"years among the names",
         "Country Name,Country Code,1960,1961,1962\nAruba,ABW,54208,55434,56234\nAngola,AGO,5357195,5441333,"
         "5521400\nAlbania,ALB,1608800,1659800,1711319\n",
         {',', false, true}},
        {"whole numbers naming columns of decimals",
         "alpha,2,3\n0.5,0.7166,1.0254\n0.25,1.2887,1.5407\n0.1,1.8591,2.0034\n",
         {',', false, true}},
        {"a first record of text and numbers like the rest is no header",
         "Paris,12,3.5\nLyon,13,4.5\nNice,14,5.5\n",
         {',', false, false}},
        {"a name met twice, an empty name, a delimiter ending every record",
         "id|doubleCol|doubleCol|decimalCol||stringCol|\n1|1.5|2.5|3.25||abc|\n2|0.5|1.5|4.75||def|\n"
         "3|2.5|0.5|1.25||ghi|\n",
         {'|', false, true}},
        {"a table that grew columns: older records have fewer fields",
         "id|name|plan|amount|joined|referrer|coupon\n9|Ann Lee|gold|12.50|2024-03-01|web|SPRING\n"
         "8|Bob Stone|gold|9.99|2024-02-11|mail|WINTER\n7|Cy Young|basic|4.50|2023-06-30|web\n"
         "6|Di Park|basic|4.50|2023-05-02|shop\n5|Ed Wood|basic|3.00|2022-01-09\n4|Flo "
         "Hart|gold|8.00|2021-12-24\n"
         "3|Gus Kim|basic|3.00|2021-07-14\n",
         {'|', false, true}},
        {"web addresses: their colons split nothing",
         "<a href='http://a.org/'>a</a>,<a href='http://b.org/'>b</a>\n<a href='http://c.org/'>c</a>,<a "
         "href='http://d.org/'>d</a>\n<a href='http://e.org/'>e</a>,<a href='http://f.org/'>f</a>\n",
         {',', false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only delimiter, quoting and header are compared here; the skipped lines, comment mark
        // and trailing delimiter that Detect may also find are checked through Words below.
        const Dialect got = Detection::Detect(c.text, true);
        EXPECT_EQ(got.delimiter, c.want.delimiter);
        EXPECT_EQ(got.quoted, c.want.quoted);
        EXPECT_EQ(got.header, c.want.header);
    }
}

TEST(Detection, GivenDelimiterFindsOnlyQuotesAndHeader)
{
    const std::string text = "\"a;b\",c\n\"1;2\",3\n\"4;5\",6\n";
    // Left to itself, Detect takes the comma, since the semicolons sit inside quoted fields.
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
    // Each record holds a quoted line break and an amount with a comma in an unquoted field, and
    // the loop runs until the text reaches three sample sizes.
    for (int i = 0; text.size() < 3 * Detection::kSampleSize; ++i)
        text += std::to_string(i) + ";\"a note, with a\nline break\";" + std::to_string(i % 1000) + ",5\n";
    EXPECT_EQ(Detection::Detect(text, false), (Dialect{';', true, true}));
    // Past 64 KiB, the rest is not looked at: a different file there changes nothing.
    EXPECT_EQ(Detection::Detect(text.substr(0, Detection::kSampleSize + 3) + "|||\n|||\n", false),
              (Dialect{';', true, true}));
}

// Input in another encoding is detected on its characters, not on its bytes.
TEST(Detection, DecodesTheInputEncodingFirst)
{
    const std::string text = "Artikel;Preis;Menge\nApfel;1,50;3\nBirne;2,25;10\nPflaume;0,99;7\n";
    for (const char* name : {"UTF-16", "UTF-16LE", "UTF-32BE", "ISO-8859-1"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<const Encoding> encoding = Encoding::Open(name);
        if (!encoding)
            GTEST_SKIP() << "this system's iconv does not know " << name;
        // The bytes start with the encoding's byte-order mark and encode appends the text after
        // it; npos is required before detection runs.
        std::string bytes(encoding->byteOrderMark());
        ASSERT_EQ(encoding->encode(text, bytes), std::string::npos);
        EXPECT_EQ(Detection::Detect(bytes, true, std::nullopt, encoding.get()), (Dialect{';', false, true}));
        // Cut inside a character: the records before it decide.
        EXPECT_EQ(Detection::Detect(bytes.substr(0, bytes.size() - 3), false, std::nullopt, encoding.get()),
                  (Dialect{';', false, true}));
    }
}

// Quoted fields that first come past the sample: a file is read on to its end for them, a pipe is
// not (its sample is all there is to go by).
TEST(Detection, QuotedFieldsPastTheSample)
{
    std::string text = "id,item,amount\n";
    // Plain records fill twice the sample size before any quote appears, so every quoted record
    // lies past the sample.
    for (int i = 0; text.size() < 2 * Detection::kSampleSize; ++i)
        text += std::to_string(i) + ",item " + std::to_string(i) + "," + std::to_string(i % 90) + ".5\n";
    const std::string quoted = text + "7,\"box, large\",3.5\n8,lid,1\n";
    struct Case
    {
        const char* name;
        std::string text;
        bool seekable;
        bool wantQuoted;
    };
    const Case cases[] = {
        {"a file", quoted, true, true},
        {"a pipe", quoted, false, false},
        {"no quotes", text, true, false},
        {"a quote inside a field is text", text + "9,5\" disk,2\n", true, false},
        {"text after the closing quote", text + "9,\"Jaws\" sequel,2\n", true, false},
        {"a quoted field at a record's start, CR LF", text + "\"9\",lid,2\r\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // seekable chooses between a file and a pipe.
        test::MemorySource source(c.text, c.seekable, {5000});
        std::string sample;
        Dialect dialect;
        ASSERT_TRUE(Detection::DetectIn(source, std::nullopt, nullptr, sample, dialect).ok());
        EXPECT_EQ(dialect, (Dialect{',', c.wantQuoted, true}));
        // The sample is the same prefix in every case: reading on for quotes does not lengthen it.
        EXPECT_EQ(sample, c.text.substr(0, Detection::kSampleSize + 3));
    }
}

// Title lines, comment lines before the data and a trailing delimiter are proposed only where the
// table below them splits, and never for lines of its own.
TEST(Detection, FindsLinesThatAreNoRecords)
{
    struct Case
    {
        const char* name;
        std::string_view text;
        std::string words;
    };
    // Words adds --skip-lines for lines above the table, --comment where marked lines also appear
    // among the records, and --trailing-delimiter only where every record ends in it.
    const Case cases[] = {
        {"two title lines and a blank", "Report\nMarch 2024\n\nid;n\n1;2\n3;4\n",
         "-d semicolon --skip-lines 3 --header"},
        {"a comment below the title is skipped with it", "Report\n# from the till\nid;n\n1;2\n3;4\n",
         "-d semicolon --skip-lines 2 --header"},
        {"comment lines", "# from the till\n# on 2024-03-05\nid;n\n1;2\n# void\n3;4\n",
         "-d semicolon --comment '#' --header"},
        {"a comment and a blank line", "# from the till\n\nid;n\n1;2\n3;4\n",
         "-d semicolon --skip-lines 2 --header"},
        {"a comment above the title is skipped with it", "# from the till\nReport\nid;n\n1;2\n3;4\n",
         "-d semicolon --skip-lines 2 --header"},
        {"a header whose first name is #", "#,name\n1,apple\n2,pear\n", "-d comma --header"},
        {"a one-column file", "a\nb\nc\n", "-d comma"},
        {"blank lines above the data are rows", "\n\nid;n\n1;2\n", "-d semicolon --header"},
        {"a trailing delimiter with CR LF", "a;b;\r\n1;2;\r\n3;4;\r\n",
         "-d semicolon --trailing-delimiter --header"},
        {"one line without it", "a;b;\n1;2\n3;4;\n", "-d semicolon --header"},
        {"quoted fields", "\"a\";\"b\";\n\"1\";\"2\";\n", "--csv -d semicolon --trailing-delimiter --header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Detection::Words(Detection::Detect(c.text, true)), c.words);
    }
}

TEST(Detection, WordsAreCommandLineOptions)
{
    // Words lists --csv for quoted fields, then -d with the delimiter's name or, for ~, the
    // character itself, then --header.
    EXPECT_EQ(Detection::Words({',', false, false}), "-d comma");
    EXPECT_EQ(Detection::Words({';', true, true}), "--csv -d semicolon --header");
    EXPECT_EQ(Detection::Words({'\t', false, true}), "-d tab --header");
    EXPECT_EQ(Detection::Words({'~', true, false}), "--csv -d ~");
    // DelimiterNamed inverts DelimiterWord for each delimiter tried, and gives nullopt for a name
    // it does not know or an empty one.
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
    // A pipe of three sample sizes can't be sampled whole: complete comes back false and the
    // sample is kSampleSize + 3 bytes.
    ASSERT_TRUE(Detection::ReadSample(source, sample, complete).ok());
    EXPECT_FALSE(complete);
    EXPECT_EQ(sample.size(), Detection::kSampleSize + 3);

    // ReplayedSource serves the sample first, then reads on from the source, which already gave up
    // those bytes.
    Detection::ReplayedSource replayed(source, sample);
    std::string again;
    char piece[5000];
    // got starts at 1 only to enter the loop; a read of 0 bytes ends the input.
    for (std::size_t got = 1; got != 0;) {
        ASSERT_TRUE(replayed.read(piece, sizeof piece, got).ok());
        again.append(piece, got);
    }
    EXPECT_EQ(again, text);
    // With no way to reread the pipe, it reports itself unseekable and rewind fails.
    EXPECT_FALSE(replayed.seekable());
    EXPECT_FALSE(replayed.rewind().ok());

    // An input shorter than the sample is read whole: complete is true, and the earlier contents
    // of sample are replaced by the entire text, not appended to.
    test::MemorySource small("a;b\n", false);
    ASSERT_TRUE(Detection::ReadSample(small, sample, complete).ok());
    EXPECT_TRUE(complete);
    EXPECT_EQ(sample, "a;b\n");
}

} // namespace
} // namespace padwright
