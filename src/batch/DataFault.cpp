/*
 * Builds the one-line message that tells the user where a conversion stopped on a file's data and
 * what to change. DataFaultMessage starts from the quoted file name, adds the line and column when
 * they are known, and then adds one sentence per fault kind, built from the Fault's fields.
 * Refused faults skip the position entirely. Every result passes through
 * LayoutOptions::WindowWords, so engine unit names appear in the window's words.
 */
#include "batch/DataFault.h"

#include "batch/LayoutOptions.h"

namespace padwright {
namespace {

// A field's text as a message quotes it: at most 60 characters, whole ones.
std::string inQuotes(std::string_view text)
{
    // Counts characters, not bytes: each step takes one lead byte and then every following UTF-8
    // continuation byte (10xxxxxx), so a cut never splits a sequence. For "Rémy" the 'é' (two
    // bytes) moves at from 1 to 3 in a single count.
    constexpr std::size_t kShown = 60;
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kShown; ++characters) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    // The text is always quoted; "..." goes inside the closing quote only when bytes were left
    // out.
    return "'" + std::string(text.substr(0, at)) + (at < text.size() ? "...'" : "'");
}

} // namespace

std::string
DataFaultMessage(const Fault& fault, std::string_view file, const std::optional<std::string>& field)
{
    using Kind = Fault::Kind;
    // Every message starts with the input's name in quotes, e.g. "'x.csv'".
    std::string message = "'" + std::string(file) + "'";
    // A refused conversion concerns the options, not a place in the data, so it returns before any
    // line or column is added.
    if (fault.kind == Kind::Refused)
        return LayoutOptions::WindowWords(message + " is not converted: " + fault.what +
                                          ". Change the layout options.");
    // Zero means the position is unknown and is left out, so the message may read "'x.csv': ..."
    // with neither part.
    if (fault.line > 0)
        message += ", line " + std::to_string(fault.line);
    if (fault.column > 0)
        message += ", column " + std::to_string(fault.column);
    message += ": ";
    // Without the field's text, the sentences say "the field", e.g. "the field needs 23 bytes;
    // ...".
    const std::string value = field ? inQuotes(*field) : "the field";
    switch (fault.kind) {
    case Kind::TooWide:
        message += value + " needs " + std::to_string(fault.needed) + " " + fault.unit +
                   "; the layout gives " + std::to_string(fault.given) + ". Widen the column or choose Cut.";
        break;
    // Unlike TooWide, this names the layout file's field that sets the width, since the fix is in
    // that file rather than in a column width.
    case Kind::TooLong:
        message += value + " needs " + std::to_string(fault.needed) + " " + fault.unit +
                   "; the layout gives '" + fault.layoutField + "' " + std::to_string(fault.given) +
                   ". Widen the field in the layout file, or make its overflow cut.";
        break;
    case Kind::ExtraFields:
        message +=
            "the row has " + fault.what + ". Give a width for every column, or choose Cut to drop the rest.";
        break;
    case Kind::ExtraLayout:
        message += fault.what + ". Add a field for it to the layout file.";
        break;
    case Kind::Unterminated:
        message += "a quoted field starts here and is never closed. Close the quote in the file, or turn "
                   "off standard CSV reading.";
        break;
    case Kind::TooManyFields:
        message += "the row has " + fault.what + ". Measure the widths per block, or give them.";
        break;
    case Kind::Unmappable:
        message += "the character " + fault.character + " cannot be written in " + fault.encoding +
                   ". Choose another output encoding, or Replace for such characters.";
        break;
    case Kind::InvalidBytes:
        message += "the file holds bytes here that are no " + fault.encoding +
                   " text. Choose the file's own encoding, or save it as UTF-8.";
        break;
    case Kind::HeaderMismatch:
        message += "its header row has no column '" + fault.layoutField +
                   "', which the layout names. Name the file's own column in the layout file, or turn off "
                   "the header row.";
        break;
    case Kind::HeaderTooLong:
        message += fault.what + ". Turn off the header row, or check that the file has row ends.";
        break;
    case Kind::BadValue:
        message += fault.what + ". Correct the value, or the field's type in the layout file.";
        break;
    case Kind::CheckFailed:
        message += "the output read back is not what was written (" + fault.what +
                   "), so it is not kept. Convert it without the check, and please report the file.";
        break;
    // given is the record's own length and needed the layout's, e.g. "(18 of its 20 bytes)".
    case Kind::ShortRecord:
        message += "the record is shorter than the layout (" + std::to_string(fault.given) + " of its " +
                   std::to_string(fault.needed) + " " + fault.unit +
                   "). Check the layout file, or let short records be padded.";
        break;
    case Kind::LongRecord:
        message += "the record holds more than " + std::to_string(fault.given) +
                   " bytes within the layout's length. Check that the file is one the layout describes.";
        break;
    case Kind::Refused:
        break;
    }
    return LayoutOptions::WindowWords(std::move(message));
}

} // namespace padwright
