// Lines skipped at the file's start, comment lines and a trailing delimiter: read alike whole and
// in pieces of any size, across blocks and threads, checked, and told with the file's own lines.

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/csv/RecordReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace padwright {
namespace {

using test::RecordingObserver;
using test::sameBytes;

struct Result
{
    Status status;
    std::string output;
};

Result convert(const std::string& text,
               const ConversionOptions& options,
               bool seekable = true,
               std::vector<std::size_t> readSizes = {},
               ConversionReport* report = nullptr)
{
    test::MemorySource source(text, seekable, std::move(readSizes));
    test::StringSink sink;
    RecordingObserver observer;
    Status status = ConvertStream(source, sink, options, observer, report);
    return {std::move(status), std::move(sink.text)};
}

// The output, the same whatever the reads' sizes and whether the source can be read twice.
std::string layout(const std::string& text, const ConversionOptions& options)
{
    const Result whole = convert(text, options);
    EXPECT_TRUE(whole.status.ok()) << whole.status.message();
    for (std::size_t readSize : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        for (bool seekable : {true, false}) {
            const Result pieces = convert(text, options, seekable, {readSize});
            EXPECT_TRUE(pieces.status.ok()) << pieces.status.message();
            EXPECT_EQ(pieces.output, whole.output)
                << "reads of " << readSize << (seekable ? "" : " from a pipe");
        }
    }
    return whole.output;
}

ConversionOptions csv(char delimiter = ',')
{
    ConversionOptions options{"|"};
    options.reading = Reading::Csv;
    options.delimiter = delimiter;
    return options;
}

template <class Change> ConversionOptions with(ConversionOptions options, Change change)
{
    change(options);
    return options;
}

struct Case
{
    const char* name;
    ConversionOptions options;
    std::string in, want;
};

TEST(InputHygiene, SkipLines)
{
    const auto skip = [](ConversionOptions options, std::uint64_t lines, bool header = false) {
        options.skipLines = lines;
        options.header = header;
        return options;
    };
    const Case cases[] = {
        {"a title above the header", skip(csv(), 1, true),
         "Monthly report 2024-03\nid,name\n1,apple\n22,fig\n", "1 |apple|\r\n22|fig  |\r\n"},
        {"a quote in a skipped line", skip(csv(), 1), "Report \"March\nx,y\n", "x|y|\r\n"},
        {"a byte-order mark on the skipped line", skip(csv(), 1), "\xEF\xBB\xBFtitle\nx,y\n", "x|y|\r\n"},
        {"a mark after the skipped lines is data", skip(csv(), 1), "t\n\xEF\xBB\xBFx,y\n",
         "\xEF\xBB\xBFx|y|\r\n"},
        {"CR LF lines", skip(csv(), 2), "t1\r\n\r\nx,y\r\n", "x|y|\r\n"},
        {"more lines than the file holds", skip(csv(), 5), "a\nb\n", ""},
        {"a skipped line without its line feed", skip(csv(), 1), "title", ""},
        {"the classic reading", skip(ConversionOptions{"|"}, 2), "t1\nt,2\nab,c\nd,ef\n",
         "ab|c |\r\nd |ef|\r\n  | |\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBytes(layout(c.in, c.options), c.want));
    }
}

TEST(InputHygiene, CommentLines)
{
    const auto comment = [](ConversionOptions options, bool header = false) {
        options.comment = '#';
        options.header = header;
        return options;
    };
    const Case cases[] = {
        {"before the header and between records", comment(csv(), true),
         "# exported 2024-03-05\nid,name\n# a note, \"quoted\n1,apple\n", "1|apple|\r\n"},
        {"only at a record's start", comment(csv()), "a,#b\n#c\nd,e\n", "a|#b|\r\nd|e |\r\n"},
        {"a line break inside quotes", comment(csv()), "\"a\n#b\",c\n", "a #b|c|\r\n"},
        {"a quoted mark is data", comment(csv()), "\"#x\",1\n", "#x|1|\r\n"},
        {"a blank before the mark", comment(csv()), " #x,y\n", " #x|y|\r\n"},
        {"CR LF", comment(csv()), "#c\r\nx,y\r\n", "x|y|\r\n"},
        {"after a byte-order mark", comment(csv()), "\xEF\xBB\xBF#c\nx,y\n", "x|y|\r\n"},
        {"a final comment without a line feed", comment(csv()), "a,b\n#end", "a|b|\r\n"},
        {"the classic reading", comment(ConversionOptions{"|"}), "# c, \"d\nab,c\n", "ab|c|\r\n  ||\r\n"},
        {"the classic reading's final line", comment(ConversionOptions{"|"}), "ab,c\n#end", "ab|c|\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBytes(layout(c.in, c.options), c.want));
    }
}

TEST(InputHygiene, TrailingDelimiter)
{
    const auto trailing = [](ConversionOptions options, bool header = false) {
        options.trailingDelimiter = true;
        options.header = header;
        return options;
    };
    ConversionOptions classic{"|"};
    const Case cases[] = {
        {"every record", trailing(csv(';')), "a;b;\r\n1;22;\r\n", "a|b |\r\n1|22|\r\n"},
        {"a record without it is read as it stands", trailing(csv(';')), "a;b;\n1;2\n", "a|b|\r\n1|2|\r\n"},
        {"two delimiters leave one empty field", trailing(csv(';')), "a;;\nb;c;\n", "a| |\r\nb|c|\r\n"},
        {"a quoted empty field is a field", trailing(csv(';')), "a;\"\";\n", "a||\r\n"},
        {"a record of the delimiter alone", trailing(csv(';')), ";\nx;\n", " |\r\nx|\r\n"},
        {"a blank after it is a field", trailing(csv(';')), "a; \n", "a| |\r\n"},
        {"a header", trailing(csv(';'), true), "id;name;\n1;apple;\n", "1|apple|\r\n"},
        {"the classic reading", trailing(classic), "a,b,\nc,d,\n", "a|b|\r\nc|d|\r\n ||\r\n"},
        {"the classic reading drops the blank after it", trailing(classic), "a, \n", "a|\r\n|\r\n"},
        {"the classic reading with CR LF", trailing(classic), "a,b,\r\nc,d,\r\n", "a|b|\r\nc|d|\r\n ||\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBytes(layout(c.in, c.options), c.want));
    }
    ConversionReport report;
    ConversionOptions header = trailing(csv('|'), true);
    EXPECT_TRUE(convert("id|name|\n1|apple|\n", header, true, {}, &report).status.ok());
    EXPECT_EQ(report.names, (std::vector<std::string>{"id", "name"}));
}

// A skipped line still counts: faults name the file's own lines.
TEST(InputHygiene, FaultsNameTheFilesOwnLines)
{
    ConversionOptions skip = csv();
    skip.skipLines = 2;
    skip.header = true;
    ConversionOptions comment = csv();
    comment.comment = '#';
    ConversionOptions trailing = csv(';');
    trailing.trailingDelimiter = true;
    trailing.widths = {1};
    struct Fault
    {
        const char* name;
        ConversionOptions options;
        std::string in, where;
    };
    const Fault faults[] = {
        {"skipped lines", skip, "t1\n\"t2\nid\n\"open\n", "on line 4, column 1"},
        {"comment lines", comment, "#1\n#2 \"\nx\n\"open", "on line 4, column 1"},
        {"a field too wide", trailing, "a;\n#;\nbb;\n", "on line 3, column 1"},
        {"a field beyond the widths", trailing, "a;b;\n", "on line 1, column 2"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        for (std::vector<std::size_t> reads : {std::vector<std::size_t>{}, std::vector<std::size_t>{1}}) {
            const Result result = convert(f.in, f.options, true, reads);
            EXPECT_FALSE(result.status.ok());
            EXPECT_NE(result.status.message().find(f.where), std::string::npos) << result.status.message();
        }
    }
}

// A text of many blocks with title lines, comment lines that hold quotes and delimiters, and a
// trailing delimiter on each record converts as the same records without them, on any number of
// threads, from a file or a pipe, and its check passes.
TEST(InputHygiene, ManyBlocksReadAsTheRecordsAlone)
{
    std::mt19937 random(17);
    std::string text = "Report \"March\n, title, 2\n";
    std::string records;
    while (records.size() < 300'000) {
        if (random() % 11 == 0)
            text += random() % 2 ? "# note;\"open\n" : "#\n";
        std::string record = std::to_string(random() % 100000) + ";" +
                             (random() % 7 == 0 ? "\"a;\n#b\"" : "word") + ";" +
                             std::to_string(random() % 1000);
        text += record + ";\n";
        records += record + "\n";
    }
    ConversionOptions wholeFile = csv(';');
    wholeFile.wholeFile = true;
    ConversionOptions given = csv(';');
    given.widths = {5, 5, 3};
    ConversionOptions byLayout = csv(';');
    byLayout.layout = {test::field("n", 0, 5, Align::Right, "0"), test::field("w", 5, 5),
                       test::field("v", 10, 3)};
    for (const ConversionOptions& plain : {wholeFile, given, byLayout}) {
        const std::string want = convert(records, plain).output;
        ASSERT_FALSE(want.empty());
        ConversionOptions options = plain;
        options.skipLines = 2;
        options.comment = '#';
        options.trailingDelimiter = true;
        for (unsigned threads : {1u, 4u}) {
            options.threads = threads;
            for (bool seekable : {true, false}) {
                const Result result = convert(text, options, seekable, {4096});
                EXPECT_TRUE(result.status.ok()) << result.status.message();
                EXPECT_TRUE(sameBytes(result.output, want)) << threads << " threads";
            }
        }
        test::TempDir dir;
        test::writeFile(dir / "in.csv", text);
        options.verify = true;
        RecordingObserver observer;
        const Status checked = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
        EXPECT_TRUE(checked.ok()) << checked.message();
        EXPECT_TRUE(sameBytes(test::readFile(dir / "in.txt"), want));
    }
}

// Blocks are cut only between records: a quote in a comment line opens nothing, and a mark inside
// a quoted field starts no comment.
TEST(InputHygiene, RecordEndsPassOverCommentLines)
{
    struct Ends
    {
        const char* name;
        std::string_view text;
        std::size_t last;
    };
    const Ends cases[] = {
        {"a quote in a comment", "#;\"\nx;y\n", 8},   {"a comment before an open quote", "#;\"\nx;\"y\n", 4},
        {"a mark inside quotes", "a;\"\n#\";b\n", 9}, {"after a byte-order mark", "\xEF\xBB\xBF#;\"\nx\n", 9},
        {"an unfinished comment", "x\n#;\"", 2},
    };
    for (const Ends& c : cases) {
        SCOPED_TRACE(c.name);
        RecordReader::CsvRecordEnds ends(';', true, '#');
        EXPECT_EQ(ends.last(c.text), c.last);
        RecordReader::CsvRecordEnds pieces(';', true, '#');
        // A byte at a time, past a byte-order mark, which the cut finds at the start of its text.
        std::size_t found = 0;
        for (std::size_t at = 0, size = 4; at < c.text.size(); at += size, size = 1) {
            const std::size_t end = pieces.next(c.text.substr(at, size));
            if (end != std::string_view::npos)
                found = at + end;
        }
        EXPECT_EQ(found, c.last) << "a byte at a time";
    }
}

TEST(InputHygiene, CommentMarkThatCannotStartALine)
{
    for (char mark : {'\n', '\r', '"', ';', '\xC3'}) {
        ConversionOptions options = csv(';');
        options.comment = mark;
        const std::optional<OptionsProblem> problem = ValidateOptions(options);
        ASSERT_TRUE(problem.has_value()) << int(mark);
        EXPECT_EQ(problem->option, OptionsProblem::Option::Comment);
    }
}

} // namespace
} // namespace padwright
