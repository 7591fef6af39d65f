/*
 * Runs a second read of the input through the conversion's own record parser and proposes a type
 * for each layout field. Guessing receives each field's text and gives it to a Typed::TypeGuess
 * for that column. The reading steps must come in order: begin, feed every piece, then finish.
 * Only after the whole file has been read are the guesses applied, field by field in order of
 * start. Any change in a field's length moves the start of every field after it.
 */
#include "conversion/convert/TypeInference.h"

#include "conversion/csv/HeaderRow.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <numeric>

namespace padwright {
namespace {

// The most bytes of a value that is looked at: a longer one is no number or date.
constexpr std::size_t kLongestValue = 256;

// Sees each record's values, column by column. A handler for RecordReader::RecordParser.
class Guessing
{
public:
    explicit Guessing(std::size_t columns)
        : m_guesses(columns)
    {
    }

    void begin(const RecordReader::RecordParser&) {}

    void text(std::string_view run)
    {
        // A value never holds more than kLongestValue + 1 bytes; that size marks it as too long.
        // For example, with 250 bytes held, a 20-byte run adds only 7, reaching 257, and later
        // runs add nothing.
        if (m_column < m_guesses.size() && m_value.size() <= kLongestValue)
            m_value.append(run.substr(0, kLongestValue + 1 - m_value.size()));
    }

    void endField()
    {
        // An oversized value reaches the guess as a fixed word instead of its bytes. Columns
        // beyond the layout are not guessed, but they still advance the column count.
        if (m_column < m_guesses.size())
            m_guesses[m_column].see(m_value.size() > kLongestValue ? std::string_view("a long text")
                                                                   : m_value);
        m_value.clear();
        ++m_column;
    }

    void endRecord(bool lastField, bool)
    {
        // When lastField is set, the record's final field is closed here. The column count then
        // restarts at 0 for the next record.
        if (lastField)
            endField();
        m_column = 0;
    }

    const std::vector<Typed::TypeGuess>& guesses() const { return m_guesses; }

private:
    std::vector<Typed::TypeGuess> m_guesses;
    std::string m_value;
    std::size_t m_column = 0;
};

} // namespace

Status
InferTypes(BlockFiles::ByteSource& input, const ConversionOptions& options, std::vector<LayoutField>& layout)
{
    auto planned = Plan(options);
    if (const auto* problem = std::get_if<OptionsProblem>(&planned))
        return Status::error(problem->message);
    ConversionPlan& plan = std::get<ConversionPlan>(planned);
    plan.readIn = nullptr; // the values are looked at in UTF-8
    RecordSource source;
    if (Status status = source.open(input, plan); !status.ok())
        return status;
    RecordReader::RecordParser parser(plan, source.start.line, source.start.fileStart);
    Guessing guessing(layout.size());
    guessing.begin(parser);
    RecordReader::PieceReader reader(*source.records);
    std::uint64_t consumed = 0;
    if (Status status = reader.readAll(
            [&](std::string_view piece) {
                parser.feed(piece, guessing);
                return true;
            },
            consumed);
        !status.ok())
        return status;
    // A false return from finish means a quoted field was still open at the end of the input. The
    // error names the input.
    if (!parser.finish(true, guessing))
        return RecordReader::unterminatedField(input.name(), parser);

    // Typed in the order of their starts, each moved by what the fields before it grew.
    std::vector<std::size_t> order(layout.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return layout[a].start < layout[b].start; });
    // The shift is signed because a field can shrink. For example, with fields at 0 (length 5) and
    // 5 (length 3), if the first becomes length 8, then moved is 3 and the second field starts at
    // 8.
    std::int64_t moved = 0;
    for (std::size_t index : order) {
        LayoutField& field = layout[index];
        field.start = static_cast<std::uint64_t>(static_cast<std::int64_t>(field.start) + moved);
        if (field.column.empty() && index + 1 == layout.size() && index > 0)
            continue; // the separator after the last column
        // The old length is kept here because applied() replaces the whole field.
        const std::uint64_t length = field.length;
        field = guessing.guesses()[index].applied(std::move(field));
        moved += static_cast<std::int64_t>(field.length) - static_cast<std::int64_t>(length);
    }
    return {};
}

} // namespace padwright
