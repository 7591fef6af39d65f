/*
 * Lays records out for output. FieldHold keeps a right-aligned field's text until its width is
 * known: the text sits in memory, and once it reaches kPieceSize it goes in one write to an
 * unnamed temporary file, from which writeTo later copies it into the output in order. RowLayout
 * keeps the options and the run's state and turns layout failures into one Status; begin must run
 * before any failure, because fail reads the parser that begin stores. BlankRow writes, for each
 * field, blanks as wide as the field's text followed by the separator, and a row end after each
 * record.
 */
#include "conversion/RecordWriter.h"

#include "conversion/PieceSize.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace padwright::RecordWriter {
namespace {

// How the width unit reads in a message.
const char* unitName(WidthUnit unit)
{
    switch (unit) {
    case WidthUnit::Bytes:
        return "bytes";
    case WidthUnit::Chars:
        return "characters";
    case WidthUnit::Display:
        return "display columns";
    }
    // Reached only if unit holds a value outside the enum, which gives an empty name.
    return "";
}

} // namespace

Status FieldHold::append(std::string_view run)
{
    m_text.append(run);
    // Below kPieceSize the text stays in memory. Once it reaches that size it is written out in
    // one piece and memory is emptied.
    if (m_text.size() < kPieceSize)
        return {};
    if (!m_spill.isOpen()) {
        if (std::error_code error = platform::createUnnamedFile(platform::temporaryFolder(), m_spill))
            return failure(error);
    }
    // Each field's first spill rewinds the file, so the file created for an earlier field is
    // reused from its start instead of growing.
    if (m_spilled == 0) {
        if (std::error_code error = m_spill.rewind())
            return failure(error);
    }
    if (std::error_code error = m_spill.write(m_text))
        return failure(error);
    m_spilled += m_text.size();
    m_text.clear();
    return {};
}

Status FieldHold::writeTo(OutputBuffer& out)
{
    // Copies the spilled bytes into out in pieces of at most kPieceSize, flushing as it goes, and
    // then appends the text still in memory, so the field comes out in the order it was appended.
    // Resetting m_spilled makes the next field rewind.
    for (std::uint64_t at = 0; at < m_spilled;) {
        std::string& text = out.text();
        const std::size_t before = text.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, m_spilled - at));
        text.resize(before + want);
        std::size_t got = 0;
        const std::error_code error = m_spill.readAt(at, text.data() + before, want, got);
        text.resize(before + got);
        if (error)
            return failure(error);
        if (got == 0)
            return failure(std::make_error_code(std::errc::io_error)); // the file was cut short
        at += got;
        out.maybeFlush();
    }
    m_spilled = 0;
    out.text().append(m_text);
    m_text.clear();
    return {};
}

Status FieldHold::failure(const std::error_code& error) const
{
    const std::string what = "cannot hold a right-aligned field of '" + m_name + "' until its width is known";
    const std::string folder = "'" + platform::temporaryFolder().string() + "'";
    // A full disk gets its own message, with a hint about TMPDIR.
    if (platform::isDiskFull(error))
        return Status::error(what + ": the temporary folder " + folder +
                             " is full (TMPDIR may name a folder with more room)");
    return Status::error(what + ": a temporary file in " + folder + " failed: " + error.message());
}

RowLayout::RowLayout(const ConversionOptions& options, const std::string& name, OutputBuffer& out)
    : m_options(options)
    , m_name(name)
    , m_out(out)
    , m_hold(name)
    , m_rowEnd(options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n")
    , m_right(options.rightAligned)
{
    // The right-aligned columns must be strictly ascending: no adjacent pair with a >= b. Convert
    // sorts them and removes duplicates before building a layout.
    assert(std::adjacent_find(m_right.begin(), m_right.end(), std::greater_equal<>()) == m_right.end());
}

void RowLayout::begin(const std::vector<std::uint64_t>* widths,
                      bool given,
                      const RecordReader::RecordParser& parser)
{
    m_widths = widths;
    m_columns = widths ? widths->size() : 0;
    m_given = given;
    m_truncate = given && m_options.overflow == Overflow::Truncate;
    m_parser = &parser;
    startField(0);
}

void RowLayout::tooWide(std::uint64_t width)
{
    // An empty message makes fail report ChangedWhileConverting. Fields are laid out against
    // widths that were not given only when those widths were measured beforehand.
    fail(m_given ? "field wider than its given width of " + std::to_string(width) + " " +
                       unitName(m_options.widthUnit)
                 : "");
}

void RowLayout::surplus()
{
    if (m_truncate)
        m_dropping = true;
    else
        fail(m_given ? "more fields than the " + std::to_string(m_columns) + " given widths" : "");
}

void RowLayout::fail(const std::string& what)
{
    // Only the first failure is kept.
    if (!m_status.ok())
        return;
    if (what.empty()) {
        m_status = ChangedWhileConverting(m_name);
        return;
    }
    // Columns are counted from 1 in the message.
    m_status = RecordReader::badInput(m_name, what, m_parser->fieldLine(), m_column + 1);
}

void BlankRow::text(std::string_view run)
{
    // A field can arrive in several runs, so its width is added up across them.
    m_field += RecordMeasure::widthOf(run, m_options.widthUnit);
}

void BlankRow::endField()
{
    m_out.appendBlanks(m_field);
    m_out.text().append(m_options.separator);
    m_field = 0;
}

void BlankRow::endRecord(bool lastField, bool)
{
    if (lastField) {
        // The last field gets one blank fewer than its width before the separator. Example: a
        // width of 3 gives 2 blanks, and a width of 0 gives none.
        m_out.appendBlanks(m_field > 0 ? m_field - 1 : 0);
        m_out.text().append(m_options.separator);
    }
    m_out.text().append(m_options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n");
    m_out.maybeFlush();
}

} // namespace padwright::RecordWriter
