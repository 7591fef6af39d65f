#include "conversion/FileConversion.h"

#include <vector>

namespace padwright {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Feeds [offset, offset + length) of file to consume in pieces.
template <class Consume>
Status readRange(RFTSFSO::InputFile& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 std::vector<char>& piece,
                 Consume&& consume)
{
    while (length > 0) {
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
        if (Status status = file.readAt(offset, piece.data(), want, got); !status.ok())
            return status;
        if (got == 0)
            return Status::error("cannot read '" + file.name() +
                                 "': the file became shorter while converting");
        consume(std::string_view(piece.data(), got));
        offset += got;
        length -= got;
    }
    return {};
}

// Reads the last byte of [offset, offset + length) of file.
Status endsInLineFeed(RFTSFSO::InputFile& file, std::uint64_t offset, std::uint64_t length, bool& lineFeed)
{
    char last = 0;
    std::size_t got = 0;
    if (Status status = file.readAt(offset + length - 1, &last, 1, got); !status.ok())
        return status;
    lineFeed = got == 1 && last == '\n';
    return {};
}

// Writes the rows of [offset, offset + length) of file, read in pieces (see Fixed::RowWriter).
Status writeRows(RFTSFSO::InputFile& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 const std::vector<std::uint64_t>* widths,
                 std::uint64_t lineFeeds,
                 bool final,
                 std::string_view separator,
                 OutputBuffer& out,
                 ConversionObserver& observer)
{
    std::vector<char> piece(kPieceSize);
    Fixed::RowWriter writer(separator, out, observer);
    writer.begin(widths, lineFeeds, length, final);
    if (Status status = readRange(file, offset, length, piece,
                                  [&](std::string_view text) {
                                      writer.feed(text);
                                      observer.pumpEvents();
                                  });
        !status.ok())
        return status;
    writer.finish();
    return out.status();
}

class BlockConverter final : public RFTSFSO::BlockVisitor
{
public:
    BlockConverter(const ConversionOptions& options, OutputBuffer& out, ConversionObserver& observer)
        : m_options(options)
        , m_out(out)
        , m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        Fixed::CSVStringToFixedLengthString3(text, m_options.separator, final, m_observer, m_out);
        m_observer.bytesDone(text.size());
        m_observer.pumpEvents();
        return m_out.status();
    }

    Status
    longBlock(RFTSFSO::InputFile& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        // One line: each field is its own column's width, so nothing is padded and no widths are
        // held. When the file ends in this line's line feed, a blank row follows.
        if (Status status =
                writeRows(file, offset, length, nullptr, 0, final, m_options.separator, m_out, m_observer);
            !status.ok())
            return status;
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        if (final && lineFeed) {
            std::vector<char> piece(kPieceSize);
            Fixed::BlankRowWriter blank(m_options.separator, m_out);
            if (Status status = readRange(file, offset, length - 1, piece,
                                          [&](std::string_view text) { blank.feed(text); });
                !status.ok())
                return status;
            blank.finish();
        }
        m_observer.bytesDone(length);
        return m_out.status();
    }

private:
    const ConversionOptions& m_options;
    OutputBuffer& m_out;
    ConversionObserver& m_observer;
};

// Whole-file layout, first pass: the widths of every column over the whole file.
class WidthsCollector final : public RFTSFSO::BlockVisitor
{
public:
    explicit WidthsCollector(ConversionObserver& observer)
        : m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        Fixed::MeasureColumns(text, final, widths);
        m_observer.pumpEvents();
        return {};
    }

    Status longBlock(RFTSFSO::InputFile& file, std::uint64_t offset, std::uint64_t length, bool) override
    {
        std::vector<char> piece(kPieceSize);
        Fixed::ColumnMeasure measure;
        if (Status status =
                readRange(file, offset, length, piece, [&](std::string_view text) { measure.feed(text); });
            !status.ok())
            return status;
        measure.finish();
        if (widths.size() < measure.widths().size())
            widths.resize(measure.widths().size(), 0);
        for (std::size_t column = 0; column < measure.widths().size(); ++column)
            widths[column] = std::max(widths[column], measure.widths()[column]);
        return {};
    }

    std::vector<std::uint64_t> widths;

private:
    ConversionObserver& m_observer;
};

// Whole-file layout, second pass: every block written with the whole file's widths.
class WholeFileWriter final : public RFTSFSO::BlockVisitor
{
public:
    WholeFileWriter(const std::vector<std::uint64_t>& widths,
                    const ConversionOptions& options,
                    OutputBuffer& out,
                    ConversionObserver& observer)
        : m_widths(widths)
        , m_options(options)
        , m_out(out)
        , m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        Fixed::CSVStringToFixedLengthString3(text, m_options.separator, final, m_observer, m_out, &m_widths);
        m_observer.bytesDone(text.size());
        m_observer.pumpEvents();
        return m_out.status();
    }

    Status
    longBlock(RFTSFSO::InputFile& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        if (Status status = writeRows(file, offset, length, &m_widths, lineFeed ? 1 : 0, final,
                                      m_options.separator, m_out, m_observer);
            !status.ok())
            return status;
        m_observer.bytesDone(length);
        return m_out.status();
    }

private:
    const std::vector<std::uint64_t>& m_widths;
    const ConversionOptions& m_options;
    OutputBuffer& m_out;
    ConversionObserver& m_observer;
};

Status convertWholeFile(RFTSFSO::InputFile& input,
                        OutputBuffer& out,
                        const ConversionOptions& options,
                        ConversionObserver& observer)
{
    WidthsCollector collector(observer);
    if (Status status = RFTSFSO::ReadFileChunks(input, collector); !status.ok())
        return status;
    if (Status status = input.rewind(); !status.ok())
        return status;
    WholeFileWriter writer(collector.widths, options, out, observer);
    return RFTSFSO::ReadFileChunks(input, writer);
}

} // namespace

std::string OutputFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".txt";
}

Status ConvertStream(RFTSFSO::InputFile& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer)
{
    std::string text;
    OutputBuffer out(text, &sink);
    Status status;
    if (options.wholeFile) {
        status = convertWholeFile(input, out, options, observer);
    } else {
        BlockConverter converter(options, out, observer);
        status = RFTSFSO::ReadFileChunks(input, converter);
    }
    if (!status.ok())
        return status;
    return out.flush();
}

Status ConvertFile(const std::filesystem::path& input,
                   const std::filesystem::path& output,
                   const ConversionOptions& options,
                   ConversionObserver& observer)
{
    RFTSFSO::InputFile file;
    if (Status status = file.open(input); !status.ok())
        return status;
    RFTSFSO::OutputFile target;
    if (Status status = target.create(output); !status.ok())
        return status;
    if (Status status = ConvertStream(file, target, options, observer); !status.ok())
        return status;
    return target.commit();
}

} // namespace padwright
