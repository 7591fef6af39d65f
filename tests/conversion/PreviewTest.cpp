/*
 * Checks that the preview shows the same bytes the command line writes. Preview::ReadSample takes
 * a sample of a file, and LayoutOptions::PreviewWith lays it out as a View. Its written bytes,
 * records, cells and problem text are compared with what cli::runCli writes for the same file with
 * matching flags. The helpers build a view from a file in a temporary folder and cut the command
 * line's output down to the records the preview shows. Other tests cover fields that do not fit,
 * failing files that keep their records, reading detection with a whole-file estimate, very long
 * records, unreadable input, FieldAt and MeasureLayout.
 */
#include "conversion/sample/Preview.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "batch/LayoutOptions.h"
#include "cli/Cli.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace padwright {
namespace {

using test::readFile;
using test::writeFile;

// The command line's own conversion of file into folder with args; its output's bytes.
std::string cliOutput(const test::TempDir& dir, const std::string& file, std::vector<std::string> args)
{
    test::StringSink out;
    std::ostringstream errors;
    cli::Io io{0, out, errors};
    // The quiet flag, the output folder and the input path go after the caller's flags, so each
    // case lists only the options it is testing.
    args.insert(args.end(), {"-q", "-o", (dir / "cli").string(), (dir / file).string()});
    // The cli subfolder keeps the command line's output apart from the input files in dir. It is
    // created before the run.
    std::filesystem::create_directories(dir / "cli");
    EXPECT_EQ(cli::runCli(args, io), cli::kExitOk) << errors.str();
    // The output's name is worked out from the input's name by OutputFileName, as the command line
    // names it.
    return readFile(dir / "cli" / OutputFileName(file));
}

// The sample must read without error. detect is passed on to PreviewWith, which fills
// view.detected when it is true.
Preview::View previewOf(const test::TempDir& dir,
                        const std::string& file,
                        const ConversionOptions& options,
                        bool detect = false)
{
    Preview::Sample sample;
    EXPECT_TRUE(Preview::ReadSample(dir / file, sample).ok());
    return LayoutOptions::PreviewWith(sample, options, detect);
}

// The first n records of text that ends rows with rowEnd.
std::string firstRecords(const std::string& text, std::size_t n, std::string_view rowEnd)
{
    // at ends up just past the last record taken. A last record with no rowEnd runs to the end of
    // the text. For "a\nb\nc" with n = 2 and "\n", at goes to 2 and then 4, giving "a\nb\n". An n
    // larger than the number of records gives the whole text.
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < text.size(); ++i) {
        const std::size_t end = text.find(rowEnd, at);
        at = end == std::string::npos ? text.size() : end + rowEnd.size();
    }
    return text.substr(0, at);
}

// The shown records are the command line's first records, byte for byte, for the options the
// window offers, on a small file and on one past the 64 KiB that the preview reads.
TEST(Preview, ShowsTheFirstRecordsThatTheCommandLineWrites)
{
    test::TempDir dir;
    // Exercises a delimiter inside quotes, doubled quotes, two-byte and three-byte UTF-8
    // characters, and CR LF row ends.
    writeFile(dir / "small.csv",
              "id;name;city\r\n1;\"Lee; Ann\";Oslo\r\n22;\"J\u00f6rg \"\"JJ\"\" Wei\u00df\";"
              "Z\u00fcrich\r\n333;\u4e2d\u6587;Lund\r\n");
    // Rows are added until the text passes 300000 bytes, well beyond the sample. Each row has row
    // % 17 x's, an accented word and a quoted field that holds a comma.
    std::string large;
    for (int row = 0; large.size() < 300000; ++row)
        large += std::to_string(row) + "," + std::string(static_cast<std::size_t>(row % 17), 'x') +
                 ", caf\u00e9,\"q, " + std::to_string(row * 7) + "\"\n";
    writeFile(dir / "large.csv", large);
    writeFile(dir / "layout.csv", "column,start,length,align\nname,0,16\ncity,18,6,right\n");

    // Each lambda takes the options by value and returns a changed copy, so one base can feed
    // several cases.
    const auto withEncoding = [](ConversionOptions options, const char* name) {
        options.outputEncoding = Encoding::Open(name);
        options.unmappable = Unmappable::Replace;
        return options;
    };
    const auto transliterated = [](ConversionOptions options) {
        options.outputEncoding = Encoding::Open("US-ASCII");
        options.unmappable = Unmappable::Transliterate;
        return options;
    };
    ConversionOptions csv;
    csv.reading = Reading::Csv;
    csv.delimiter = ';';
    csv.wholeFile = true;
    ConversionOptions header = csv;
    header.header = true;
    header.widthUnit = WidthUnit::Display;
    // Column 0 here pairs with "--right 1" in the header case's flags.
    header.rightAligned = {0};
    header.rowEnd = RowEnd::Lf;
    ConversionOptions given = csv;
    given.wholeFile = false;
    given.widths = {2, 4, 5};
    given.overflow = Overflow::Truncate;
    given.widthUnit = WidthUnit::Chars;
    ConversionOptions layout = header;
    layout.rightAligned.clear();
    layout.wholeFile = false;
    // These fields mirror the rows of layout.csv: name at 0 for 16, and city at 18 for 6,
    // right-aligned.
    layout.layout = {{"name", 0, 16}, {"city", 18, 6, Align::Right}};
    ConversionOptions records = csv;
    records.rowEnd = RowEnd::None;
    ConversionOptions largeCsv;
    largeCsv.reading = Reading::Csv;
    largeCsv.wholeFile = true;

    // Each case has the options as the window sets them, and the flags that should make the
    // command line do the same.
    struct Case
    {
        const char* name;
        const char* file;
        ConversionOptions options;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"classic", "small.csv", ConversionOptions(" | "), {"--sep", " | "}},
        {"csv, whole file", "small.csv", csv, {"--csv", "-d", ";", "--sep", " "}},
        {"header, screen columns, right, LF",
         "small.csv",
         header,
         {"--csv", "-d", ";", "--header", "--width-unit", "display", "--right", "1", "--eol", "lf"}},
        {"given widths, cut",
         "small.csv",
         given,
         {"--csv", "-d", ";", "--widths", "2,4,5", "--overflow", "truncate", "--width-unit", "chars"}},
        {"layout file",
         "small.csv",
         layout,
         {"--csv", "-d", ";", "--header", "--width-unit", "display", "--eol", "lf", "--layout",
          (dir / "layout.csv").string()}},
        {"no row ends", "small.csv", records, {"--csv", "-d", ";", "--eol", "none"}},
        {"code page",
         "small.csv",
         withEncoding(csv, "ISO-8859-1"),
         {"--csv", "-d", ";", "--encoding", "ISO-8859-1", "--unmappable", "replace"}},
        {"transliterated",
         "small.csv",
         transliterated(header),
         {"--csv", "-d", ";", "--header", "--width-unit", "display", "--right", "1", "--eol", "lf",
          "--encoding", "US-ASCII", "--unmappable", "transliterate"}},
        {"classic past one block", "large.csv", ConversionOptions(), {"--per-block"}},
        {"transliterated past one block",
         "large.csv",
         transliterated(ConversionOptions()),
         {"--per-block", "--encoding", "US-ASCII", "--unmappable", "transliterate"}},
        {"csv past one block", "large.csv", largeCsv, {"--csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Preview::View view = previewOf(dir, c.file, c.options);
        EXPECT_EQ(view.problem, "");
        const std::string cli = cliOutput(dir, c.file, c.args);
        // A file with fewer rows than kRecords shows all of them.
        const std::size_t shown = std::min<std::size_t>(Preview::kRecords, view.rows);
        // With no row ends the records cannot be split on text, so the command line's output is
        // cut to the preview's byte count instead.
        const std::string want = c.options.rowEnd == RowEnd::None
                                     ? cli.substr(0, view.written.size())
                                     : firstRecords(cli, shown, RowEndText(c.options.rowEnd));
        EXPECT_TRUE(test::sameBytes(view.written, want));
        ASSERT_EQ(view.records.size(), shown);
        // The cells put together are the record as shown.
        std::string joined;
        for (const Preview::Record& record : view.records)
            for (const Preview::Cell& cell : record.cells)
                joined += cell.text;
        // Cell text is compared in decoded form, so bytes written in another encoding are decoded
        // first.
        std::string written = view.written;
        if (c.options.outputEncoding) {
            written.clear();
            auto decoder = c.options.outputEncoding->decoder();
            ASSERT_TRUE(decoder->decode(view.written, written));
        }
        // "\r\n" is removed before "\n". The other order would leave a stray "\r" in front of each
        // removed line feed.
        for (std::string_view end : {"\r\n", "\n"})
            for (std::size_t at; (at = written.find(end)) != std::string::npos;)
                written.erase(at, end.size());
        EXPECT_EQ(joined, written);
    }
}

TEST(Preview, MarksFieldsThatDoNotFitAndSaysWhy)
{
    test::TempDir dir;
    writeFile(dir / "towns.csv", "id,town\n1,Lund\n2,Saint-R\u00e9my-de-Provence\n");
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.widths = {2, 20};

    const Preview::View failing = previewOf(dir, "towns.csv", options);
    EXPECT_EQ(failing.problem, "'towns.csv': a field 23 bytes wide, wider than its given width of 20 bytes "
                               "on line 3, column 2: nothing is written for it");
    ASSERT_EQ(failing.records.size(), 3u);
    EXPECT_TRUE(failing.records[2].cells[2].tooLong);
    // The cell holds the first 20 bytes of the field: S through R is 7, é brings it to 9, "my-de-"
    // to 15, and "Prove" to 20.
    EXPECT_EQ(failing.records[2].cells[2].text, "Saint-R\u00e9my-de-Prove");
    EXPECT_FALSE(failing.records[1].cells[2].tooLong);

    // Truncating turns the failure into a cut cell, and the view reports no problem.
    options.overflow = Overflow::Truncate;
    const Preview::View cutting = previewOf(dir, "towns.csv", options);
    EXPECT_EQ(cutting.problem, "");
    EXPECT_TRUE(cutting.records[2].cells[2].cut);
    EXPECT_FALSE(cutting.records[2].cells[2].tooLong);
    EXPECT_EQ(cutting.summary, "3 rows \u00b7 widths 2, 20 \u00b7 records of 24 bytes and CR LF");
}

// With widths from a layout or measured, a file that fails still shows its records beside the
// reason; a layout's column takes its header cell whatever the letter case, as in the conversion.
TEST(Preview, ShowsTheRecordsOfAFailingFileWithWidthsNotGiven)
{
    test::TempDir dir;
    writeFile(dir / "people.csv", "name,town\nAda,Lund\nBartholomew,\u0141\u00f3d\u017a\n");
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.header = true;
    options.layout = {LayoutField{"NAME", 0, 5}, LayoutField{"Town", 5, 8}};
    const Preview::View layout = previewOf(dir, "people.csv", options);
    EXPECT_EQ(layout.problem,
              "'people.csv': a field 11 bytes long, longer than the length of 5 bytes that the "
              "layout gives 'NAME' on line 3, column 1: nothing is written for it");
    ASSERT_EQ(layout.records.size(), 2u);
    EXPECT_EQ(layout.records[1].cells[0].text, "Barth");
    EXPECT_TRUE(layout.records[1].cells[0].tooLong);
    EXPECT_FALSE(layout.records[0].cells[0].tooLong);
    // Łódź is 7 bytes in UTF-8 (Ł 2, ó 2, d 1, ź 2), so it fits the 8 the layout gives Town.
    EXPECT_FALSE(layout.records[1].cells[1].tooLong);

    // With no widths given, the widths are measured. Ł and ź have no place in ISO-8859-1, so the
    // view reports a problem. It still shows all 3 lines, because no header option is set.
    ConversionOptions measured;
    measured.reading = Reading::Csv;
    measured.outputEncoding = Encoding::Open("ISO-8859-1");
    const Preview::View replaced = previewOf(dir, "people.csv", measured);
    EXPECT_NE(replaced.problem, "");
    EXPECT_EQ(replaced.records.size(), 3u);
}

TEST(Preview, NamesTheReadingFoundAndEstimatesTheWholeFile)
{
    test::TempDir dir;
    // The text grows to four times the sample size, so only part of the file is read and the row
    // count is an estimate.
    std::string text = "name;city\n";
    while (text.size() < 4 * Preview::kSampleSize)
        text += "\"Ann\";Oslo\n";
    writeFile(dir / "found.csv", text);
    ConversionOptions options;
    options.wholeFile = true;
    const Preview::View view = previewOf(dir, "found.csv", options, true);
    EXPECT_EQ(view.detected, "semicolon, quoted fields, a header row");
    ASSERT_FALSE(view.records.empty());
    EXPECT_EQ(view.records[0].cells[0].text, "Ann");
    EXPECT_TRUE(view.estimated);
    // The header "name;city\n" is 10 bytes and each row is 11, so the file has (size - 10) / 11
    // data rows. The estimate must land within 1% of that.
    const std::uint64_t rows = (text.size() - 10) / 11;
    EXPECT_NEAR(static_cast<double>(view.fileRows), static_cast<double>(rows), rows * 0.01);
    EXPECT_EQ(view.summary.substr(0, 6), "About ");
}

// Records far longer than their fields: the preview keeps the records it shows, counts the rest,
// and shows them as the command line writes them.
TEST(Preview, KeepsOnlyTheLongRecordsItShows)
{
    test::TempDir dir;
    // The whole file is about 15 KB, under the sample size, so it is read in full and fileRows is
    // an exact count.
    std::string text = "id,name\n";
    for (int row = 1; row <= 2000; ++row)
        text += std::to_string(row) + ",n" + std::to_string(row % 7) + "\n";
    writeFile(dir / "long.csv", text);
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.header = true;
    // name starts at 100000, so each record is 100002 bytes. Converting all 2000 rows would come
    // to about 200 MB.
    options.layout = {LayoutField{"id", 0, 5}, LayoutField{"name", 100000, 2}};
    const Preview::View view = previewOf(dir, "long.csv", options);
    EXPECT_TRUE(view.problem.empty()) << view.problem;
    EXPECT_EQ(view.rows, 2000u);
    EXPECT_EQ(view.fileRows, 2000u);
    ASSERT_EQ(view.records.size(), Preview::kRecords);
    EXPECT_EQ(view.recordLength, 100002u);
    // The command line's first records, from the file's first lines.
    writeFile(dir / "first.csv", firstRecords(text, Preview::kRecords + 1, "\n"));
    writeFile(dir / "long.layout", "column,start,length\nid,0,5\nname,100000,2\n");
    const std::string cli =
        cliOutput(dir, "first.csv", {"--csv", "--header", "--layout", (dir / "long.layout").string()});
    // A plain == with a short message keeps a mismatch from printing records of 100002 bytes.
    EXPECT_TRUE(view.written == firstRecords(cli, Preview::kRecords, "\r\n")) << "not the command line's";
}

TEST(Preview, AFileThatCannotBeReadSaysWhy)
{
    test::TempDir dir;
    Preview::Sample sample;
    const Status missing = Preview::ReadSample(dir / "gone.csv", sample);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.message().find("gone.csv"), std::string::npos);

    writeFile(dir / "open.csv", "a,\"b\n");
    ConversionOptions csv;
    csv.reading = Reading::Csv;
    csv.wholeFile = true;
    const Preview::View view = previewOf(dir, "open.csv", csv);
    EXPECT_EQ(view.problem, "'open.csv': unterminated quoted field starting on line 1, column 2: nothing is "
                            "written for it");
}

TEST(Preview, FindsTheFieldAFailureNames)
{
    const std::string text = "a,b\n1,\"two\nlines\",x\n3,Saint-R\u00e9my\n";
    ConversionOptions csv;
    csv.reading = Reading::Csv;
    struct Case
    {
        std::uint64_t line;
        std::size_t column;
        std::optional<std::string> field;
    };
    const Case cases[] = {
        {1, 2, "b"},          {2, 2, "two lines"},       {3, 3, "x"},
        {2, 3, std::nullopt}, {4, 2, "Saint-R\u00e9my"}, {4, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh source for each case, since FieldAt reads the input.
        test::MemorySource input(text);
        EXPECT_EQ(Preview::FieldAt(input, std::get<ConversionPlan>(Plan(csv)), c.line, c.column), c.field)
            << c.line << "," << c.column;
    }
}

TEST(Preview, MeasuresTheLayoutOfTheWholeFile)
{
    test::TempDir dir;
    writeFile(dir / "in.csv", "id,name\n1,Ann\n22,Bartholomew\n");
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.header = true;
    std::string layout;
    // Measured widths: id is 2 ("22") and name is 11 ("Bartholomew"). name starts at 3, just past
    // id and a 1-byte separator.
    ASSERT_TRUE(Preview::MeasureLayout(dir / "in.csv", std::get<ConversionPlan>(Plan(options)), layout).ok());
    EXPECT_EQ(layout, "column,start,length,align,pad,overflow\nid,0,2,left,\" \",error\n"
                      "name,3,11,left,\" \",error\n");

    // Records without row ends: the separator after the last field is part of each record.
    options.rowEnd = RowEnd::None;
    options.separator = "|";
    options.wholeFile = true; // as the window's Save layout measures
    ASSERT_TRUE(Preview::MeasureLayout(dir / "in.csv", std::get<ConversionPlan>(Plan(options)), layout).ok());
    // The separator after the last field is placed at 3 + 11 = 14 as an unnamed field, one byte
    // long, padded with "|".
    EXPECT_EQ(layout, "column,start,length,align,pad,overflow\nid,0,2,left,\" \",error\n"
                      "name,3,11,left,\" \",error\n,14,1,left,|,error\n");
}

} // namespace
} // namespace padwright
