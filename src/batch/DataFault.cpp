#include "batch/DataFault.h"

#include "batch/LayoutOptions.h"

#include <regex>

namespace padwright {
namespace {

std::uint64_t number(const std::ssub_match& match)
{
    return std::stoull(match.str());
}

// A field's text as a message quotes it: at most 60 characters, whole ones.
std::string inQuotes(std::string_view text)
{
    constexpr std::size_t kShown = 60;
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kShown; ++characters) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return "'" + std::string(text.substr(0, at)) + (at < text.size() ? "...'" : "'");
}

} // namespace

std::optional<DataFault> ParseDataFault(std::string_view message)
{
    static const std::regex kBadInput(
        R"(^'.*': (.*) on line (\d+), column (\d+): nothing is written for it$)");
    static const std::regex kCheck(R"(^'.*' failed its check at line (\d+), column (\d+): (.*)$)");
    static const std::regex kGiven(R"(^a field (\d+) (.+) wide, wider than its given width of (\d+) .+$)");
    static const std::regex kLayout(
        R"(^a field (\d+) (.+) long, longer than the length of (\d+) .+ that the layout gives '(.*)'$)");
    const std::string text(message);
    std::smatch match;
    DataFault fault;
    if (std::regex_match(text, match, kCheck)) {
        fault.kind = DataFault::Kind::CheckFailed;
        fault.line = number(match[1]);
        fault.column = static_cast<std::size_t>(number(match[2]));
        fault.what = match[3].str();
        return fault;
    }
    if (!std::regex_match(text, match, kBadInput))
        return std::nullopt;
    fault.what = match[1].str();
    fault.line = number(match[2]);
    fault.column = static_cast<std::size_t>(number(match[3]));
    std::smatch detail;
    const std::string& what = fault.what;
    if (std::regex_match(what, detail, kGiven)) {
        fault.kind = DataFault::Kind::TooLong;
        fault.needed = number(detail[1]);
        fault.unit = detail[2].str();
        fault.given = number(detail[3]);
    } else if (std::regex_match(what, detail, kLayout)) {
        fault.kind = DataFault::Kind::TooLongField;
        fault.needed = number(detail[1]);
        fault.unit = detail[2].str();
        fault.given = number(detail[3]);
        fault.layoutField = detail[4].str();
    } else if (what.starts_with("more fields than the")) {
        fault.kind = DataFault::Kind::ExtraFields;
    } else if (what.starts_with("a record with more fields than")) {
        fault.kind = DataFault::Kind::ExtraLayout;
    } else if (what.starts_with("unterminated quoted field")) {
        fault.kind = DataFault::Kind::Unterminated;
    } else if (what.find("cannot hold") != std::string::npos) {
        fault.kind = DataFault::Kind::Unmappable;
    } else if (what.find("which is no UTF-8") != std::string::npos ||
               what.find("does not allow") != std::string::npos) {
        fault.kind = DataFault::Kind::InvalidBytes;
    }
    return fault;
}

std::string
DataFaultMessage(const DataFault& fault, std::string_view file, const std::optional<std::string>& field)
{
    std::string message = "'" + std::string(file) + "', line " + std::to_string(fault.line) + ", column " +
                          std::to_string(fault.column) + ": ";
    const std::string value = field ? inQuotes(*field) : "the field";
    switch (fault.kind) {
    case DataFault::Kind::TooLong:
        message += value + " needs " + std::to_string(fault.needed) + " " + fault.unit +
                   "; the layout gives " + std::to_string(fault.given) + ". Widen the column or choose Cut.";
        break;
    case DataFault::Kind::TooLongField:
        message += value + " needs " + std::to_string(fault.needed) + " " + fault.unit +
                   "; the layout gives '" + fault.layoutField + "' " + std::to_string(fault.given) +
                   ". Widen the field in the layout file, or make its overflow cut.";
        break;
    case DataFault::Kind::ExtraFields:
        message +=
            "the row has " + fault.what + ". Give a width for every column, or choose Cut to drop the rest.";
        break;
    case DataFault::Kind::ExtraLayout:
        message += fault.what + ". Add a field for it to the layout file.";
        break;
    case DataFault::Kind::Unterminated:
        message += "a quoted field starts here and is never closed. Close the quote in the file, or turn "
                   "off standard CSV reading.";
        break;
    case DataFault::Kind::Unmappable:
        message += fault.what + ". Choose another output encoding, or Replace for such characters.";
        break;
    case DataFault::Kind::InvalidBytes:
        message += fault.what + ". Save the file as UTF-8, or write the output as UTF-8.";
        break;
    case DataFault::Kind::CheckFailed:
        message += "the output read back is not what was written (" + fault.what +
                   "), so it is not kept. Convert it without the check, and please report the file.";
        break;
    case DataFault::Kind::Other:
        message += fault.what + ". Change the file or the layout options.";
        break;
    }
    return LayoutOptions::WindowWords(std::move(message));
}

} // namespace padwright
