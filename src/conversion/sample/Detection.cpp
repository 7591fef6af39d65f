#include "conversion/sample/Detection.h"

#include "conversion/sample/DetectionValues.h"
#include "conversion/sample/SkippedLines.h"
#include "conversion/text/Encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Each candidate delimiter reads the sample into records, once without quotes and, when the
// sample holds a ", once with them. A reading scores its consistency times its values' share:
//
//   consistency = (1 / P) * sum over the P numbers of fields L met, of R_L * max(0.001, L - 1) / L
//
// where R_L records have L fields: many records of one number of fields score high, one column
// almost nothing, and every further number of fields divides the score. The share is that of the
// fields that look like a value: empty, a number (decimal point or comma, signs, exponents,
// percent), a date or a time, quoted text, or plain text (letters, digits, blanks and punctuation
// that no candidate is, or one followed by a blank, as in prose). A wrong delimiter leaves the
// right one inside its fields, which then look like no value: that tells a semicolon file with
// decimal commas from a comma file, and a tab file with commas in its text from a comma file.
// The best reading wins; when its most common number of fields is 1, or covers less than half of
// the records (and the three most common cover less than three quarters: see Reading::splits),
// nothing splits the file and it is read as comma.
//
// The header is then judged on the winner's first records, column by column: a name over numbers
// or dates, or a name unlike the shape of every text under it, speaks for a header; a number or
// date over the same, or a name met again under it, against. One name at least must read as text.
// Empty names (the unnamed column of row numbers that data frames write), names met twice and
// numbers among the names (years) are common in real headers: they decide nothing by themselves.

namespace padwright::Detection {
namespace {

using DetectionValues::Kind;
using DetectionValues::kindOf;
using DetectionValues::shapeOf;
using DetectionValues::trimmed;

// One field as a reading gives it.
struct Field
{
    std::string_view text;  // without the quotes of a quoted field, "" still doubled
    bool quoted = false;    // read within quotes, and closed right before a delimiter or record end
    bool malformed = false; // a quote opened it, but it did not close, or text followed the close
};

// Reads sample record by record with one delimiter, with or without quotes. visit(field, index)
// for each field, then endRecord(fields) for each record that is not an empty line. Stops when
// visit or endRecord returns false.
template <typename FieldVisit, typename RecordEnd>
void readRecords(
    std::string_view sample, char delimiter, bool quotes, FieldVisit&& visit, RecordEnd&& endRecord)
{
    const char* at = sample.data();
    const char* const end = at + sample.size();
    while (at < end) {
        std::size_t fields = 0;
        if (*at == '\n' || (*at == '\r' && at + 1 < end && at[1] == '\n')) { // an empty line
            at += *at == '\n' ? 1 : 2;
            continue;
        }
        for (;;) {
            Field field;
            if (quotes && at < end && *at == '"') {
                const char* open = ++at;
                for (;;) {
                    at = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
                    if (at == nullptr) {
                        at = end;
                        field.malformed = true;
                        break;
                    }
                    if (at + 1 < end && at[1] == '"') {
                        at += 2;
                        continue;
                    }
                    break;
                }
                field.text = std::string_view(open, static_cast<std::size_t>(at - open));
                if (at < end)
                    ++at; // the closing quote
                field.quoted = !field.malformed;
                if (at < end && *at != delimiter && *at != '\n' &&
                    !(*at == '\r' && at + 1 < end && at[1] == '\n')) {
                    field.quoted = false;
                    field.malformed = true;
                }
            }
            const char* start = at;
            while (at < end && *at != delimiter && *at != '\n')
                ++at;
            if (!field.quoted && !field.malformed)
                field.text = std::string_view(start, static_cast<std::size_t>(at - start));
            if (at < end && *at == '\n' && at > start && at[-1] == '\r' && !field.quoted && !field.malformed)
                field.text.remove_suffix(1);
            if (!visit(field, fields++))
                return;
            if (at < end && *at == delimiter) {
                ++at;
                if (at == end) {
                    visit(Field{}, fields++);
                    break;
                }
                continue;
            }
            if (at < end)
                ++at; // the line feed
            break;
        }
        if (!endRecord(fields))
            return;
    }
}

// How a reading splits the sample.
struct Reading
{
    char delimiter = ',';
    bool quotes = false;
    double score = 0;
    std::size_t records = 0;
    std::size_t commonFields = 0; // the most common number of fields
    std::size_t commonRecords = 0;
    std::size_t fewCountsRecords = 0; // those of the three most common numbers of fields above 1
    bool opened = false;              // a quote opened a field

    // Whether the reading splits the sample into columns: most of its records into one number of
    // fields; or, for a table that grew columns over time (its older records with fewer fields), three
    // quarters of them into at most three numbers of fields.
    bool splits() const
    {
        return score > 0 && commonFields > 1 &&
               (2 * commonRecords >= records || 4 * fewCountsRecords >= 3 * records);
    }
};

Reading scoreReading(std::string_view sample, char delimiter, bool quotes)
{
    Reading reading{delimiter, quotes};
    std::vector<std::pair<std::size_t, std::size_t>> patterns; // fields, records
    std::size_t cells = 0;
    std::size_t values = 0;
    readRecords(
        sample, delimiter, quotes,
        [&](const Field& field, std::size_t) {
            ++cells;
            if (field.quoted) {
                reading.opened = true;
                ++values;
            } else if (!field.malformed && kindOf(field.text) != Kind::Other) {
                ++values;
            }
            return true;
        },
        [&](std::size_t fields) {
            ++reading.records;
            auto found = std::find_if(patterns.begin(), patterns.end(),
                                      [&](const auto& pattern) { return pattern.first == fields; });
            if (found == patterns.end())
                patterns.emplace_back(fields, 1);
            else
                ++found->second;
            return true;
        });
    if (patterns.empty())
        return reading;
    double consistency = 0;
    for (const auto& [fields, records] : patterns) {
        consistency += static_cast<double>(records) * std::max(0.001, static_cast<double>(fields) - 1) /
                       static_cast<double>(fields);
        if (records > reading.commonRecords) {
            reading.commonRecords = records;
            reading.commonFields = fields;
        }
    }
    consistency /= static_cast<double>(patterns.size());
    std::sort(patterns.begin(), patterns.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < patterns.size() && i < 3; ++i)
        reading.fewCountsRecords += patterns[i].first > 1 ? patterns[i].second : 0;
    reading.score = consistency * static_cast<double>(values) / static_cast<double>(cells);
    return reading;
}

// The delimiters always tried, in the order that wins a tie.
constexpr std::string_view kCandidates = ",\t;|: ";
// Tried too when they occur at least once a line on average: seldom inside values, and never
// numbers' or dates' own marks.
constexpr std::string_view kOtherCandidates = "~^#!&*=@";

// The header's judgement over the first records of reading (see the paragraph at the top).
constexpr std::size_t kHeaderRecords = 200;

// Whether text is one of the ways tables write a missing value ("NA", "null", "-").
bool isMissingValue(std::string_view text)
{
    constexpr std::string_view kMissing[] = {"na",  "n/a", "#n/a", "nan", "null", "none",
                                             "nil", "-",   "--",   "?",   "."};
    text = trimmed(text);
    return std::any_of(std::begin(kMissing), std::end(kMissing), [&](std::string_view missing) {
        return text.size() == missing.size() &&
               std::equal(text.begin(), text.end(), missing.begin(),
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    });
}

// A name's kind: a missing value names nothing, and counts as an empty name.
Kind nameKindOf(std::string_view name)
{
    return isMissingValue(name) ? Kind::Empty : kindOf(name);
}

// Whether a first record can hold names: one at least reads as text, and fewer are empty than not.
bool mayBeNames(const std::vector<std::string_view>& names)
{
    std::size_t texts = 0;
    std::size_t empty = 0;
    for (std::string_view name : names) {
        const Kind kind = nameKindOf(name);
        texts += kind == Kind::Text || kind == Kind::Other ? 1 : 0;
        empty += kind == Kind::Empty ? 1 : 0;
    }
    return texts > 0 && 2 * empty < names.size();
}

// The names that are whole numbers in a run of three or more, each the one before plus one step
// (years, 1 to 10): numbers that name columns, as a record of values seldom has them.
std::vector<bool> numberedColumns(const std::vector<std::string_view>& names)
{
    using DetectionValues::wholeNumberOf;
    std::vector<bool> numbered(names.size(), false);
    for (std::size_t i = 0; i + 2 < names.size();) {
        const std::optional<std::int64_t> first = wholeNumberOf(names[i]);
        std::optional<std::int64_t> last = wholeNumberOf(names[i + 1]);
        if (!first || !last || *last <= *first) {
            ++i;
            continue;
        }
        const std::int64_t step = *last - *first;
        std::size_t end = i + 2;
        for (; end < names.size(); ++end) {
            const std::optional<std::int64_t> next = wholeNumberOf(names[end]);
            if (!next || *next - *last != step)
                break;
            last = next;
        }
        if (end - i >= 3)
            std::fill(numbered.begin() + static_cast<std::ptrdiff_t>(i),
                      numbered.begin() + static_cast<std::ptrdiff_t>(end), true);
        i = end - i >= 3 ? end : i + 1;
    }
    return numbered;
}

// A name's vote for a header, from the values under it: a name over numbers or dates, or a name
// unlike the shape of every text under it, speaks for one; a name met again under it (but see
// below), or like the texts under it, against. Numbers under a name are the surest sign; a text's shape is
// one sign among others.
double nameVote(const std::vector<std::vector<std::string_view>>& rows, std::size_t column)
{
    const std::string_view name = rows.front()[column];
    std::size_t numbers = 0;
    std::size_t texts = 0;
    std::size_t repeats = 0; // of the name itself
    const std::string nameShape = shapeOf(name);
    std::size_t shapeMet = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (column >= rows[r].size())
            continue;
        const std::string_view value = rows[r][column];
        const Kind kind = kindOf(value);
        if (kind == Kind::Empty)
            continue;
        if (kind == Kind::Number || kind == Kind::Date) {
            ++numbers;
            continue;
        }
        ++texts;
        repeats += trimmed(value) == trimmed(name) ? 1 : 0;
        shapeMet += shapeOf(value) == nameShape ? 1 : 0;
    }
    // A name met again among numbers, with no other text, is the header written again, as files
    // that join several tables have it (a missing value's "NA" is no name: see nameKindOf).
    if (repeats > 0)
        return numbers >= 4 * texts && repeats == texts ? 2 : -1;
    if (numbers > 0 && numbers >= 4 * texts)
        return 2;
    if (texts > 0 && numbers == 0 && 10 * shapeMet < texts)
        return 0.5;
    if (texts > 0 && numbers == 0 && 3 * shapeMet >= texts)
        return -0.5;
    return 0;
}

// A number's or a date's vote, in a first record that holds names too: against a header when most
// values under it are of its kind and form (whole numbers under a whole number, numbers with a
// decimal mark under one, dates under a date), as in a record of values; else none, as a column
// named "2" over decimals has it.
double numberVote(const std::vector<std::vector<std::string_view>>& rows, std::size_t column)
{
    const std::string_view name = rows.front()[column];
    const Kind nameKind = kindOf(name);
    const bool whole = DetectionValues::wholeNumberOf(name).has_value();
    std::size_t values = 0;
    std::size_t alike = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Kind kind = column < rows[r].size() ? kindOf(rows[r][column]) : Kind::Empty;
        if (kind == Kind::Empty)
            continue;
        ++values;
        if (kind == nameKind &&
            (kind != Kind::Number || DetectionValues::wholeNumberOf(rows[r][column]).has_value() == whole))
            ++alike;
    }
    return values > 0 && 2 * alike >= values ? -1 : 0;
}

bool judgeHeader(std::string_view sample, char delimiter, bool quotes)
{
    std::vector<std::vector<std::string_view>> rows;
    std::vector<std::string_view> row;
    readRecords(
        sample, delimiter, quotes,
        [&](const Field& field, std::size_t) {
            row.push_back(field.text);
            return true;
        },
        [&](std::size_t) {
            rows.push_back(std::move(row));
            row.clear();
            return rows.size() < kHeaderRecords;
        });
    if (rows.size() < 2 || !mayBeNames(rows.front()))
        return false;
    const std::vector<bool> numbered = numberedColumns(rows.front());
    double votes = 0;
    for (std::size_t column = 0; column < rows.front().size(); ++column) {
        const Kind kind = nameKindOf(rows.front()[column]);
        if (kind == Kind::Number || kind == Kind::Date)
            votes += numbered[column] ? 0 : numberVote(rows, column);
        else if (kind != Kind::Empty)
            votes += nameVote(rows, column);
    }
    return votes > 0;
}

// The sample of text (see the header's paragraph at the top).
std::string_view sampleOf(std::string_view text, bool complete)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (text.size() > kSampleSize) {
        text = text.substr(0, kSampleSize);
        complete = false;
    }
    if (complete)
        return text;
    // The delimiter is not known yet, so the reader's record ends (which open a quote only at a
    // field's start) cannot be asked: every quote toggles.
    std::size_t lastEnd = std::string_view::npos;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            inQuotes = !inQuotes;
        else if (text[i] == '\n' && !inQuotes)
            lastEnd = i;
    }
    if (lastEnd == std::string_view::npos)
        lastEnd = text.rfind('\n'); // quotes that are text, and never close
    return lastEnd == std::string_view::npos ? text : text.substr(0, lastEnd + 1);
}

// text decoded from encoding into UTF-8, as far as it decodes; complete is cleared when not all of
// it did, so that the sample then ends at a record end before.
std::string decoded(std::string_view text, const Encoding& encoding, bool& complete)
{
    std::string utf8;
    const std::unique_ptr<Encoding::Decoder> decoder = encoding.decoder();
    if (!decoder->decode(text, utf8) || (complete && !decoder->finish(utf8)))
        complete = false;
    return utf8;
}

// Whether a " opens a field in text: at a record's start or right after the delimiter, and closes
// right before a delimiter or a line end, or goes on past text. before: the character before text.
bool opensQuotedField(std::string_view text, char delimiter, char before)
{
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        const char previous = at > 0 ? text[at - 1] : before;
        if (previous != delimiter && previous != '\n')
            continue;
        std::size_t close = at + 1;
        while ((close = text.find('"', close)) != std::string_view::npos && close + 1 < text.size() &&
               text[close + 1] == '"')
            close += 2;
        if (close == std::string_view::npos || close + 1 >= text.size())
            return true;
        const char next = text[close + 1];
        if (next == delimiter || next == '\n' || next == '\r')
            return true;
        at = close; // text after the closing quote: the quote was text
    }
    return false;
}

// Reads input on past the sample (held in sample, as read), for a " that opens a field.
Status quotesFurtherOn(BlockFiles::ByteSource& input,
                       const std::string& sample,
                       char delimiter,
                       const Encoding* encoding,
                       bool& found)
{
    constexpr std::size_t kPieceSize = 1 << 20;
    found = false;
    const std::unique_ptr<Encoding::Decoder> decoder = encoding ? encoding->decoder() : nullptr;
    std::string utf8;
    if (decoder && !decoder->decode(sample, utf8))
        return {}; // the conversion tells where the input stops decoding
    char before = decoder ? (utf8.empty() ? '\n' : utf8.back()) : (sample.empty() ? '\n' : sample.back());
    std::string piece(kPieceSize, '\0');
    for (;;) {
        std::size_t got = 0;
        if (Status status = input.read(piece.data(), piece.size(), got); !status.ok())
            return status;
        if (got == 0)
            return {};
        std::string_view text(piece.data(), got);
        if (decoder) {
            utf8.clear();
            if (!decoder->decode(text, utf8))
                return {};
            text = utf8;
        }
        if (opensQuotedField(text, delimiter, before)) {
            found = true;
            return {};
        }
        if (!text.empty())
            before = text.back();
    }
}

// The delimiter, quotes and header of the records in sample.
Dialect detectRecords(std::string_view sample, std::optional<char> delimiter)
{
    std::array<std::size_t, 256> counts{};
    std::size_t lines = 1;
    for (char c : sample)
        ++counts[static_cast<unsigned char>(c)];
    lines += counts['\n'];
    const bool quotes = counts['"'] > 0;

    std::vector<Reading> readings;
    auto consider = [&](char delimiter) {
        readings.push_back(scoreReading(sample, delimiter, false));
        if (quotes)
            readings.push_back(scoreReading(sample, delimiter, true));
    };
    if (delimiter) {
        consider(*delimiter);
    } else {
        for (char candidate : kCandidates) {
            if (counts[static_cast<unsigned char>(candidate)] > 0)
                consider(candidate);
        }
        for (char candidate : kOtherCandidates) {
            if (counts[static_cast<unsigned char>(candidate)] >= lines)
                consider(candidate);
        }
    }
    const Reading* best = nullptr;
    for (const Reading& reading : readings) {
        if (!best || reading.score > best->score)
            best = &reading;
    }

    Dialect dialect;
    if (delimiter)
        dialect.delimiter = *delimiter;
    else if (best && best->splits())
        dialect.delimiter = best->delimiter;
    if (quotes) {
        // Quotes that open fields make it CSV, unless they read the file worse than no quotes do:
        // then they are text that happens to start a field.
        auto readingOf = [&](bool withQuotes) {
            auto found = std::find_if(readings.begin(), readings.end(), [&](const Reading& reading) {
                return reading.delimiter == dialect.delimiter && reading.quotes == withQuotes;
            });
            return found != readings.end() ? *found : scoreReading(sample, dialect.delimiter, withQuotes);
        };
        const Reading quoted = readingOf(true);
        dialect.quoted = quoted.opened && quoted.score >= readingOf(false).score;
    }
    dialect.header = judgeHeader(sample, dialect.delimiter, dialect.quoted);
    return dialect;
}

} // namespace

Dialect Detect(std::string_view text, bool complete, std::optional<char> delimiter, const Encoding* encoding)
{
    if (const Encoding* other = OtherThanUtf8(encoding)) {
        const std::string utf8 = decoded(text, *other, complete);
        return Detect(utf8, complete, delimiter);
    }
    const std::string_view sample = sampleOf(text, complete);
    // Comment lines at the top split like no record: the delimiter is found below them.
    std::string_view records = sample.substr(SkippedLines::CommentLinesEnd(sample));
    if (records.empty())
        records = sample;
    Dialect dialect = detectRecords(records, delimiter);
    // Title and comment lines above the data: the records are found again from the data's first
    // line, the header's.
    const SkippedLines::Leading leading = SkippedLines::Find(sample, dialect.delimiter);
    const std::string_view data = sample.substr(leading.dataStart);
    if (data.size() != records.size())
        dialect = detectRecords(data, dialect.delimiter);
    dialect.skipLines = leading.skipLines;
    dialect.comment = leading.comment;
    if (SkippedLines::EveryLineEndsWith(data, dialect.delimiter, dialect.comment)) {
        // The empty column after the trailing delimiter is no column: it takes no part in the header.
        dialect.trailingDelimiter = true;
        const std::string records = SkippedLines::WithoutTrailingDelimiter(data, dialect.delimiter);
        dialect.header = judgeHeader(records, dialect.delimiter, dialect.quoted);
    }
    return dialect;
}

std::string DelimiterWord(char delimiter)
{
    switch (delimiter) {
    case ',':
        return "comma";
    case ';':
        return "semicolon";
    case '\t':
        return "tab";
    case '|':
        return "pipe";
    case ':':
        return "colon";
    case ' ':
        return "space";
    default:
        return std::string(1, delimiter);
    }
}

std::optional<char> DelimiterNamed(std::string_view word)
{
    for (char delimiter : kCandidates) {
        if (word == DelimiterWord(delimiter))
            return delimiter;
    }
    if (word.size() == 1)
        return word[0];
    return std::nullopt;
}

ConversionOptions ReadWith(ConversionOptions options, const Dialect& dialect)
{
    options.delimiter = dialect.delimiter;
    if (dialect.quoted)
        options.reading = padwright::Reading::Csv;
    if (dialect.header)
        options.header = true;
    if (options.skipLines == 0)
        options.skipLines = dialect.skipLines;
    if (!options.comment)
        options.comment = dialect.comment;
    if (dialect.trailingDelimiter)
        options.trailingDelimiter = true;
    return options;
}

std::string Words(const Dialect& dialect)
{
    std::string words = dialect.quoted ? "--csv " : "";
    words += "-d " + DelimiterWord(dialect.delimiter);
    if (dialect.skipLines > 0)
        words += " --skip-lines " + std::to_string(dialect.skipLines);
    if (dialect.comment) // quoted for the shell, where # starts a comment too
        words += " --comment '" + std::string(1, *dialect.comment) + "'";
    if (dialect.trailingDelimiter)
        words += " --trailing-delimiter";
    if (dialect.header)
        words += " --header";
    return words;
}

Status ReadSample(BlockFiles::ByteSource& input, std::string& text, bool& complete)
{
    const std::size_t wanted = kSampleSize + kByteOrderMark.size();
    text.resize(wanted);
    std::size_t held = 0;
    complete = false;
    while (held < wanted) {
        std::size_t got = 0;
        if (Status status = input.read(text.data() + held, wanted - held, got); !status.ok()) {
            text.resize(held);
            return status;
        }
        if (got == 0) {
            complete = true;
            break;
        }
        held += got;
    }
    text.resize(held);
    return {};
}

Status DetectIn(BlockFiles::ByteSource& input,
                std::optional<char> delimiter,
                const Encoding* encoding,
                std::string& sample,
                Dialect& dialect)
{
    bool complete = false;
    if (Status status = ReadSample(input, sample, complete); !status.ok())
        return status;
    dialect = Detect(sample, complete, delimiter, encoding);
    if (dialect.quoted || complete || !input.seekable())
        return {};
    bool sampleComplete = complete;
    const Encoding* other = OtherThanUtf8(encoding);
    if ((other ? decoded(sample, *other, sampleComplete) : sample).find('"') != std::string::npos)
        return {}; // quotes in the sample are text there: the sample decided
    bool found = false;
    Status status = quotesFurtherOn(input, sample, dialect.delimiter, other, found);
    dialect.quoted = found;
    return status;
}

Status ReplayedSource::read(char* buffer, std::size_t size, std::size_t& got)
{
    if (m_given < m_held.size()) {
        got = std::min(size, m_held.size() - m_given);
        std::memcpy(buffer, m_held.data() + m_given, got);
        m_given += got;
        if (m_given == m_held.size())
            std::string().swap(m_held);
        return {};
    }
    return m_input.read(buffer, size, got);
}

Status ReplayedSource::readAt(std::uint64_t, char*, std::size_t, std::size_t&)
{
    return Status::error("'" + name() + "' can be read only once, front to back");
}

Status ReplayedSource::rewind()
{
    return Status::error("'" + name() + "' can be read only once, front to back");
}

} // namespace padwright::Detection
