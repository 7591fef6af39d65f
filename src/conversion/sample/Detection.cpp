#include "conversion/sample/Detection.h"

#include "conversion/text/Encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
// the records, nothing splits the file and it is read as comma.
//
// The header is then judged on the winner's first records, column by column: a name over numbers
// or dates, or a name unlike the shape of every text under it, speaks for a header; a number or
// date over the same, or a name met again under it, against. Names must be there (no empty cell),
// differ, and be no numbers or dates.

namespace padwright::Detection {
namespace {

// What a byte is, for telling values apart at a glance.
enum CharClass : std::uint16_t
{
    kDigit = 1,
    kLetter = 2, // ASCII letters and every byte of a UTF-8 sequence
    kBlank = 4,  // space
    kSign = 8,   // + -
    kPoint = 16, // .
    kComma = 32, // ,
    kColon = 64, // :
    kSemicolon = 128,
    kSlash = 256,    // /
    kWordMark = 512, // punctuation that plain text holds: ' ( ) & # @ ! ? % * $ _ = ~ ^ [ ] < > { } \ `
    kBad = 1024,     // control characters, tab, pipe, ": in no plain value
};

constexpr std::array<std::uint16_t, 256> makeClasses()
{
    std::array<std::uint16_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint16_t cls = kBad;
        if (c >= '0' && c <= '9')
            cls = kDigit;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80)
            cls = kLetter;
        else if (c == ' ')
            cls = kBlank;
        else if (c == '+' || c == '-')
            cls = kSign;
        else if (c == '.')
            cls = kPoint;
        else if (c == ',')
            cls = kComma;
        else if (c == ':')
            cls = kColon;
        else if (c == ';')
            cls = kSemicolon;
        else if (c == '/')
            cls = kSlash;
        else if (c != '"' && c != '|' && c > 0x20 && c < 0x7F)
            cls = kWordMark;
        classes[static_cast<std::size_t>(c)] = cls;
    }
    return classes;
}

constexpr std::array<std::uint16_t, 256> kClasses = makeClasses();

std::uint16_t classOf(char c)
{
    return kClasses[static_cast<unsigned char>(c)];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Digits from text's start, at most most of them; how many.
std::size_t digitsAt(std::string_view text, std::size_t at, std::size_t most = 64)
{
    std::size_t count = 0;
    while (at + count < text.size() && count < most && isDigit(text[at + count]))
        ++count;
    return count;
}

// A number: a sign, digits with single separators (. , ' or a blank between digit groups) and one
// decimal mark, an exponent, a percent sign: "-1.5", "1,5", "1.234,56", "3e-7", "12%".
bool isNumber(std::string_view text)
{
    text = trimmed(text);
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    if (at < text.size() && text[at] == '.')
        ++at; // ".5"
    bool digits = false;
    bool separatorLast = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            digits = true;
            separatorLast = false;
        } else if ((c == '.' || c == ',' || c == '\'') && digits && !separatorLast) {
            separatorLast = true;
        } else {
            break;
        }
    }
    if (!digits || separatorLast)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        const std::size_t exponent = digitsAt(text, at, 4);
        if (exponent == 0)
            return false;
        at += exponent;
    }
    if (at < text.size() && text[at] == '%')
        ++at;
    return at == text.size();
}

// A time of day at text[at]: "9:30", "09:30:00", "09:30:00.123", with an optional zone ("Z",
// "+01:00") or "AM"/"PM"; at moves past it.
bool readTime(std::string_view text, std::size_t& at)
{
    std::size_t hours = digitsAt(text, at, 2);
    if (hours == 0 || at + hours >= text.size() || text[at + hours] != ':')
        return false;
    at += hours + 1;
    if (digitsAt(text, at, 2) != 2)
        return false;
    at += 2;
    if (at < text.size() && text[at] == ':') {
        if (digitsAt(text, at + 1, 2) != 2)
            return false;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            const std::size_t fraction = digitsAt(text, at + 1, 9);
            if (fraction == 0)
                return false;
            at += 1 + fraction;
        }
    }
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const std::size_t zone = digitsAt(text, at + 1, 4);
        if (zone != 2 && zone != 4)
            return false;
        at += 1 + zone;
        if (zone == 2 && at < text.size() && text[at] == ':') {
            if (digitsAt(text, at + 1, 2) != 2)
                return false;
            at += 3;
        }
    } else if (text.substr(at) == " AM" || text.substr(at) == " PM") {
        at += 3;
    }
    return true;
}

// A date, a time, or both: "2024-03-01", "01/03/2024", "1.3.2024", "2024-03-01T09:30:00Z",
// "2024-03-01 09:30", "09:30:15".
bool isDateOrTime(std::string_view text)
{
    text = trimmed(text);
    std::size_t at = 0;
    const std::size_t first = digitsAt(text, 0, 4);
    if (first == 0)
        return false;
    if (first <= 2 && first < text.size() && text[first] == ':')
        return readTime(text, at) && at == text.size();
    if (first >= text.size())
        return false;
    const char separator = text[first];
    if (separator != '-' && separator != '/' && separator != '.')
        return false;
    const std::size_t second = digitsAt(text, first + 1, 2);
    if (second == 0 || first + 1 + second >= text.size() || text[first + 1 + second] != separator)
        return false;
    at = first + 2 + second;
    const std::size_t third = digitsAt(text, at, 4);
    if (third == 0 || (first != 4 && third != 4 && third != 2) || (first == 4 && third > 2))
        return false;
    at += third;
    if (at == text.size())
        return true;
    if (text[at] != 'T' && text[at] != ' ')
        return false;
    ++at;
    return readTime(text, at) && at == text.size();
}

// Plain text: letters, digits, blanks and the punctuation of prose; a comma, semicolon or colon
// only before a blank ("Paris, France", "Note: late"); a slash, sign or point anywhere.
bool isPlainText(std::string_view text, std::uint16_t seen)
{
    if (seen & kBad)
        return false;
    if (!(seen & (kComma | kSemicolon | kColon)))
        return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t cls = classOf(text[i]);
        if ((cls & (kComma | kSemicolon | kColon)) && (i + 1 >= text.size() || text[i + 1] != ' '))
            return false;
    }
    return true;
}

enum class Kind : std::uint8_t
{
    Empty,
    Number,
    Date, // or a time
    Text,
    Other, // looks like no value
};

Kind kindOf(std::string_view text)
{
    std::uint16_t seen = 0;
    for (char c : text)
        seen |= classOf(c);
    if (seen == 0 || seen == kBlank)
        return Kind::Empty;
    constexpr std::uint16_t kNumberClasses = kDigit | kSign | kPoint | kComma | kBlank | kWordMark | kLetter;
    if ((seen & kDigit) && !(seen & ~kNumberClasses) && isNumber(text))
        return Kind::Number;
    constexpr std::uint16_t kDateClasses = kDigit | kSign | kPoint | kSlash | kColon | kBlank | kLetter;
    if ((seen & kDigit) && !(seen & ~kDateClasses) && isDateOrTime(text))
        return Kind::Date;
    return isPlainText(text, seen) ? Kind::Text : Kind::Other;
}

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
    bool opened = false; // a quote opened a field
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

// The shape of a text: each run of capitals, small letters, digits or one punctuation mark as one
// sign, "Europe/Paris" as "Aa/Aa", "US" as "A", "en_GB" as "a_A".
std::string shapeOf(std::string_view text)
{
    std::string shape;
    for (char c : text) {
        char sign = c;
        if (c >= 'A' && c <= 'Z')
            sign = 'A';
        else if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
            sign = 'a';
        else if (isDigit(c))
            sign = '9';
        if (shape.empty() || shape.back() != sign || (sign != 'A' && sign != 'a' && sign != '9'))
            shape += sign;
    }
    return shape;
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
    if (rows.size() < 2)
        return false;
    const std::vector<std::string_view>& names = rows.front();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Kind kind = kindOf(names[i]);
        if (kind == Kind::Empty || kind == Kind::Number || kind == Kind::Date)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (trimmed(names[j]) == trimmed(names[i]))
                return false;
        }
    }
    double votes = 0;
    for (std::size_t column = 0; column < names.size(); ++column) {
        std::size_t numbers = 0;
        std::size_t texts = 0;
        bool repeated = false;
        const std::string nameShape = shapeOf(names[column]);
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
            repeated = repeated || trimmed(value) == trimmed(names[column]);
            shapeMet += shapeOf(value) == nameShape ? 1 : 0;
        }
        // Numbers under a name are the surest sign; a text's shape is one sign among others.
        if (repeated)
            votes -= 1;
        else if (numbers > 0 && numbers >= 4 * texts)
            votes += 2;
        else if (texts > 0 && numbers == 0 && 10 * shapeMet < texts)
            votes += 0.5;
        else if (texts > 0 && numbers == 0 && 3 * shapeMet >= texts)
            votes -= 0.5;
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

} // namespace

Dialect Detect(std::string_view text, bool complete, std::optional<char> delimiter)
{
    const std::string_view sample = sampleOf(text, complete);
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
    else if (best && best->score > 0 && best->commonFields > 1 && 2 * best->commonRecords >= best->records)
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
    return options;
}

std::string Words(const Dialect& dialect)
{
    std::string words = dialect.quoted ? "--csv " : "";
    words += "-d " + DelimiterWord(dialect.delimiter);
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
