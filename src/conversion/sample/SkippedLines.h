#pragma once

// Finding the lines of a sample that are no records: title lines above the table, comment lines
// before its data, and a delimiter that ends every line one too many. Detection proposes the
// options that skip them (ReadingPlan::skipLines, comment, trailingDelimiter).
//
// The lines are read as lines (line feeds), and a line's fields counted at its delimiters, quotes
// or not: a line of a title or a comment holds no delimiter, or splits otherwise than the table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace padwright::SkippedLines {

// The comment mark detection looks for.
inline constexpr char kCommentMark = '#';

// What stands before a sample's data.
struct Leading
{
    // Every line above the data's first (the first line that splits into two fields or more and
    // is no comment), when a title line (one without the delimiter) stands there, or comment lines
    // and empty ones.
    std::uint64_t skipLines = 0;
    // kCommentMark, when the lines above the data are comment lines alone: lines that start with it
    // and split otherwise than the data.
    std::optional<char> comment;
    // Where the data's first line starts in the sample.
    std::size_t dataStart = 0;
};

// Where the lines that start sample with kCommentMark end: the delimiter is looked for below them.
std::size_t CommentLinesEnd(std::string_view sample);

// The lines before sample's data, read with delimiter. Nothing when no line splits into two fields
// or more within the first lines, or when fewer than two lines follow from it.
Leading Find(std::string_view sample, char delimiter);

// Whether every line of text that is not empty and not a comment line (starting with comment) ends
// with delimiter, before the CR of a CR LF; false for a text of fewer than two such lines.
bool EveryLineEndsWith(std::string_view text, char delimiter, std::optional<char> comment);

// text with the delimiter that ends each line taken off.
std::string WithoutTrailingDelimiter(std::string_view text, char delimiter);

} // namespace padwright::SkippedLines
