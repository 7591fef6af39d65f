#pragma once

// A record longer than a block, in pieces that may cut a character: WholeCharacters holds the cut
// bytes for the next piece, and StreamedRecord lays a record from a source that cannot be read
// again out as it streams by.

#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlankCells.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/TextWidth.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright::Records {

// A field longer than a block is fed in pieces that may cut a character: the bytes of a character
// that one cuts wait for the next, so that each run of text is measured in whole characters.
class WholeCharacters
{
public:
    template <class Feed> void feed(std::string_view piece, Feed&& feedText)
    {
        std::string_view text = piece;
        if (!m_held.empty()) {
            m_held.append(piece);
            text = m_held;
        }
        const std::size_t tail = TextWidth::IncompleteTail(text);
        feedText(text.substr(0, text.size() - tail));
        m_held = std::string(text.substr(text.size() - tail));
    }
    template <class Feed> void finish(Feed&& feedText)
    {
        feedText(std::string_view(m_held));
        m_held.clear();
    }

private:
    std::string m_held;
};

// A record longer than a block from a source that cannot be read again, laid out as it streams by,
// as BlockWriter::longBlock lays out one it can read again. In the classic reading, the blank row
// that follows it when the file ends in its line feed is kept as cells on the way.
class StreamedRecord
{
    using BlankRow = RecordWriter::BlankRow;
    using RecordParser = RecordReader::RecordParser;
    using RowLayout = RecordWriter::RowLayout;

public:
    StreamedRecord(const ConversionPlan& plan,
                   const std::string& name,
                   std::uint64_t line,
                   bool fileStart,
                   RowLayout& layout)
        : m_plan(plan)
        , m_name(name)
        , m_parser(plan, line, fileStart)
        , m_layout(layout)
        , m_cells(name)
        , m_cellsOut(m_cellsText, &m_cells)
        , m_blankCells(plan)
        , m_blank(m_blankCells, m_cellsOut)
    {
        m_blankCells.separator = BlankCells::kCellEnd;
        m_blankCells.rowEnd = RowEnd::CrLf;
        m_layout.begin(nullptr, false, m_parser);
    }

    // Pieces may be cut anywhere: the bytes of a character that one cuts wait for the next, so
    // that the blank row's cells are measured in whole characters.
    void feed(std::string_view piece)
    {
        m_whole.feed(piece, [&](std::string_view text) { parse(text); });
    }

    // final: the file ends with this record. Fails on a quoted field left open.
    Status finish(bool final, OutputBuffer& out)
    {
        m_whole.finish([&](std::string_view text) { parse(text); });
        const bool endsRecord = m_parser.atRecordStart();
        if (!m_parser.finish(final && !endsRecord, m_layout))
            return RecordReader::unterminatedField(m_name, m_parser);
        if (!final || !endsRecord || m_plan.reading != Reading::Classic)
            return {};
        if (Status status = m_cellsOut.flush(); !status.ok())
            return status;
        return m_cells.writeRow(m_plan.separator, RowEndText(m_plan.rowEnd), out);
    }

    std::uint64_t line() const { return m_parser.line(); }
    std::uint64_t transliterated() const { return m_parser.transliterated(); }

private:
    // Hands the parser's runs and ends to the row and to the blank row's cells alike.
    struct RowAndBlank
    {
        RowLayout& row;
        BlankRow& blank;
        void text(std::string_view run)
        {
            row.text(run);
            blank.text(run);
        }
        void endField()
        {
            row.endField();
            blank.endField();
        }
        void endRecord(bool lastField, bool finalRow)
        {
            row.endRecord(lastField, finalRow);
            blank.endRecord(lastField, finalRow);
        }
    };

    void parse(std::string_view text)
    {
        if (m_plan.reading != Reading::Classic) {
            m_parser.feed(text, m_layout);
            return;
        }
        RowAndBlank both{m_layout, m_blank};
        m_parser.feed(text, both);
    }

    const ConversionPlan& m_plan;
    const std::string& m_name;
    RecordParser m_parser;
    RowLayout& m_layout;
    WholeCharacters m_whole;
    BlankCells m_cells;
    std::string m_cellsText;
    OutputBuffer m_cellsOut;
    CellPlan m_blankCells; // the blank row's cells, as BlankCells takes them
    BlankRow m_blank;
};

} // namespace padwright::Records
