// Records are found in pieces of the input read one after the other: at line feeds, or every
// layout's length. Each is read where it lies in the piece and written out as a CSV row at once,
// so nothing is copied but the part of a record that a piece cuts. A record longer than the
// layout keeps only what the layout reads of it (and a few bytes for a character that runs over
// its end); the rest is dropped as it is read, so that a line that never ends takes no memory.

#include "conversion/back/RecordConverter.h"

#include "conversion/back/CsvRows.h"
#include "conversion/back/FieldReading.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/CsvWriting.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace padwright::FixedRecords {
namespace {

// Bytes that are no text of encoding: "a byte sequence that <encoding> <fault>".
Fault invalidBytes(const Encoding& encoding, std::string_view fault)
{
    Fault result{Fault::Kind::InvalidBytes};
    result.encoding = encoding.name();
    result.what = "a byte sequence that " + result.encoding + " " + std::string(fault);
    return result;
}

// The bytes read, with sixteen readable bytes before and after them, for loads of sixteen bytes
// at a time near a record's ends.
class RecordBuffer
{
public:
    static constexpr std::size_t kSlack = 16;

    char* data() { return m_storage.data() + kSlack; }
    const char* data() const { return m_storage.data() + kSlack; }
    std::size_t size() const { return m_storage.size() - 2 * kSlack; }
    // Makes room for size bytes, keeping those held.
    void reserve(std::size_t size)
    {
        if (m_storage.size() < size + 2 * kSlack)
            m_storage.resize(size + 2 * kSlack);
    }

private:
    std::string m_storage = std::string(2 * kSlack, '\0');
};

// Reads the records of an input and writes their rows.
class Converter
{
public:
    Converter(BlockFiles::ByteSource& input,
              const Options& options,
              ByteSink& sink,
              ConversionObserver& observer)
        : m_input(input)
        , m_options(options)
        , m_streamDecoder(streamDecoder(options))
        , m_layout(options.layout, options.widthUnit, m_streamDecoder ? nullptr : options.encoding)
        , m_rows(options, sink)
        , m_sink(sink)
        , m_observer(observer)
    {
        m_fields.values.resize(options.layout.size());
        m_fields.texts.resize(options.layout.size());
        const std::uint64_t length = m_layout.length();
        // What a record is held to, in bytes: its part that the layout reads, and a character
        // that runs over the layout's end. Zero-width characters have no bound: display columns
        // allow a piece's worth of them.
        if (options.widthUnit == WidthUnit::Bytes)
            m_keep = length + 4;
        else
            m_keep = length * 4 + 4 + (options.widthUnit == WidthUnit::Display ? kPieceSize : 0);
    }

    Status run()
    {
        if (m_options.header) {
            std::vector<std::string_view> names;
            for (const LayoutField& field : m_options.layout) {
                if (field.type != FieldType::Constant)
                    names.push_back(field.column);
            }
            m_rows.row(names, false);
        }
        RecordBuffer buffer;
        std::size_t held = 0; // the record under way, at the buffer's start
        for (;;) {
            std::size_t got = 0;
            bool final = false;
            if (Status status = readPiece(buffer, held, got, final); !status.ok())
                return status;
            m_rows.setReadable(buffer.data(), buffer.data() + buffer.size());
            Status status = m_options.rowEnd == RowEnd::None ? fixedLengthRecords(buffer, held, got, final)
                                                             : lineRecords(buffer, held, got, final);
            if (!status.ok())
                return status;
            if (!m_rows.status().ok())
                return m_rows.status();
            if (final)
                break;
            m_observer.pumpEvents();
            if (Status accepting = m_sink.accepting(); !accepting.ok())
                return accepting;
        }
        if (Status status = m_input.checkUnchanged(m_consumed); !status.ok())
            return status;
        return m_rows.flush();
    }

private:
    // Records of the layout's length in characters or display columns cannot be found in another
    // encoding's bytes: such a file is decoded as it is read.
    static std::unique_ptr<Encoding::Decoder> streamDecoder(const Options& options)
    {
        if (!options.encoding || options.encoding->isUtf8() || options.rowEnd != RowEnd::None ||
            options.widthUnit == WidthUnit::Bytes)
            return nullptr;
        return options.encoding->decoder();
    }

    // Reads the next piece into buffer after the held bytes (decoded, with a stream decoder): got
    // bytes, or final at the input's end.
    Status readPiece(RecordBuffer& buffer, std::size_t held, std::size_t& got, bool& final)
    {
        if (!m_streamDecoder) {
            buffer.reserve(held + kPieceSize);
            if (Status status = m_input.read(buffer.data() + held, kPieceSize, got); !status.ok())
                return status;
            m_consumed += got;
            m_observer.bytesDone(got);
            final = got == 0;
            return {};
        }
        m_raw.resize(kPieceSize);
        std::size_t raw = 0;
        if (Status status = m_input.read(m_raw.data(), kPieceSize, raw); !status.ok())
            return status;
        m_consumed += raw;
        m_observer.bytesDone(raw);
        m_decoded.clear();
        const bool decoded = raw > 0 ? m_streamDecoder->decode({m_raw.data(), raw}, m_decoded)
                                     : m_streamDecoder->finish(m_decoded);
        if (!decoded) {
            // The records are found in the decoded text: the fault has no line.
            const Fault fault =
                invalidBytes(*m_options.encoding, raw > 0 ? "does not allow" : "leaves cut short");
            const std::string place = raw > 0 ? " at byte " + std::to_string(m_streamDecoder->invalidAt() + 1)
                                              : " at the file's end";
            return Status::dataFault(
                "'" + m_input.name() + "': " + fault.what + place + ": nothing is written for it", fault);
        }
        final = raw == 0;
        got = m_decoded.size();
        buffer.reserve(held + m_decoded.size());
        std::memcpy(buffer.data() + held, m_decoded.data(), m_decoded.size());
        return {};
    }

    // Where the buffer's records begin, once the byte-order mark that may open the file is known.
    // False while too few bytes have come to tell.
    bool skipMark(const RecordBuffer& buffer, std::size_t end, bool final, std::size_t& start)
    {
        if (!m_fileStart)
            return true;
        if (end < 3 && !final)
            return false;
        m_fileStart = false;
        if (!m_layout.encoding() && end >= 3 && std::memcmp(buffer.data(), kByteOrderMark.data(), 3) == 0)
            start = 3;
        return true;
    }

    // Records ended by line feeds, in the held bytes and got more after them.
    Status lineRecords(RecordBuffer& buffer, std::size_t& held, std::size_t got, bool final)
    {
        const std::size_t end = held + got;
        std::size_t start = 0;
        std::size_t scan = held; // the held bytes hold no line feed
        if (m_fileStart) {
            if (!skipMark(buffer, end, final, start)) {
                held = end;
                return {};
            }
            scan = start;
        }
        const char* const data = buffer.data();
        if (m_dropping) {
            // The held bytes are all that is kept of a long record: the rest, up to its end, goes.
            const void* feed = std::memchr(data + scan, '\n', end - scan);
            if (!feed && !final)
                return {};
            if (Status status = record({data, held}, true); !status.ok())
                return status;
            m_dropping = false;
            start = scan = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : end;
        }
        while (const void* found = std::memchr(data + scan, '\n', end - scan)) {
            const auto feed = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            std::size_t recordEnd = feed;
            if (recordEnd > start && data[recordEnd - 1] == '\r')
                --recordEnd;
            if (Status status = record({data + start, recordEnd - start}); !status.ok())
                return status;
            start = scan = feed + 1;
        }
        const std::size_t rest = end - start;
        if (final) {
            held = 0;
            return rest > 0 ? record({data + start, rest}) : Status();
        }
        held = rest;
        if (rest > m_keep) {
            if (Status status = checkKept({data + start, static_cast<std::size_t>(m_keep)}); !status.ok())
                return status;
            m_dropping = true;
            held = static_cast<std::size_t>(m_keep);
        }
        std::memmove(buffer.data(), data + start, held);
        return {};
    }

    // Records of the layout's length, with nothing between them.
    Status fixedLengthRecords(RecordBuffer& buffer, std::size_t& held, std::size_t got, bool final)
    {
        const std::size_t end = held + got;
        std::size_t start = 0;
        if (!skipMark(buffer, end, final, start)) {
            held = end;
            return {};
        }
        const char* const data = buffer.data();
        const std::uint64_t length = m_layout.length();
        while (start < end) {
            const std::string_view rest(data + start, end - start);
            std::size_t bytes = 0;
            if (m_options.widthUnit == WidthUnit::Bytes) {
                if (rest.size() < length && !final)
                    break;
                bytes = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), length));
            } else {
                // The record is the span of the layout's length. A character that the piece cuts
                // waits for the next piece, and so does a span that reaches the piece's end.
                const std::string_view whole =
                    final ? rest : rest.substr(0, rest.size() - TextWidth::IncompleteTail(rest));
                std::uint64_t width = 0;
                bool reachesEnd = false;
                bytes = SpanOf(whole, m_options.widthUnit, length, width, reachesEnd);
                if (reachesEnd && !final) {
                    if (rest.size() > m_keep)
                        return tooManyBytes();
                    break;
                }
            }
            if (Status status = record(rest.substr(0, bytes)); !status.ok())
                return status;
            start += bytes;
        }
        held = end - start;
        std::memmove(buffer.data(), data + start, held);
        return {};
    }

    // A long record cut to its kept part must still hold all that the layout reads of it, and
    // more. Only zero-width characters can make display columns need more than the part kept.
    Status checkKept(std::string_view kept)
    {
        if (m_options.widthUnit != WidthUnit::Display)
            return {};
        if (m_layout.encoding()) {
            std::size_t invalidAt = 0;
            if (!Decode(*m_layout.encoding(), kept, m_fields.decoded, invalidAt, true))
                return {}; // the record fails when it is read
            kept = m_fields.decoded;
        }
        kept.remove_suffix(TextWidth::IncompleteTail(kept));
        std::uint64_t width = 0;
        bool reachesEnd = false;
        SpanOf(kept, WidthUnit::Display, m_layout.length(), width, reachesEnd);
        return reachesEnd ? tooManyBytes() : Status();
    }

    Status tooManyBytes() const
    {
        Fault fault{Fault::Kind::LongRecord};
        fault.line = m_line + 1;
        fault.given = m_keep;
        fault.unit = "bytes";
        const std::string within = " more than " + std::to_string(m_keep) + " bytes within the layout's " +
                                   std::to_string(m_layout.length()) + " " +
                                   TextWidth::UnitName(m_options.widthUnit);
        fault.what = "the record holds" + within;
        return Status::dataFault("'" + m_input.name() + "': the record on line " +
                                     std::to_string(fault.line) + " holds" + within +
                                     ": nothing is written for it",
                                 fault);
    }

    Status shortRecord() const
    {
        Fault fault{Fault::Kind::ShortRecord};
        fault.line = m_line;
        fault.needed = m_layout.length();
        fault.given = m_fields.width;
        fault.unit = TextWidth::UnitName(m_options.widthUnit);
        const std::string length = " " + std::to_string(fault.given) + " " + fault.unit +
                                   " long, shorter than the layout's " + std::to_string(fault.needed) + " " +
                                   fault.unit;
        fault.what = "the record is" + length;
        return Status::dataFault("'" + m_input.name() + "': the record on line " + std::to_string(m_line) +
                                     " is" + length + ": nothing is written for it",
                                 fault);
    }

    // One record's row. cut: the record is only the part kept of a longer one.
    Status record(std::string_view bytes, bool cut = false)
    {
        ++m_line;
        if (!ReadRecordFields<true>(bytes, m_layout, m_fields, cut)) [[unlikely]] {
            Fault fault = invalidBytes(*m_options.encoding, "does not allow");
            fault.line = m_line;
            fault.column = m_fields.invalidAt + 1; // in the record's bytes
            return Status::dataFault("'" + m_input.name() + "': " + fault.what + " on line " +
                                         std::to_string(m_line) + ", byte " + std::to_string(fault.column) +
                                         ": nothing is written for it",
                                     fault);
        }
        if (m_fields.width < m_layout.length() && m_options.shortRecords == ShortRecords::Error) [[unlikely]]
            return shortRecord();
        // Values of an encoding's text may hold what its bytes did not; a record's own cannot. In
        // bytes, they lie within the part of the record kept.
        const std::string_view read =
            m_options.widthUnit == WidthUnit::Bytes
                ? bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_keep)))
                : bytes;
        if (m_layout.typed()) [[unlikely]]
            return typedRecord();
        const bool plain = !m_layout.encoding() && !CsvWriting::NeedsQuotes(read, m_options.delimiter);
        m_rows.row(m_fields.values, plain);
        return {};
    }

    // A record's row, its typed fields read through their types and its constants left out.
    Status typedRecord()
    {
        std::size_t index = 0;
        std::string what;
        if (!ReadTypedFields(m_layout, m_fields, index, what)) {
            Fault fault{Fault::Kind::BadValue};
            fault.line = m_line;
            fault.layoutField = m_options.layout[index].column;
            fault.what = what + (fault.layoutField.empty() ? "" : " (field '" + fault.layoutField + "')");
            return Status::dataFault("'" + m_input.name() + "': " + fault.what + " on line " +
                                         std::to_string(m_line) + ": nothing is written for it",
                                     fault);
        }
        if (m_layout.constants()) {
            m_values.clear();
            for (std::size_t field = 0; field < m_options.layout.size(); ++field) {
                if (m_options.layout[field].type != FieldType::Constant)
                    m_values.push_back(m_fields.values[field]);
            }
            m_rows.row(m_values, false);
        } else {
            m_rows.row(m_fields.values, false);
        }
        return {};
    }

    BlockFiles::ByteSource& m_input;
    const Options& m_options;
    std::unique_ptr<Encoding::Decoder> m_streamDecoder;
    RecordLayout m_layout;
    CsvRows m_rows;
    ByteSink& m_sink;
    ConversionObserver& m_observer;
    RecordFields m_fields;
    std::vector<std::string_view> m_values; // a row without the constants
    std::string m_raw;                      // with a stream decoder: the piece read
    std::string m_decoded;                  // and its characters
    std::uint64_t m_keep = 0;
    std::uint64_t m_line = 0; // records read
    std::uint64_t m_consumed = 0;
    bool m_fileStart = true;
    bool m_dropping = false; // the held bytes are all that is kept of a record longer than them
};

} // namespace

Status ConvertRecords(BlockFiles::ByteSource& input,
                      ByteSink& sink,
                      const Options& options,
                      ConversionObserver& observer)
{
    return Converter(input, options, sink, observer).run();
}

} // namespace padwright::FixedRecords
