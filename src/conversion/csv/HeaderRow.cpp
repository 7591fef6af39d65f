#include "conversion/csv/HeaderRow.h"

#include "conversion/core/PieceSize.h"
#include "conversion/csv/RecordReader.h"

#include <algorithm>
#include <cstring>

namespace padwright {
namespace {

// Takes the cells of the first record the parser gives.
struct NameTaker
{
    std::vector<std::string>& names;
    std::string cell;
    bool ended = false;

    void text(std::string_view run) { cell.append(run); }
    void endField()
    {
        names.push_back(std::move(cell));
        cell.clear();
    }
    void endRecord(bool lastField, bool)
    {
        if (lastField)
            endField();
        ended = true;
    }
};

} // namespace

Status AfterHeader::readHeader(const ReadingPlan& plan)
{
    // The names are matched as they are: never transliterated.
    ReadingPlan reading = plan;
    reading.transliteration = nullptr;
    // A byte-order mark stands on the first line: when that is skipped, the mark is too.
    RecordReader::RecordParser parser(reading, 1 + plan.skipLines, plan.skipLines == 0);
    NameTaker taker{m_names, {}};
    taker.ended = !plan.header;
    std::uint64_t linesLeft = plan.skipLines;
    std::uint64_t skippedBytes = 0; // of the skipped lines, which are held nowhere
    std::string piece(kPieceSize, '\0');
    for (;;) {
        std::size_t got = 0;
        if (Status status = m_input.read(piece.data(), piece.size(), got); !status.ok())
            return status;
        if (got == 0) { // the whole input is the header
            if (linesLeft > 0 || taker.ended)
                break; // an input of fewer lines than are skipped
            if (!parser.finish(true, taker))
                return RecordReader::unterminatedField(name(), parser);
            break;
        }
        // A record ends only at a line feed: the text is fed up to each one in turn.
        std::string_view text(piece.data(), got);
        skippedBytes += RecordReader::SkipLines(text, linesLeft);
        while (linesLeft == 0 && !text.empty() && !taker.ended) {
            const std::size_t lineFeed = text.find('\n');
            const std::size_t part = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
            parser.feed(text.substr(0, part), taker);
            m_headerBytes += part;
            text.remove_prefix(part);
        }
        if (linesLeft == 0 && taker.ended) {
            m_ahead.assign(text);
            break;
        }
        if (m_headerBytes > kMaxHeaderBytes) {
            Fault fault{Fault::Kind::HeaderTooLong};
            fault.what = "its header row is longer than " + std::to_string(kMaxHeaderBytes >> 20) + " MiB";
            return Status::dataFault("'" + name() + "' is not converted: " + fault.what, fault);
        }
    }
    // The classic reading keeps a row's CR of CR LF in its last field: it is no part of a name.
    if (plan.reading == Reading::Classic && !m_names.empty() && m_names.back().ends_with('\r'))
        m_names.back().pop_back();
    m_firstLine = parser.line();
    m_headerBytes += skippedBytes;
    return {};
}

Status AfterHeader::read(char* buffer, std::size_t size, std::size_t& got)
{
    if (m_aheadAt < m_ahead.size()) {
        got = std::min(size, m_ahead.size() - m_aheadAt);
        std::memcpy(buffer, m_ahead.data() + m_aheadAt, got);
        m_aheadAt += got;
        return {};
    }
    return m_input.read(buffer, size, got);
}

Status AfterHeader::rewind()
{
    if (Status status = m_input.rewind(); !status.ok())
        return status;
    m_ahead.clear();
    m_aheadAt = 0;
    // Read past the header again.
    std::string skipped(static_cast<std::size_t>(std::min<std::uint64_t>(m_headerBytes, kPieceSize)), '\0');
    for (std::uint64_t left = m_headerBytes; left > 0;) {
        std::size_t got = 0;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, skipped.size()));
        if (Status status = m_input.read(skipped.data(), want, got); !status.ok())
            return status;
        if (got == 0)
            return ChangedWhileConverting(name());
        left -= got;
    }
    return {};
}

Status RecordSource::open(BlockFiles::ByteSource& input, const ConversionPlan& plan, const Encoding* encodeTo)
{
    records = &input;
    // An input encoding given, UTF-8 too, is checked as it is read.
    if (const Encoding* encoding = plan.inputEncoding.get()) {
        decoded.emplace(input, *encoding);
        records = &*decoded;
    }
    // The lines skipped and the header row are read in UTF-8, before any code page: the names are
    // matched as they are, and neither is written, so a character the code page cannot hold is no
    // fault of theirs.
    if (plan.header || plan.skipLines > 0) {
        afterHeader.emplace(*records);
        if (Status status = afterHeader->readHeader(plan); !status.ok())
            return status;
        records = &*afterHeader;
        start.line = afterHeader->firstLine();
        start.fileStart = false;
        if (plan.header) {
            names = afterHeader->names();
            start.names = &names;
        }
    }
    if (encodeTo) {
        encoded.emplace(*records, *encodeTo, plan.unmappable == Unmappable::Replace,
                        plan.markAndCrLfEnd && start.fileStart);
        records = &*encoded;
        start.fileStart = false; // a byte-order mark is dropped already
    }
    return {};
}

} // namespace padwright
