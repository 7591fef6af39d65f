#include "conversion/sample/SkippedLines.h"

#include <algorithm>
#include <vector>

namespace padwright::SkippedLines {
namespace {

// A title or comment stands within the first lines of a file: further down a line that splits
// otherwise is a record of its own.
constexpr std::size_t kMostLeadingLines = 16;

// One line of the sample: where it starts, and its text without the line feed and a CR before it.
struct Line
{
    std::size_t start = 0;
    std::string_view text;
};

// The lines of text, up to most of them; a last line without a line feed counts too.
std::vector<Line> linesOf(std::string_view text, std::size_t most)
{
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size() && lines.size() < most) {
        const std::size_t lineFeed = text.find('\n', at);
        const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back({at, line});
        at = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    }
    return lines;
}

std::size_t fieldsOf(std::string_view line, char delimiter)
{
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), delimiter)) + 1;
}

} // namespace

std::size_t CommentLinesEnd(std::string_view sample)
{
    std::size_t end = 0;
    for (const Line& line : linesOf(sample, kMostLeadingLines)) {
        if (!line.text.starts_with(kCommentMark))
            break;
        end = std::min(sample.size(), line.start + line.text.size() + 1);
    }
    return end;
}

Leading Find(std::string_view sample, char delimiter)
{
    // One line more than may lead, and the one after the data's first.
    const std::vector<Line> lines = linesOf(sample, kMostLeadingLines + 2);
    std::size_t data = 0; // the first line that splits, and is no comment
    while (data < lines.size() && data < kMostLeadingLines &&
           (lines[data].text.starts_with(kCommentMark) || fieldsOf(lines[data].text, delimiter) < 2))
        ++data;
    if (data == 0 || data >= kMostLeadingLines || data + 1 >= lines.size())
        return {};
    const std::size_t dataFields = fieldsOf(lines[data].text, delimiter);
    bool titles = false;
    bool comments = false;
    bool blanks = false;
    for (std::size_t i = 0; i < data; ++i) {
        const std::string_view text = lines[i].text;
        if (text.starts_with(kCommentMark) && fieldsOf(text, delimiter) == dataFields) {
            data = i; // a header whose first name starts with the mark, such as "#"
            break;
        }
        titles |= !text.empty() && !text.starts_with(kCommentMark);
        comments |= text.starts_with(kCommentMark);
        blanks |= text.empty();
    }
    // Comment lines alone are skipped as comments, which may stand further down too. With a title
    // every line above the data is skipped: an empty line left there would be the header. Empty
    // lines alone are rows of blanks.
    Leading leading;
    if (titles || (comments && blanks))
        leading.skipLines = data;
    else if (comments)
        leading.comment = kCommentMark;
    else
        return {};
    leading.dataStart = lines[data].start;
    return leading;
}

bool EveryLineEndsWith(std::string_view text, char delimiter, std::optional<char> comment)
{
    std::size_t ending = 0;
    for (const Line& line : linesOf(text, SIZE_MAX)) {
        if (line.text.empty() || (comment && line.text.starts_with(*comment)))
            continue;
        if (!line.text.ends_with(delimiter))
            return false;
        ++ending;
    }
    return ending >= 2;
}

std::string WithoutTrailingDelimiter(std::string_view text, char delimiter)
{
    std::string without;
    without.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lineFeed = text.find('\n', at);
        const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        std::string_view line = text.substr(at, end - at);
        const bool carriageReturn = line.ends_with('\r');
        if (carriageReturn)
            line.remove_suffix(1);
        if (line.ends_with(delimiter))
            line.remove_suffix(1);
        without.append(line);
        if (carriageReturn)
            without.push_back('\r');
        if (lineFeed != std::string_view::npos)
            without.push_back('\n');
        at = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    }
    return without;
}

} // namespace padwright::SkippedLines
