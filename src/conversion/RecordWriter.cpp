#include "conversion/RecordWriter.h"

#include "conversion/PieceSize.h"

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
    return "";
}

} // namespace

Status FieldHold::append(std::string_view run)
{
    m_text.append(run);
    if (m_text.size() < kPieceSize)
        return {};
    if (!m_spillOpen) {
        if (Status status = m_spill.openSpool(m_name); !status.ok())
            return status;
        m_spillOpen = true;
    }
    if (Status status = m_spill.append(m_text); !status.ok())
        return status;
    m_spillEnd += m_text.size();
    m_text.clear();
    return {};
}

Status FieldHold::writeTo(OutputBuffer& out)
{
    if (m_spillEnd > m_spillStart) {
        RecordReader::PieceReader reader(m_spill);
        if (Status status = reader.readRange(m_spillStart, m_spillEnd - m_spillStart,
                                             [&](std::string_view piece) {
                                                 out.text().append(piece);
                                                 out.maybeFlush();
                                                 return true;
                                             });
            !status.ok())
            return status;
        m_spillStart = m_spillEnd;
    }
    out.text().append(m_text);
    m_text.clear();
    return {};
}

RowLayout::RowLayout(const ConversionOptions& options, const std::string& name, OutputBuffer& out)
    : m_options(options)
    , m_name(name)
    , m_out(out)
    , m_hold(name)
    , m_rowEnd(options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n")
{
    for (std::size_t column : options.rightAligned) {
        if (column >= m_right.size())
            m_right.resize(column + 1, false);
        m_right[column] = true;
    }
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
    if (!m_status.ok())
        return;
    if (what.empty()) {
        m_status = ChangedWhileConverting(m_name);
        return;
    }
    m_status = RecordReader::badInput(m_name, what, m_parser->fieldLine(), m_column + 1);
}

void BlankRow::text(std::string_view run)
{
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
        m_out.appendBlanks(m_field > 0 ? m_field - 1 : 0);
        m_out.text().append(m_options.separator);
    }
    m_out.text().append(m_options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n");
    m_out.maybeFlush();
}

} // namespace padwright::RecordWriter
