/*
 * Reads the `=word` forms of derived values into DerivedValue, writes them back as text, and
 * checks a parsed value against the field and record it stands in. Parse matches the leading
 * letters against kWords, and readArguments splits the parenthesised arguments of sum, hash and
 * first; names stay unresolved there. Resolve then runs placeProblem, typeProblem and, for the
 * three kinds that name a field, namedProblem, which binds each FieldName to a detail field index
 * through resolveName before checking types, scales and condition values. Each failure comes back
 * as a sentence rather than an exception.
 */
#include "conversion/derived/DerivedValue.h"

#include "conversion/text/AsciiWords.h"
#include "conversion/typed/TypedValue.h"

#include <array>
#include <cstdint>
#include <utility>

namespace padwright::Derived {
namespace {

struct Word
{
    std::string_view word;
    DerivedKind kind;
    bool arguments; // takes NAME and more in parentheses
};

// Each kind has exactly one row, so wordOf finds a single spelling for it; Parse compares words
// exactly, so the order of rows does not change what matches.
constexpr std::array<Word, 12> kWords = {{
    {"count", DerivedKind::Count, false},
    {"records", DerivedKind::Records, false},
    {"batches", DerivedKind::Batches, false},
    {"blocks", DerivedKind::Blocks, false},
    {"sum", DerivedKind::Sum, true},
    {"hash", DerivedKind::Hash, true},
    {"first", DerivedKind::First, true},
    {"today", DerivedKind::Today, false},
    {"now", DerivedKind::Now, false},
    {"file", DerivedKind::File, false},
    {"batch", DerivedKind::Batch, false},
    {"seq", DerivedKind::Sequence, false},
}};

// Shown in Parse's error for an unknown value; it lists the forms by hand, so it has to follow
// kWords when a row is added.
constexpr std::string_view kForms = "=count, =records, =batches, =blocks, =sum(NAME), "
                                    "=sum(NAME if FIELD=V1|V2), =hash(NAME,N), =first(NAME), =today, "
                                    "=now, =file, =batch or =seq";

using AsciiWords::trimBlanks;

using AsciiWords::lowerAscii;

// Linear search of kWords; a kind found in no row gives an empty string, without the '='.
std::string wordOf(DerivedKind kind)
{
    for (const Word& word : kWords) {
        if (word.kind == kind)
            return "=" + std::string(word.word);
    }
    return {};
}

// The arguments of sum, hash or first into value; a reason when they are none.
std::optional<std::string> readArguments(std::string_view arguments, DerivedValue& value)
{
    // The last comma splits, so a name holding commas survives: "=hash(A,B,3)" gives the name
    // "A,B" and 3 digits.
    if (value.kind == DerivedKind::Hash) {
        const std::size_t comma = arguments.rfind(',');
        if (comma == std::string_view::npos)
            return "=hash needs a field and a number of digits: =hash(NAME,N)";
        const std::string_view digits = trimBlanks(arguments.substr(comma + 1));
        std::uint64_t count = 0;
        for (char digit : digits) {
            // Rejects any non-digit, and any digit once count has passed 999'999'999, so a long
            // run of digits cannot keep growing count.
            if (digit < '0' || digit > '9' || count > 999'999'999)
                return "the digits '" + std::string(digits) + "' of =hash are not a whole number";
            count = count * 10 + static_cast<std::uint64_t>(digit - '0');
        }
        // An empty digit part ("=hash(A,)") skips the loop and a zero ("=hash(A,0)") passes it;
        // both stop here.
        if (digits.empty() || count == 0)
            return "=hash takes at least 1 digit of its field";
        value.digits = static_cast<std::uint32_t>(count);
        arguments = arguments.substr(0, comma);
    } else if (value.kind == DerivedKind::Sum) {
        // Searched in a lowered copy so " IF " also splits; the blanks on both sides are required,
        // and the offset found is used on the original text.
        const std::size_t when = lowerAscii(arguments).find(" if ");
        if (when != std::string_view::npos) {
            const std::string_view condition = arguments.substr(when + 4);
            // Only the first '=' splits FIELD from its values, so a value may itself hold '='.
            const std::size_t equals = condition.find('=');
            if (equals == std::string_view::npos || trimBlanks(condition.substr(0, equals)).empty())
                return "the condition of =sum is FIELD=V1|V2|...";
            value.when = FieldName{std::string(trimBlanks(condition.substr(0, equals)))};
            std::string_view values = condition.substr(equals + 1);
            // Splits on '|' with each value trimmed: "22 | 27" gives "22" and "27", and "22|"
            // gives "22" and an empty value; the break at npos keeps remove_prefix from running
            // past the end.
            for (std::size_t bar = 0; bar != std::string_view::npos; values.remove_prefix(bar + 1)) {
                bar = values.find('|');
                value.values.emplace_back(trimBlanks(values.substr(0, bar)));
                if (bar == std::string_view::npos)
                    break;
            }
            arguments = arguments.substr(0, when);
        }
    }
    // Whatever is left before " if " or the last comma is the name; an empty name is refused for
    // all three kinds.
    value.of.name = std::string(trimBlanks(arguments));
    if (value.of.name.empty())
        return wordOf(value.kind) + " needs the name of a field of the detail record";
    return std::nullopt;
}

// Indexes kNames by the FieldType value, so the array has to follow the enum's order.
std::string typeName(FieldType type)
{
    constexpr std::string_view kNames[] = {"a text", "a number", "a date", "a constant"};
    return std::string(kNames[static_cast<std::size_t>(type)]);
}

// The detail field name names: the same name, else the only one the same but for ASCII letter case.
std::optional<std::string>
resolveName(const DerivedValue& value, FieldName& name, const std::vector<LayoutField>& detail)
{
    // An exact match wins outright, even when another field differs from it only in letter case.
    for (std::size_t index = 0; index < detail.size(); ++index) {
        if (detail[index].column == name.name) {
            name.field = index;
            return std::nullopt;
        }
    }
    std::optional<std::size_t> found;
    const std::string lower = lowerAscii(name.name);
    // The fallback compares the detail column trimmed and lowered; the name was already trimmed by
    // readArguments.
    for (std::size_t index = 0; index < detail.size(); ++index) {
        if (lowerAscii(trimBlanks(detail[index].column)) != lower)
            continue;
        // A second case-insensitive match makes the name ambiguous, and both columns are named in
        // the reason.
        if (found)
            return Text(value) + " names '" + name.name +
                   "', which may be two fields of the detail record, '" + detail[*found].column + "' and '" +
                   detail[index].column + "'";
        found = index;
    }
    if (!found)
        return Text(value) + " names '" + name.name + "', which is no field of the detail record";
    name.field = *found;
    return std::nullopt;
}

// Where a value may stand: =seq in the detail record alone, the others in the other records.
std::optional<std::string> placeProblem(DerivedKind derived, RecordKind kind)
{
    // For example =batch in a header record, =blocks in a batch record and =count in the detail
    // record are each refused here.
    const std::string word = wordOf(derived);
    const std::string record = std::string(RecordKindWord(kind)) + " record";
    if (derived == DerivedKind::Sequence) {
        if (kind == RecordKind::Detail)
            return std::nullopt;
        return word + " numbers the detail records: it is for the detail record, not the " + record;
    }
    if (kind == RecordKind::Detail)
        return word + " is for header, trailer and batch records, not the detail record";
    if (derived == DerivedKind::Batch && !IsBatchRecord(kind))
        return word + " numbers the batches: it is for batch records, not the " + record;
    if (derived == DerivedKind::Blocks && IsBatchRecord(kind))
        return word + " counts the file's blocks: it is for the file's header and trailer records";
    return std::nullopt;
}

// A number's decimals where a number field holds another's values: fewer only when it rounds.
std::optional<std::string>
scaleProblem(const DerivedValue& value, const LayoutField& from, const LayoutField& to)
{
    // Passes when the target keeps at least as many decimals, or rounds: scale 2 into scale 0
    // fails only with Rounding::Error.
    if (from.scale <= to.scale || to.round != Rounding::Error)
        return std::nullopt;
    return Text(value) + " has " + std::to_string(from.scale) + " decimals, more than the field's scale of " +
           std::to_string(to.scale) + ", and the field does not round";
}

// The checks of a value that names a detail field: its type against the field's.
std::optional<std::string> namedProblem(DerivedValue& value,
                                        const LayoutField& field,
                                        const std::vector<LayoutField>& detail,
                                        const std::vector<std::optional<DerivedValue>>& detailDerived)
{
    // Checks the named field and, when there is a condition, its field too, in that order.
    for (FieldName* name : {&value.of, value.when ? &*value.when : nullptr}) {
        if (name == nullptr)
            continue;
        if (auto problem = resolveName(value, *name, detail))
            return problem;
        // A detail field that is derived itself, such as =seq, cannot be named; the size check
        // covers a detailDerived shorter than detail.
        if (name->field < detailDerived.size() && detailDerived[name->field])
            return "'" + name->name + "' is worked out itself (" + Text(*detailDerived[name->field]) +
                   "): name a field that takes its value from the input";
    }
    const LayoutField& of = detail[value.of.field];
    const std::string word = wordOf(value.kind);
    // =sum and =hash need a number field; =first takes a field of any type.
    if (value.kind != DerivedKind::First && of.type != FieldType::Number)
        return word + " adds numbers, and '" + value.of.name + "' is " + typeName(of.type);
    if (value.when) {
        const LayoutField& when = detail[value.when->field];
        for (const std::string& each : value.values) {
            std::string canonical, fault;
            // The canonical form is thrown away here; RecordTotals::termOf reads the values again
            // and keeps it.
            if (!Typed::Canonical(when, each, true, canonical, fault))
                return "'" + each + "' is no value of the field '" + value.when->name + "': " + fault;
        }
    }
    if (value.kind == DerivedKind::Hash) {
        // A hash cannot take more digits than the named field writes: 12 digits of an 8-place
        // field fail.
        if (value.digits > of.length)
            return "'" + value.of.name + "' writes " + std::to_string(of.length) +
                   " places, fewer than the " + std::to_string(value.digits) + " digits of " + Text(value);
        if (field.type == FieldType::Number && field.scale != 0)
            return "a hash is a whole number: its field's scale must be 0";
    }
    // A first value into a text field takes any type; otherwise the types must match, and a date
    // field may not write more of a date than its source's format holds.
    if (value.kind == DerivedKind::First && field.type != FieldType::Text) {
        if (of.type != field.type)
            return Text(value) + " is " + typeName(of.type) + ", which " + typeName(field.type) +
                   " cannot hold: make the field " + typeName(of.type) + " or a text";
        if (field.type == FieldType::Date && Typed::DateLevel(of) < Typed::DateLevel(field))
            return "the format '" + field.format + "' writes more of a date than '" + value.of.name +
                   "' holds (its format is '" + of.format + "')";
    }
    // A hash is a whole number, so only sums and first values face the decimal check.
    if (field.type == FieldType::Number && value.kind != DerivedKind::Hash)
        return scaleProblem(value, of, field);
    return std::nullopt;
}

// The type a value is written as: a number, a date or a text; a first value, its field's or a text.
std::optional<std::string> typeProblem(const DerivedValue& value, const LayoutField& field)
{
    // Number is the default, for every kind the switch does not name.
    FieldType needed = FieldType::Number;
    switch (value.kind) {
    case DerivedKind::Today:
    case DerivedKind::Now:
        needed = FieldType::Date;
        break;
    case DerivedKind::File:
        needed = FieldType::Text;
        break;
    case DerivedKind::First:
        // A first value fits any type of field but a constant.
        return field.type == FieldType::Constant
                   ? std::optional<std::string>("a constant holds its own value, not " + Text(value))
                   : std::nullopt;
    default:
        break;
    }
    if (field.type != needed)
        return Text(value) + " is " + typeName(needed) + ": its field must be " + typeName(needed) +
               ", not " + typeName(field.type);
    // A date field whose format writes no part of a date cannot hold =today.
    if (value.kind == DerivedKind::Today && Typed::DateLevel(field) == 0)
        return "=today is a date, and the format '" + field.format + "' writes none";
    return std::nullopt;
}

} // namespace

// Only ASCII letters form the word ('|' 0x20 lowers 'A'..'Z'); text without a leading '=' leaves
// rest empty and ends in the "no derived value" reason.
std::variant<DerivedValue, std::string> Parse(std::string_view text)
{
    const std::string_view whole = trimBlanks(text);
    const std::string_view rest = whole.starts_with('=') ? trimBlanks(whole.substr(1)) : std::string_view{};
    std::size_t letters = 0;
    while (letters < rest.size() && ((rest[letters] | 0x20) >= 'a' && (rest[letters] | 0x20) <= 'z'))
        ++letters;
    const std::string word = lowerAscii(rest.substr(0, letters));
    const std::string_view after = trimBlanks(rest.substr(letters));
    for (const Word& each : kWords) {
        // A word without arguments followed by anything but '(' skips its row: "=count 5" is no
        // derived value, while "=count(x)" is told that =count takes nothing in parentheses.
        if (each.word != word || (!each.arguments && !after.empty() && !after.starts_with('(')))
            continue;
        DerivedValue value;
        value.kind = each.kind;
        if (!each.arguments)
            return after.empty() ? std::variant<DerivedValue, std::string>(value)
                                 : "=" + word + " takes nothing in parentheses";
        // "=sum", "=sum Amount" and "(" alone fail here; the word in the reason is the lowered
        // one.
        if (after.size() < 2 || !after.starts_with('(') || !after.ends_with(')'))
            return "=" + word + " takes its field in parentheses: =" + word + "(NAME)";
        if (auto problem = readArguments(after.substr(1, after.size() - 2), value))
            return *problem;
        return value;
    }
    return "the value '" + std::string(whole) + "' is no derived value: they are " + std::string(kForms);
}

// The names and values come out as stored, trimmed, so Parse reads the text back to the same
// value.
std::string Text(const DerivedValue& value)
{
    std::string text = wordOf(value.kind);
    if (value.kind != DerivedKind::Sum && value.kind != DerivedKind::Hash && value.kind != DerivedKind::First)
        return text;
    text += "(" + value.of.name;
    if (value.kind == DerivedKind::Hash)
        text += "," + std::to_string(value.digits);
    if (value.when) {
        text += " if " + value.when->name + "=";
        for (std::size_t at = 0; at < value.values.size(); ++at)
            text += (at == 0 ? "" : "|") + value.values[at];
    }
    return text + ")";
}

// Place first, then the field's type; only the kinds that name a field go on to namedProblem,
// which also fills in the FieldName indexes.
std::optional<std::string> Resolve(DerivedValue& value,
                                   const LayoutField& field,
                                   RecordKind kind,
                                   const std::vector<LayoutField>& detail,
                                   const std::vector<std::optional<DerivedValue>>& detailDerived)
{
    if (auto problem = placeProblem(value.kind, kind))
        return problem;
    if (auto problem = typeProblem(value, field))
        return problem;
    const bool names =
        value.kind == DerivedKind::Sum || value.kind == DerivedKind::Hash || value.kind == DerivedKind::First;
    return names ? namedProblem(value, field, detail, detailDerived) : std::nullopt;
}

} // namespace padwright::Derived
