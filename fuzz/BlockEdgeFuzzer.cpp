// libFuzzer target for the engine's block edges and lines longer than a block, in the classic
// layout and the standard CSV reading (fuzz/OptionsFuzzer.cpp takes every other option, on small
// texts). Each input is a text with a separator, a layout (per block or whole file) and the sizes
// of the reads in which the text arrives, the text repeated up to a few blocks. It goes through
// ConvertStream from memory, and the output is checked against the rules of
// conversion/classic/ClassicLayout.h's header, worked out here the plain way (split at line feeds and commas,
// pad, join): the same output whatever the read sizes; per block and whole file alike when the text is one
// block; every row ends in CR LF; one row more than the text has line feeds; in whole-file layout all rows as
// long as the file's widths make them, the final row one shorter when its last cell has padding.
// Small texts also go through ClassicLayout's two ways directly, as blocks that end the file and blocks
// that do not, with their own widths, a wider file's widths and widths they do not fit.
// Every text also goes through the standard CSV reading, which must give the same output, or fail
// with the same message, on one thread and several, from memory at once, in the input's reads and
// from a pipe; which must take the text in both layouts or refuse it in both for the same reason
// (per block it is cut between records, whole-file widths read it uncut); and which, with
// whole-file widths, makes all rows as long as each other. The record ends that cut it are checked
// against ones worked out a byte at a time.
//
// An input is a short header, then the text; a header byte past the input's end reads as zero.
//   byte 0    bit 0: whole-file layout; bits 1-2: the separator's length (0 to 3);
//             bits 3-7: how often the text is repeated (copiesOf), so that small inputs reach the
//             edges of the 64 KiB blocks and lines longer than a block
//   then      the separator's bytes
//   then      n (low 3 bits of one byte), then n bytes, each the size of a read (readSizeOf), taken
//             in turn; with none, every read gets all it asks for
//   the rest  the text

#include "FuzzReport.h"
#include "MemoryStreams.h"
#include "conversion/classic/ClassicLayout.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {
namespace {

using FuzzReport::shown;

constexpr std::size_t kMaxText = 192 * 1024; // three blocks
// A layout's output can be quadratic in its text (one wide field, many short rows): larger ones
// are not converted, so that a run spends its time on inputs that can fail in other ways.
constexpr std::uint64_t kMaxOutput = 512 * 1024;
// Texts with up to this much output also go through ClassicLayout directly, in sixteen calls.
constexpr std::uint64_t kClassicLayoutChecks = 64 * 1024;

struct Case
{
    bool wholeFile = false;
    std::string separator;
    std::vector<std::size_t> readSizes;
    std::string text;
};

std::size_t readSizeOf(std::uint8_t byte)
{
    return byte < 192 ? std::size_t{byte} + 1 : std::size_t{byte - 191u} * 4096;
}

std::size_t copiesOf(unsigned bits)
{
    return bits < 26 ? 1 : std::size_t{1} << 2 * (bits - 25); // 4 to 4096: 16-byte texts fill a block
}

Case parse(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    Case input;
    const std::uint8_t flags = next();
    input.wholeFile = flags & 1;
    for (unsigned i = 0; i < ((flags >> 1) & 3u); ++i)
        input.separator += static_cast<char>(next());
    const unsigned reads = next() & 7u;
    for (unsigned i = 0; i < reads; ++i)
        input.readSizes.push_back(readSizeOf(next()));
    const std::string_view rest(reinterpret_cast<const char*>(data) + at, size - at);
    std::size_t copies = copiesOf(flags >> 3);
    if (!rest.empty())
        copies = std::max<std::size_t>(1, std::min(copies, kMaxText / rest.size()));
    input.text.reserve(rest.size() * copies);
    for (std::size_t i = 0; i < copies; ++i)
        input.text += rest;
    return input;
}

const Case* g_case = nullptr;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "\n==== broken rule: %s\n", what.c_str());
    if (g_case) {
        std::string reads;
        for (std::size_t size : g_case->readSizes)
            reads += " " + std::to_string(size);
        std::fprintf(stderr, "layout: %s, separator %s, reads:%s\ntext (%zu bytes): %s\n",
                     g_case->wholeFile ? "whole file" : "per block", shown(g_case->separator).c_str(),
                     reads.empty() ? " all at once" : reads.c_str(), g_case->text.size(),
                     shown(g_case->text, 400).c_str());
    }
    std::abort();
}

void expectSame(std::string_view got, std::string_view want, const std::string& what)
{
    if (got != want)
        fail(what + ": " + FuzzReport::difference(got, want));
}

// The rules of conversion/classic/ClassicLayout.h, the plain way.
struct Rows
{
    std::vector<std::string_view> fields; // all rows' fields, row after row
    std::vector<std::size_t> ends;        // per row: the end of its fields in fields
    std::vector<std::uint64_t> widths;    // the text's own

    std::size_t count() const { return ends.size(); }
    std::string_view field(std::size_t row, std::size_t column) const
    {
        const std::size_t begin = row == 0 ? 0 : ends[row - 1];
        return begin + column < ends[row] ? fields[begin + column] : std::string_view();
    }
    std::uint64_t outputSize(std::size_t separatorSize) const
    {
        return count() * rowLength(widths, separatorSize);
    }

    static std::uint64_t rowLength(const std::vector<std::uint64_t>& widths, std::size_t separatorSize)
    {
        std::uint64_t length = 2;
        for (std::uint64_t width : widths)
            length += width + separatorSize;
        return length;
    }

    void addRow(std::string_view line)
    {
        const std::size_t begin = fields.size();
        for (bool more = !line.empty(); more;) { // a row without any byte has no fields
            const std::size_t comma = line.find(',');
            fields.push_back(line.substr(0, comma));
            more = comma != std::string_view::npos;
            if (more) {
                line.remove_prefix(comma + 1);
                if (!line.empty() && line.front() == ' ')
                    line.remove_prefix(1); // ", " reads as ","
            }
        }
        if (widths.size() < fields.size() - begin)
            widths.resize(fields.size() - begin, 0);
        for (std::size_t column = 0; begin + column < fields.size(); ++column)
            widths[column] = std::max<std::uint64_t>(widths[column], fields[begin + column].size());
        ends.push_back(fields.size());
    }
};

Rows rowsOf(std::string_view text, bool finalText)
{
    Rows rows;
    std::size_t start = 0;
    for (std::size_t lineFeed; (lineFeed = text.find('\n', start)) != std::string_view::npos;
         start = lineFeed + 1)
        rows.addRow(text.substr(start, lineFeed - start));
    // The text after the last line feed: a row at the end of a file, elsewhere when it is not empty.
    if (!text.empty() && (finalText || start < text.size()))
        rows.addRow(text.substr(start));
    return rows;
}

void layOut(const Rows& rows,
            const std::vector<std::uint64_t>& widths,
            std::string_view separator,
            bool finalText,
            std::string& out)
{
    for (std::size_t row = 0; row < rows.count(); ++row) {
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const std::string_view field = rows.field(row, column);
            std::uint64_t pad = widths[column] - field.size();
            // The file's final row ends one pad blank short.
            if (finalText && row + 1 == rows.count() && column + 1 == widths.size() && pad > 0)
                --pad;
            out += field;
            out.append(pad, ' ');
            out += separator;
        }
        out += "\r\n";
    }
}

struct Block
{
    std::string_view text;
    bool final;
};

// The blocks that readInBlocks hands on, by the rule in conversion/io/BlockFiles.h.
std::vector<Block> blocksOf(std::string_view text)
{
    constexpr std::size_t kChunk = BlockFiles::kBlockSize;
    std::vector<Block> blocks;
    for (;;) {
        if (text.size() <= kChunk) {
            blocks.push_back({text, true});
            return blocks;
        }
        std::size_t end = text.substr(0, kChunk).rfind('\n');
        if (end == std::string_view::npos)
            end = text.find('\n', kChunk); // a line longer than a block is a block of its own
        end = end == std::string_view::npos ? text.size() : end + 1;
        blocks.push_back({text.substr(0, end), end == text.size()});
        if (end == text.size())
            return blocks;
        text.remove_prefix(end);
    }
}

struct CheckingObserver final : ConversionObserver
{
    void progress(int percent) override
    {
        if (percent < 0 || percent > 100)
            fail("progress " + std::to_string(percent) + " outside 0..100");
    }
    void pumpEvents() override {}
    void report(const Failure& failure) override { failures.push_back(failure); }
    std::vector<Failure> failures;
};

void expectNoFailure(const CheckingObserver& observer, const char* where)
{
    if (!observer.failures.empty())
        fail(std::string(where) + " reported a failure: " + observer.failures.front().description);
}

std::string convert(const Case& input, bool wholeFile, const std::vector<std::size_t>& readSizes)
{
    test::MemorySource source(input.text, true, readSizes);
    source.fileName = "fuzz input";
    test::StringSink sink;
    CheckingObserver observer;
    ConversionOptions options;
    options.separator = input.separator;
    options.wholeFile = wholeFile;
    const Status status = ConvertStream(source, sink, options, observer);
    if (!status.ok())
        fail("ConvertStream failed: " + status.message());
    expectNoFailure(observer, "ConvertStream");
    return std::move(sink.text);
}

// Keeps up to kMaxOutput bytes; more fails the conversion, and the input is checked no further.
struct BoundedSink final : ByteSink
{
    Status write(std::string_view bytes) override
    {
        if (text.size() + bytes.size() > kMaxOutput) {
            full = true;
            return Status::error("more output than the fuzz target checks");
        }
        text += bytes;
        return {};
    }
    std::string text;
    bool full = false;
};

// Where records end in the standard CSV reading, worked out a byte at a time.
std::vector<std::size_t> recordEndsOf(std::string_view text)
{
    enum class State
    {
        FieldStart,
        Unquoted,
        Quoted,
        QuoteInQuoted,
    };
    State state = State::FieldStart;
    std::vector<std::size_t> ends;
    for (std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state == State::QuoteInQuoted) {
            state = c == '"' ? State::Quoted : State::Unquoted;
            if (c == '"')
                continue;
        }
        if (state == State::FieldStart) {
            state = c == '"' ? State::Quoted : State::Unquoted;
            if (c == '"')
                continue;
        }
        if (state == State::Quoted) {
            if (c == '"')
                state = State::QuoteInQuoted;
        } else if (c == ',') {
            state = State::FieldStart;
        } else if (c == '\n') {
            state = State::FieldStart;
            ends.push_back(i + 1);
        }
    }
    return ends;
}

// The block cutter's record ends against the plain ones: the last in the whole text, and the
// first after its head, found in the input's reads.
void checkRecordEnds(const Case& input)
{
    const std::string_view text = input.text;
    const std::vector<std::size_t> want = recordEndsOf(text);
    RecordReader::CsvRecordEnds whole(',');
    const std::size_t last = whole.last(text);
    if (last != (want.empty() ? 0 : want.back()))
        fail("record ends: the last at " + std::to_string(last) + ", not " +
             std::to_string(want.empty() ? 0 : want.back()));
    const std::size_t head = std::min<std::size_t>(text.size(), 16);
    RecordReader::CsvRecordEnds pieces(',');
    static_cast<void>(pieces.last(text.substr(0, head)));
    const auto after = std::upper_bound(want.begin(), want.end(), head);
    std::size_t at = head;
    std::size_t read = 0;
    std::size_t found = std::string_view::npos;
    while (at < text.size() && found == std::string_view::npos) {
        const std::size_t size =
            input.readSizes.empty() ? text.size() - at : input.readSizes[read++ % input.readSizes.size()];
        const std::string_view piece = text.substr(at, size);
        if (const std::size_t end = pieces.next(piece); end != std::string_view::npos)
            found = at + end;
        at += piece.size();
    }
    if (found != (after == want.end() ? std::string_view::npos : *after))
        fail("record ends: the first after byte " + std::to_string(head) + " found at " +
             (found == std::string_view::npos ? std::string("none") : std::to_string(found)) + ", not " +
             (after == want.end() ? std::string("none") : std::to_string(*after)));
}

void checkCsv(const Case& input)
{
    struct Run
    {
        Status status;
        std::string output;
        bool full = false;
    };
    auto run = [&](bool seekable, const std::vector<std::size_t>& readSizes, unsigned threads,
                   bool wholeFile) {
        test::MemorySource source(input.text, seekable, readSizes);
        source.fileName = "fuzz input";
        BoundedSink sink;
        CheckingObserver observer;
        ConversionOptions options;
        options.separator = input.separator;
        options.reading = Reading::Csv;
        options.wholeFile = wholeFile;
        options.threads = threads;
        Status status = ConvertStream(source, sink, options, observer);
        expectNoFailure(observer, "ConvertStream, standard CSV");
        return Run{std::move(status), std::move(sink.text), sink.full};
    };
    const Run first = run(true, {}, 1, input.wholeFile);
    if (first.full)
        return;
    // Per block, the file is cut only between records; whole-file widths read it uncut: both take
    // it or both refuse it, for the same reason.
    const Run layout = run(true, {}, 2, !input.wholeFile);
    if (!layout.full &&
        (layout.status.ok() != first.status.ok() || layout.status.message() != first.status.message()))
        fail("standard CSV: \"" + first.status.message() + "\" in one layout, \"" + layout.status.message() +
             "\" in the other");
    for (const Run& other :
         {run(true, input.readSizes, 2, input.wholeFile), run(false, input.readSizes, 8, input.wholeFile)}) {
        if (other.full && !first.status.ok())
            continue; // a failing file's output is dropped, however far it got
        if (other.status.ok() != first.status.ok() || other.status.message() != first.status.message())
            fail("standard CSV: \"" + first.status.message() + "\" at once on one thread, \"" +
                 other.status.message() + "\" on others");
        if (first.status.ok())
            expectSame(other.output, first.output, "standard CSV on other threads, in other reads");
    }
    if (!first.status.ok() || !input.wholeFile || input.separator.find_first_of("\r\n") != std::string::npos)
        return;
    // CR and LF inside fields are written as blanks: CR LF ends rows and nothing else.
    std::size_t rowLength = std::string::npos;
    for (std::size_t at = 0; at < first.output.size();) {
        const std::size_t end = first.output.find("\r\n", at);
        if (end == std::string::npos)
            fail("standard CSV: output not ending in CR LF");
        if (rowLength != std::string::npos && end - at != rowLength)
            fail("standard CSV, whole file: rows of " + std::to_string(rowLength) + " and " +
                 std::to_string(end - at) + " bytes");
        rowLength = end - at;
        at = end + 2;
    }
}

// The rules a reader of the output can check without laying the text out: CR LF row ends, the
// number of rows, and in whole-file layout the rows' lengths.
void checkRows(const Case& input, std::string_view out, const Rows* file)
{
    if (input.separator.find('\n') != std::string::npos)
        return; // rows cannot be told from separators
    const std::size_t wantRows =
        input.text.empty()
            ? 0
            : static_cast<std::size_t>(std::count(input.text.begin(), input.text.end(), '\n')) + 1;
    std::size_t rows = 0;
    std::size_t start = 0;
    const std::uint64_t full = file ? Rows::rowLength(file->widths, input.separator.size()) : 0;
    for (std::size_t lineFeed; (lineFeed = out.find('\n', start)) != std::string_view::npos;
         start = lineFeed + 1, ++rows) {
        if (lineFeed == start || out[lineFeed - 1] != '\r')
            fail("row " + std::to_string(rows) + " does not end in CR LF");
        if (!file)
            continue;
        std::uint64_t want = full;
        if (rows + 1 == wantRows && !file->widths.empty()) {
            // The final row: one shorter when its last cell has padding.
            const std::size_t last = file->widths.size() - 1;
            const std::uint64_t length = file->field(file->count() - 1, last).size();
            want -= file->widths[last] > length ? 1 : 0;
        }
        if (lineFeed + 1 - start != want)
            fail("row " + std::to_string(rows) + " is " + std::to_string(lineFeed + 1 - start) +
                 " bytes long, not " + std::to_string(want) + " as the file's widths make it");
    }
    if (start != out.size())
        fail("the output does not end in CR LF");
    if (rows != wantRows)
        fail(std::to_string(rows) + " rows for " + std::to_string(wantRows) + " wanted");
}

std::vector<std::string_view> piecesOf(std::string_view text, const std::vector<std::size_t>& sizes)
{
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; !text.empty(); ++i) {
        const std::size_t size = sizes.empty() ? text.size() : std::min(text.size(), sizes[i % sizes.size()]);
        pieces.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return pieces;
}

std::string blockLayout(const Case& input, bool finalText, const std::vector<std::uint64_t>* widths)
{
    std::string result;
    OutputBuffer out(result);
    CheckingObserver observer;
    ClassicLayout::layOutBlock(input.text, input.separator, finalText, observer, out, widths);
    expectNoFailure(observer, "layOutBlock");
    return result;
}

std::string
streamedLayout(const Case& input, bool finalText, const std::vector<std::uint64_t>* widths, bool& mismatched)
{
    const std::vector<std::string_view> pieces = piecesOf(input.text, input.readSizes);
    ClassicLayout::ColumnMeasure measure;
    for (std::string_view piece : pieces)
        measure.feed(piece);
    measure.finish();
    std::string result;
    OutputBuffer out(result);
    CheckingObserver observer;
    ClassicLayout::RowWriter writer(input.separator, out, observer);
    writer.begin(widths ? widths : &measure.widths(), measure.lineFeeds(), measure.bytes(), finalText);
    for (std::string_view piece : pieces)
        writer.feed(piece);
    writer.finish();
    mismatched = writer.mismatched();
    expectNoFailure(observer, "RowWriter");
    return result;
}

void checkClassicLayout(const Case& input)
{
    for (bool finalText : {true, false}) {
        const std::string kind = finalText ? " (final block)" : " (block that is not final)";
        const Rows rows = rowsOf(input.text, finalText);

        ClassicLayout::ColumnMeasure measure;
        for (std::string_view piece : piecesOf(input.text, input.readSizes))
            measure.feed(piece);
        measure.finish();
        std::vector<std::uint64_t> measured;
        ClassicLayout::measureColumns(input.text, finalText, measured);
        if (measure.widths() != rows.widths || measured != rows.widths)
            fail("measured widths differ from the text's" + kind);

        // The text's own widths, then the wider widths of a file that holds it.
        std::vector<std::uint64_t> wider = rows.widths;
        for (std::size_t column = 0; column < wider.size(); column += 2)
            wider[column] += 1 + column % 3;
        wider.push_back(input.text.size() % 3);
        const std::vector<std::uint64_t>* const choices[] = {nullptr, &wider};
        for (const std::vector<std::uint64_t>* widths : choices) {
            const std::string which = (widths ? " with a file's wider widths" : "") + kind;
            std::string want;
            layOut(rows, widths ? *widths : rows.widths, input.separator, finalText, want);
            expectSame(blockLayout(input, finalText, widths), want, "block layout" + which);
            bool mismatched = false;
            expectSame(streamedLayout(input, finalText, widths, mismatched), want, "streamed layout" + which);
            if (mismatched)
                fail("RowWriter found a mismatch in widths that hold the text" + which);
        }

        // Widths the text does not fit: one column narrower, or one column fewer.
        if (rows.widths.empty())
            continue;
        std::vector<std::uint64_t> narrow = rows.widths;
        const auto widest = std::max_element(narrow.begin(), narrow.end());
        if (*widest > 0)
            --*widest;
        else
            narrow.pop_back();
        std::string result = "kept";
        OutputBuffer out(result);
        CheckingObserver observer;
        ClassicLayout::layOutBlock(input.text, input.separator, finalText, observer, out, &narrow);
        if (observer.failures.size() != 1 || observer.failures[0].label != ClassicLayout::kJoinLabel ||
            observer.failures[0].description != ClassicLayout::kInputChanged)
            fail("narrow widths not reported as a changed input" + kind);
        if (result != "kept")
            fail("narrow widths wrote output" + kind);
        bool mismatched = false;
        streamedLayout(input, finalText, &narrow, mismatched);
        if (!mismatched)
            fail("RowWriter missed narrow widths" + kind);
    }
}

} // namespace
} // namespace padwright

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace padwright;
    const Case input = parse(data, size);
    g_case = &input;
    const std::size_t separatorSize = input.separator.size();
    const bool oneBlock = input.text.size() <= BlockFiles::kBlockSize;

    // The output by the rules: the whole text laid out with its own widths, or each block with its
    // own. Too large an output is not worth the time: such an input is kept out of the corpus.
    const std::vector<Block> texts =
        input.wholeFile || oneBlock ? std::vector<Block>{{input.text, true}} : blocksOf(input.text);
    std::vector<Rows> blocks;
    std::uint64_t wantSize = 0;
    for (const Block& block : texts) {
        blocks.push_back(rowsOf(block.text, block.final));
        wantSize += blocks.back().outputSize(separatorSize);
    }
    if (wantSize > kMaxOutput)
        return -1;
    std::string want;
    want.reserve(static_cast<std::size_t>(wantSize));
    for (std::size_t i = 0; i < texts.size(); ++i)
        layOut(blocks[i], blocks[i].widths, input.separator, texts[i].final, want);

    if (oneBlock && wantSize <= kClassicLayoutChecks)
        checkClassicLayout(input);

    const std::string got = convert(input, input.wholeFile, input.readSizes);
    checkRows(input, got, input.wholeFile ? &blocks.front() : nullptr);
    expectSame(got, want, input.wholeFile ? "whole-file layout" : "per-block layout");
    if (!input.readSizes.empty())
        expectSame(convert(input, input.wholeFile, {}), got, "output read at once and in pieces");
    if (oneBlock)
        expectSame(convert(input, !input.wholeFile, {}), got, "per block and whole file, one block");
    checkRecordEnds(input);
    checkCsv(input);
    g_case = nullptr;
    return 0;
}
