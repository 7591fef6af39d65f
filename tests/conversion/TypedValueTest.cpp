/*
 * Checks the typed field conversions of padwright::Typed against tables of cases. Write turns an
 * input value into the field's fixed-width text, Canonical gives the normalized value that writing
 * stands for, and Read turns written text back into that value. Most tables run each case through
 * all three, so reading what was written must give the canonical value, and a refused value must
 * fail Write and Canonical with the same message. Problem must accept each field before use, and
 * its own tests check the column and message it reports for bad layouts. Further tests sweep more
 * than a thousand number layouts, compare QuickWrite with the general writers, and check how
 * TypeGuess types a column from sample values.
 */
#include "conversion/typed/TypedValue.h"

#include "conversion/typed/TypedParts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace padwright::Typed {
namespace {

// Builds a zero-filled, right-aligned number field, the layout most cases use. change runs last,
// so it can override any of these settings, as the blanks and rounding helpers below do. A point
// of 0 means the decimal point is implied rather than written.
LayoutField number(std::uint64_t length,
                   std::uint32_t scale = 0,
                   NumberSign sign = NumberSign::Minus,
                   char point = 0,
                   std::function<void(LayoutField&)> change = {})
{
    LayoutField field;
    field.type = FieldType::Number;
    field.length = length;
    field.scale = scale;
    field.sign = sign;
    field.point = point;
    field.align = Align::Right;
    field.pad = "0";
    if (change)
        change(field);
    return field;
}

// Builds a date field whose length is the format's size in bytes, since Problem rejects a format
// that is not as long as the field. input, when given, holds '|'-separated patterns that values
// are read by, in place of the default ISO patterns.
LayoutField date(std::string format, std::string input = {}, EmptyValue empty = EmptyValue::Default)
{
    LayoutField field;
    field.type = FieldType::Date;
    field.length = format.size();
    field.format = std::move(format);
    field.input = std::move(input);
    field.empty = empty;
    return field;
}

// Renders every setting that shapes a number into one line, so a trace or a failed comparison
// shows which of the many generated layouts is at fault. Enums are printed as their integer
// values.
std::string describe(const LayoutField& field)
{
    return "length " + std::to_string(field.length) + ", scale " + std::to_string(field.scale) + ", sign " +
           std::to_string(static_cast<int>(field.sign)) + ", point '" + std::string(1, field.point) +
           "', pad '" + field.pad + (field.align == Align::Right ? "' right" : "' left") + ", decimal '" +
           field.decimal + "', round " + std::to_string(static_cast<int>(field.round)) + ", empty " +
           std::to_string(static_cast<int>(field.empty)) + ", format '" + field.format + "'";
}

// One case that must write, normalize and read back. input goes into Write and Canonical, written
// is the exact text Write must produce, and canonical is both what Canonical gives for input and
// what Read gives for written.
struct WrittenCase
{
    const char* name;
    LayoutField field;
    std::string input;
    std::string written;
    std::string canonical;
    // False stands for a field the record lacks. Write then writes the field's empty form and
    // ignores input, as the date case that writes blanks for a real date shows.
    bool present = true;
};

// Writes each case, checks the bytes, and that the canonical value is what reading them gives.
void checkWritten(const WrittenCase& c)
{
    SCOPED_TRACE(std::string(c.name) + " ('" + c.input + "'; " + describe(c.field) + ")");
    // The layout must pass Problem first, so that any failure below lies in the value handling and
    // not in the field.
    ASSERT_EQ(Problem(c.field), std::nullopt);
    std::string out, fault;
    ASSERT_TRUE(Write(c.field, c.input, c.present, out, fault)) << fault;
    EXPECT_EQ(out, c.written);
    ASSERT_TRUE(Canonical(c.field, c.input, c.present, out, fault)) << fault;
    EXPECT_EQ(out, c.canonical);
    // Read is given the expected written text, not Write's output, so a wrong Write and a wrong
    // Read are reported apart.
    ASSERT_TRUE(Read(c.field, c.written, out, fault)) << fault;
    EXPECT_EQ(out, c.canonical);
}

// One value the field must refuse, with the exact message that both Write and Canonical must give.
struct FaultCase
{
    const char* name;
    LayoutField field;
    std::string input;
    std::string fault;
};

// Write fails with the fault, and Canonical with the same one.
void checkFault(const FaultCase& c)
{
    SCOPED_TRACE(std::string(c.name) + " ('" + c.input + "'; " + describe(c.field) + ")");
    ASSERT_EQ(Problem(c.field), std::nullopt);
    std::string out, fault, canonicalFault;
    // The value always counts as present here, so the fault comes from the value itself and not
    // from a missing field.
    EXPECT_FALSE(Write(c.field, c.input, true, out, fault)) << "wrote '" << out << "'";
    EXPECT_EQ(fault, c.fault);
    EXPECT_FALSE(Canonical(c.field, c.input, true, out, canonicalFault)) << "gave '" << out << "'";
    EXPECT_EQ(canonicalFault, c.fault);
}

constexpr NumberSign kMinus = NumberSign::Minus;

// Each case writes with Write, normalizes with Canonical and reads the written text back. An empty
// input writes zeros by default, while EmptyValue::Blank writes blanks that read back as an empty
// value.
TEST(TypedNumber, WritesAndReadsBack)
{
    // Makes a change that fills with blanks aligned as given. With blanks the minus sits next to
    // the digits, as in '   -1693', while with zeros it goes first, as in '-0001693'.
    const auto blanks = [](Align align) {
        return [align](LayoutField& field) {
            field.pad = " ";
            field.align = align;
        };
    };
    // Sets the input's decimal mark to a comma, so '.' can only group thousands, as in
    // '1.234.567,89'.
    const auto decimalComma = [](LayoutField& field) { field.decimal = ','; };
    // Makes a change that sets how values with more decimals than the scale are rounded.
    const auto round = [](Rounding rounding) {
        return [rounding](LayoutField& field) { field.round = rounding; };
    };
    // With an implied point, 1693.82 at scale 2 becomes the six digits 169382, zero-filled to
    // eight places; a written point takes a place of its own. Zoned signs fold the sign into one
    // digit: the last 2 of -1693.82 becomes 'K' and of +1693.82 'B', ZonedAscii writes a negative
    // 2 as 'r' and a positive one as plain '2', and ZonedLeading marks the leading 0 as '}' or
    // '{'. Half even rounds 2.345 to 2.34 but 2.355 to 2.36, and it rounds 2.3451 up as past the
    // half.
    const WrittenCase cases[] = {
        {"point implied", number(8, 2), "1693.82", "00169382", "1693.82"},
        {"point written", number(10, 2, kMinus, '.'), "1693.82", "0001693.82", "1693.82"},
        {"comma written as the point", number(10, 2, kMinus, ','), "1693.82", "0001693,82", "1693.82"},
        {"minus between fill and nothing", number(8), "-1693", "-0001693", "-1693"},
        {"trailing minus in the input", number(8), "1693-", "-0001693", "-1693"},
        {"plus in the input", number(8), " +1693 ", "00001693", "1693"},
        {"leading sign, positive", number(8, 0, NumberSign::Leading), "1693", "+0001693", "1693"},
        {"leading sign, negative", number(8, 0, NumberSign::Leading), "-1693", "-0001693", "-1693"},
        {"trailing sign, positive", number(8, 0, NumberSign::Trailing), "1693", "0001693+", "1693"},
        {"trailing sign, negative", number(8, 0, NumberSign::Trailing), "-1693", "0001693-", "-1693"},
        {"zoned, negative", number(9, 2, NumberSign::Zoned), "-1693.82", "00016938K", "-1693.82"},
        {"zoned, positive", number(9, 2, NumberSign::Zoned), "+1693.82", "00016938B", "1693.82"},
        {"ASCII zoned, negative", number(9, 2, NumberSign::ZonedAscii), "-1693.82", "00016938r", "-1693.82"},
        {"ASCII zoned, positive", number(9, 2, NumberSign::ZonedAscii), "1693.82", "000169382", "1693.82"},
        {"leading zoned, negative", number(9, 2, NumberSign::ZonedLeading), "-1693.82", "}00169382",
         "-1693.82"},
        {"leading zoned, positive", number(9, 2, NumberSign::ZonedLeading), "1693.82", "{00169382",
         "1693.82"},
        {"unsigned", number(6, 0, NumberSign::None), "1693", "001693", "1693"},
        {"blanks right", number(8, 0, kMinus, 0, blanks(Align::Right)), "-1693", "   -1693", "-1693"},
        {"blanks left", number(8, 0, kMinus, 0, blanks(Align::Left)), "-1693", "-1693   ", "-1693"},
        {"leading sign inside blanks", number(8, 0, NumberSign::Leading, 0, blanks(Align::Right)), "7",
         "      +7", "7"},
        {"zoned within blanks", number(6, 0, NumberSign::Zoned, 0, blanks(Align::Left)), "-1693", "169L  ",
         "-1693"},
        {"zero", number(5, 2), "0", "00000", "0.00"},
        {"negative zero", number(4), "-0", "0000", "0"},
        {"negative zero with decimals", number(5, 2, NumberSign::Leading), "-0.00", "+0000", "0.00"},
        {"minus a cent", number(5, 2), "-0.01", "-0001", "-0.01"},
        {"a cent with the point", number(5, 2, kMinus, '.', blanks(Align::Right)), ".01", " 0.01", "0.01"},
        {"largest positive that fits", number(5), "99999", "99999", "99999"},
        {"largest negative that fits", number(5), "-9999", "-9999", "-9999"},
        {"groups by the other mark, decimal comma", number(10, 2, kMinus, 0, decimalComma), "1.234.567,89",
         "0123456789", "1234567.89"},
        {"groups by commas", number(10, 2), "1,234,567.89", "0123456789", "1234567.89"},
        {"groups by apostrophes", number(6, 1), "1'234.5", "012345", "1234.5"},
        {"groups by blanks", number(6, 1), "-1 234.5", "-12345", "-1234.5"},
        {"groups by no-break spaces", number(6, 1), "1\u00A0234.5", "012345", "1234.5"},
        {"zeros beyond the scale are no precision", number(4, 2), "2.3400", "0234", "2.34"},
        {"30 digits stay exact", number(32, 2), "123456789012345678901234567890.12",
         "12345678901234567890123456789012", "123456789012345678901234567890.12"},
        {"half up", number(3, 2, kMinus, 0, round(Rounding::HalfUp)), "2.345", "235", "2.35"},
        {"half even rounds to the even digit", number(3, 2, kMinus, 0, round(Rounding::HalfEven)), "2.345",
         "234", "2.34"},
        {"half even, odd digit", number(3, 2, kMinus, 0, round(Rounding::HalfEven)), "2.355", "236", "2.36"},
        {"half up, the same", number(3, 2, kMinus, 0, round(Rounding::HalfUp)), "2.355", "236", "2.36"},
        {"half even beyond the half", number(3, 2, kMinus, 0, round(Rounding::HalfEven)), "2.3451", "235",
         "2.35"},
        {"rounding carries", number(4, 2, kMinus, 0, round(Rounding::HalfUp)), "9.995", "1000", "10.00"},
        {"rounded to zero loses its minus", number(3, 2, kMinus, 0, round(Rounding::HalfUp)), "-0.004", "000",
         "0.00"},
        {"rounded on 30 digits", number(32, 2, kMinus, 0, round(Rounding::HalfEven)),
         "123456789012345678901234567890.125", "12345678901234567890123456789012",
         "123456789012345678901234567890.12"},
        {"empty is zero", number(4, 2), "", "0000", "0.00"},
        {"a field the record lacks is empty", number(4, 2, kMinus, '.'), "", "0.00", "0.00", false},
        {"empty in blanks",
         number(4, 2, kMinus, 0, [](LayoutField& field) { field.empty = EmptyValue::Blank; }), " ", "    ",
         ""},
    };
    // Zero keeps its scale on the canonical side, so 0 reads back as 0.00. A zero never keeps its
    // minus, whether written as -0 or rounded from -0.004. The 32-digit cases hold more digits
    // than a double carries exactly, and 9.995 carries to 10.00, which still fits four places.
    for (const WrittenCase& c : cases)
        checkWritten(c);
}

TEST(TypedNumber, FailsValuesItCannotWrite)
{
    // Turns rounding on, so a value with extra decimals fails only when the rounded result
    // outgrows the field, as 9.995 does by becoming 10.00 in three places.
    const auto rounds = [](LayoutField& field) { field.round = Rounding::HalfUp; };
    // Group separators must come in groups of three, of one kind, after a nonzero first group and
    // only before the decimal mark, so 12,34, 0,123 and 1,234 567 fail. A minus or a leading sign
    // takes one of the five places, so -99999 and a signed 99999 do not fit. A value longer than
    // 40 characters is quoted as its first 40 followed by '...'.
    const FaultCase cases[] = {
        {"no number", number(5), "N/A", "'N/A' is not a number with the decimal mark '.'"},
        {"two marks", number(5), "1.2.3", "'1.2.3' is not a number with the decimal mark '.'"},
        {"groups not of three", number(5), "12,34", "'12,34' is not a number with the decimal mark '.'"},
        {"a group after the mark", number(9, 3), "1.234,567",
         "'1.234,567' is not a number with the decimal mark '.'"},
        {"two kinds of separator", number(9), "1,234 567",
         "'1,234 567' is not a number with the decimal mark '.'"},
        {"a leading zero group", number(5), "0,123", "'0,123' is not a number with the decimal mark '.'"},
        {"an exponent", number(5), "1e5", "'1e5' is not a number with the decimal mark '.'"},
        {"two signs", number(5), "-5-", "'-5-' is not a number with the decimal mark '.'"},
        {"only a mark", number(5), ".", "'.' is not a number with the decimal mark '.'"},
        {"one digit too many", number(5), "100000", "'100000' has too many digits for a number of 5 places"},
        {"the minus takes a place", number(5), "-99999",
         "'-99999' has too many digits for a number of 5 places"},
        {"a leading sign takes a place", number(5, 0, NumberSign::Leading), "99999",
         "'99999' has too many digits for a number of 5 places"},
        {"rounding carries past the field", number(3, 2, kMinus, 0, rounds), "9.995",
         "'9.995' has too many digits for a number of 3 places"},
        {"more decimals than the scale", number(5, 2), "2.345",
         "'2.345' has more than the field's 2 decimals, and the field does not round"},
        {"decimals in a whole number", number(5), "2.5",
         "'2.5' has decimals, and the field holds whole numbers without rounding"},
        {"negative and unsigned", number(5, 0, NumberSign::None), "-5",
         "'-5' is negative, and the field's numbers have no sign"},
        {"empty where it may not be",
         number(5, 0, kMinus, 0, [](LayoutField& field) { field.empty = EmptyValue::Error; }), "",
         "the value is empty, and the field needs a number"},
        {"a long value is quoted in part", number(5), std::string(60, 'x'),
         "'" + std::string(40, 'x') + "...' is not a number with the decimal mark '.'"},
    };
    // EmptyValue::Error turns an empty input from a zero into a fault, and every case here must
    // fail Canonical with Write's message.
    for (const FaultCase& c : cases)
        checkFault(c);
}

// Read checks written text against the field's own sign and point layout and names that layout in
// its fault, rather than accepting any number it could parse.
TEST(TypedNumber, ReadFailsFieldsNotWrittenByItsSign)
{
    struct Case
    {
        LayoutField field;
        std::string written;
        std::string fault;
    };
    // A zone letter is accepted only as the last digit, and a leading or trailing sign must sit in
    // its place. A plain minus may not stand among the digits, and a written point must stand
    // exactly scale digits from the end. With blank fill aligned right, trailing blanks make '12
    // ' no number.
    const Case cases[] = {
        {number(5, 0, NumberSign::Zoned), "00A12", "'00A12' is not a number with a zoned sign"},
        {number(5, 0, NumberSign::Leading), "00012", "'00012' is not a number with a leading sign"},
        {number(5, 0, NumberSign::Trailing), "+0012", "'+0012' is not a number with a trailing sign"},
        {number(5), "00-12", "'00-12' is not a number"},
        {number(5, 0, NumberSign::None), "-0012", "'-0012' is not a number without a sign"},
        {number(6, 2, kMinus, '.'), "001234",
         "'001234' is not a number with the point '.' before 2 decimals"},
        {number(6, 2, kMinus, '.'), "01.234",
         "'01.234' is not a number with the point '.' before 2 decimals"},
        {number(5, 0, kMinus, 0, [](LayoutField& field) { field.pad = " "; }), "12   ",
         "'12   ' is not a number"},
    };
    for (const Case& c : cases) {
        std::string out, fault;
        EXPECT_FALSE(Read(c.field, c.written, out, fault)) << c.written << " read as " << out;
        EXPECT_EQ(fault, c.fault);
    }
    // A zoned field whose last digit carries no zone reads as positive, so 00012 gives 12.
    std::string out, fault;
    EXPECT_TRUE(Read(number(5, 0, NumberSign::Zoned), "00012", out, fault))
        << "an unsigned last digit is positive, as zoned decimal's unsigned zone";
    EXPECT_EQ(out, "12");
    // A field of only blanks reads as an empty value rather than failing, even though zeros are
    // this field's pad.
    EXPECT_TRUE(Read(number(3, 0, NumberSign::Zoned), "   ", out, fault));
    EXPECT_EQ(out, "") << "blanks are an empty value";
}

// The largest value that fits places digits with scale of them after the decimal mark.
std::string nines(std::size_t places, std::uint32_t scale, char decimal)
{
    // The whole part has places minus scale digits, or is a single 0 when the decimals take every
    // place: nines(5, 2, '.') is 999.99 and nines(2, 2, ',') is 0,99.
    std::string value = places > scale ? std::string(places - scale, '9') : "0";
    if (scale > 0)
        value += decimal + std::string(scale, '9');
    return value;
}

// Number fields of every sign, point (implied, '.', ','), scale 0 to 3, fill (zeros, blanks on
// either side, stars), decimal mark, rounding and empty value, in two lengths; those that can be used.
std::vector<LayoutField> numberFields()
{
    // Zero fill is tried only on the right, since Problem rejects zeros after a left-aligned
    // number; blanks are tried on both sides, and a star serves as a pad that is no digit.
    const std::pair<const char*, Align> paddings[] = {
        {"0", Align::Right}, {" ", Align::Right}, {" ", Align::Left}, {"*", Align::Right}};
    std::vector<LayoutField> fields;
    // The sign loop casts each int from 0 up to NumberSign::None, so every enumerator at or below
    // None is tried with every other setting.
    for (int sign = 0; sign <= static_cast<int>(NumberSign::None); ++sign)
        for (char point : {'\0', '.', ','})
            for (std::uint32_t scale = 0; scale <= 3; ++scale)
                for (const auto& [pad, align] : paddings)
                    for (char decimal : {'.', ','})
                        for (Rounding round : {Rounding::Error, Rounding::HalfEven, Rounding::HalfUp})
                            for (EmptyValue empty : {EmptyValue::Default, EmptyValue::Blank})
                                for (std::uint64_t length : {6, 8}) {
                                    LayoutField field =
                                        number(length, scale, static_cast<NumberSign>(sign), point);
                                    field.pad = pad;
                                    field.align = align;
                                    field.decimal = decimal;
                                    field.round = round;
                                    field.empty = empty;
                                    // Combinations that Problem rejects, such as a written point
                                    // with scale 0 or no room for the decimals, are dropped rather
                                    // than tested.
                                    if (!Problem(field))
                                        fields.push_back(field);
                                }
    return fields;
}

// Write and Canonical fail alike, and when they succeed, Read gives back from the written field
// what Canonical gives.
void checkWayBack(const LayoutField& field, const std::string& value)
{
    SCOPED_TRACE("'" + value + "'");
    std::string written, writeFault, canonical, canonicalFault, back, readFault;
    // Both calls get the value as present, so only the value decides whether they fail.
    const bool wrote = Write(field, value, true, written, writeFault);
    // Write and Canonical must agree on success, and when both fail they must give the exact same
    // message.
    ASSERT_EQ(wrote, Canonical(field, value, true, canonical, canonicalFault))
        << writeFault << canonicalFault;
    if (!wrote) {
        EXPECT_EQ(writeFault, canonicalFault);
        return;
    }
    // A written field must have exactly the field's length, whatever the sign, pad or rounding.
    EXPECT_EQ(written.size(), field.length) << written;
    ASSERT_TRUE(Read(field, written, back, readFault)) << readFault;
    // The round trip must land on the canonical form character for character, not merely on an
    // equal number.
    EXPECT_EQ(back, canonical) << "written '" << written << "'";
}

TEST(TypedNumber, CanonicalIsWhatReadGivesBackFromWrite)
{
    // The values mix zeros with signs, group marks of both kinds, halves that only some roundings
    // accept, a trailing minus, a bare decimal mark and 30 digits. Many fail under some layouts,
    // and for those only the matching faults are checked.
    const std::string values[] = {"0",
                                  "-0",
                                  "-0.00",
                                  "+0.000",
                                  "-0.01",
                                  "0.01",
                                  "7",
                                  "-7",
                                  "1693.82",
                                  "-1693.82",
                                  "1693.825",
                                  "-1693.835",
                                  "1,234.5",
                                  "1.234,5",
                                  "1 234,5",
                                  "12,34",
                                  "1'234",
                                  "",
                                  "  ",
                                  "N/A",
                                  "9.995",
                                  "-9.995",
                                  "0.5",
                                  "-0.5",
                                  "0.005",
                                  "-0.005",
                                  "5-",
                                  ",5",
                                  "123456789012345678901234567890"};
    const std::vector<LayoutField> fields = numberFields();
    // Guards against Problem rejecting nearly every generated layout, which would let the sweep
    // pass while testing little.
    EXPECT_GT(fields.size(), 1000u);
    for (const LayoutField& field : fields) {
        SCOPED_TRACE(describe(field));
        for (const std::string& value : values)
            checkWayBack(field, value);
        // The largest values that fit, positive and negative, and one digit more.
        const bool twoSigns = field.sign == NumberSign::Leading || field.sign == NumberSign::Trailing;
        // Counts the places left for digits: a leading or trailing sign always takes one, as does
        // a written point. The plain minus takes one only for negatives, and the zoned signs ride
        // in a digit.
        const std::size_t places = field.length - (twoSigns ? 1 : 0) - (field.point ? 1 : 0);
        const std::string largest = nines(places, field.scale, field.decimal);
        // Worked for length 6, a plain minus, a written '.' and scale 2: places is 5, the largest
        // value is 999.99 and the most negative is -99.99, the minus costing a whole digit. With a
        // zoned sign the most negative would be -999.99.
        const std::string smallest =
            "-" + nines(places - (field.sign == NumberSign::Minus ? 1 : 0), field.scale, field.decimal);
        std::string out, fault;
        EXPECT_TRUE(Write(field, largest, true, out, fault)) << fault;
        // A nine put before the largest value is one digit too many and must fail.
        EXPECT_FALSE(Write(field, "9" + largest, true, out, fault)) << out;
        // An unsigned field refuses the negative bound, while every signed field must take it.
        EXPECT_EQ(Write(field, smallest, true, out, fault), field.sign != NumberSign::None) << fault;
        // -9 followed by the digits of the most negative value is likewise one digit too long.
        EXPECT_FALSE(Write(field, "-9" + smallest.substr(1), true, out, fault)) << out;
        for (const std::string& value : {largest, smallest, "9" + largest})
            checkWayBack(field, value);
        // Stops at the first layout that fails, so one fault is not repeated across the many
        // layouts that follow.
        if (HasFailure())
            return;
    }
}

// The quick way writes exactly what the general way writes, wherever it takes a value.
TEST(TypedNumber, TheQuickWayWritesWhatTheGeneralWayWrites)
{
    // Besides common values, the list holds shapes QuickWrite may decline, such as a comma, a bare
    // point, too many digits or excess decimals.
    const std::string values[] = {"0",   "-0",     "-0.00",    "0.01",     "-0.01",  "7",       "-7",
                                  "007", "-00.50", "1693.82",  "-1693.82", "1693.8", "99999",   "-99999",
                                  "1.5", "1,5",    "12345678", "1.",       ".5",     "1693.825"};
    std::size_t quick = 0;
    for (const LayoutField& field : numberFields()) {
        SCOPED_TRACE(describe(field));
        for (const std::string& value : values) {
            SCOPED_TRACE(value);
            // The buffer starts as question marks, so any byte QuickWrite leaves unwritten shows
            // up in the comparison.
            std::string written(static_cast<std::size_t>(field.length), '?');
            // False means QuickWrite declined the value, leaving it to the general way, and
            // nothing is compared.
            if (!QuickWrite(field, value, written.data()))
                continue;
            ++quick;
            std::string general, fault;
            // Wherever QuickWrite wrote, the general number writer must succeed and give the very
            // same bytes.
            ASSERT_TRUE(Numbers::Write(field, value, true, general, fault)) << fault;
            ASSERT_EQ(written, general);
        }
    }
    EXPECT_GT(quick, 1000u); // it takes the common values
    LayoutField iso = date("YYYYMMDD");
    // Real ISO dates, including the leap days of 2024 and 2000 and the year 0001, must come out of
    // QuickWrite as Dates::Write writes them.
    for (const char* value : {"2024-03-05", "2024-02-29", "2000-02-29", "1969-12-31", "0001-01-01"}) {
        std::string written(8, '?'), general, fault;
        ASSERT_TRUE(QuickWrite(iso, value, written.data())) << value;
        ASSERT_TRUE(Dates::Write(iso, value, true, general, fault)) << fault;
        EXPECT_EQ(written, general);
    }
    // QuickWrite must decline impossible days and months, a month not written with two digits, and
    // the year 0000. The test asks only that it declines, not how the general way then answers.
    for (const char* value :
         {"2023-02-29", "1900-02-29", "2024-13-01", "2024-00-10", "2024-3-05", "0000-01-01"}) {
        std::string written(8, '?');
        EXPECT_FALSE(QuickWrite(iso, value, written.data())) << value; // left to the general way
    }
}

// Dates are written by the field's format. Canonical gives ISO order, with a space between date
// and time, holding only the parts the format has.
TEST(TypedDate, WritesAndReadsBack)
{
    // YY holds 1969 to 2068, so 69 and 68 read back as 1969 and 2068. YYDDD counts days from the
    // start of the year: 2023-03-01 is 31 + 28 + 1, day 060, and 2024-12-31 is day 366 of a leap
    // year. With DD/MM/YYYY|MM/DD/YYYY, 01/13/2024 fails the first pattern as month 13 and is
    // taken by the second. A missing field writes blanks whatever its value, and EmptyValue::Zero
    // writes zeros for each part while keeping the literals.
    const WrittenCase cases[] = {
        {"year, month, day", date("YYYYMMDD"), "2024-03-05", "20240305", "2024-03-05"},
        {"leap day", date("YYYYMMDD"), "2024-02-29", "20240229", "2024-02-29"},
        {"leap day of a century divisible by 400", date("YYYYMMDD"), "2000-02-29", "20000229", "2000-02-29"},
        {"two-digit year", date("YYMMDD"), "2024-03-05", "240305", "2024-03-05"},
        {"first year of YY", date("YYMMDD"), "1969-01-01", "690101", "1969-01-01"},
        {"last year of YY", date("YYMMDD"), "2068-12-31", "681231", "2068-12-31"},
        {"day first", date("DDMMYYYY"), "2024-03-05", "05032024", "2024-03-05"},
        {"day of a leap year", date("YYDDD"), "2024-12-31", "24366", "2024-12-31"},
        {"day of a common year", date("YYDDD"), "2023-03-01", "23060", "2023-03-01"},
        {"with literals", date("YYYY/MM/DD"), "2024-03-05", "2024/03/05", "2024-03-05"},
        {"time of a date and time", date("HHmmss"), "2024-03-05T14:30:05", "143005", "14:30:05"},
        {"time without seconds", date("HH:mm"), "2024-03-05 14:30:05", "14:30", "14:30"},
        {"date and time", date("YYYY-MM-DD HH:mm:ss"), "2024-03-05T14:30:05", "2024-03-05 14:30:05",
         "2024-03-05 14:30:05"},
        {"time missing is midnight", date("YYYYMMDDHHmmss"), "2024-03-05", "20240305000000",
         "2024-03-05 00:00:00"},
        {"year and month", date("YYYYMM"), "2024-03-05", "202403", "2024-03"},
        {"year only", date("YYYY"), "2024-03-05", "2024", "2024"},
        {"blanks around", date("YYYYMMDD"), " 2024-03-05 ", "20240305", "2024-03-05"},
        {"input patterns of the field", date("YYYYMMDD", "DD.MM.YYYY|DD.MM.YY"), "05.03.24", "20240305",
         "2024-03-05"},
        {"the first pattern giving a real date", date("YYYYMMDD", "DD/MM/YYYY|MM/DD/YYYY"), "01/13/2024",
         "20240113", "2024-01-13"},
        {"day of the year in", date("YYYYMMDD", "YYYYDDD"), "2024060", "20240229", "2024-02-29"},
        {"time in", date("HHmm", "HH:mm"), "09:05", "0905", "09:05"},
        {"empty is blank", date("YYYYMMDD"), "", "        ", ""},
        {"a field the record lacks", date("YYMMDD"), "2024-01-01", "      ", "", false},
        {"empty as zeros", date("YYYY-MM-DD", "", EmptyValue::Zero), "", "0000-00-00", ""},
        // Zeros that are a real moment read as it, not as empty.
        {"midnight", date("HHmmss"), "2024-03-05T00:00:00", "000000", "00:00:00"},
        {"the year 2000 alone", date("YY"), "2000-06-01", "00", "2000"},
        {"empty as zeros of a time", date("HHmm", "", EmptyValue::Zero), "", "0000", "00:00"},
    };
    // Zeros that form a real value, such as midnight or the YY year 00 standing for 2000, read as
    // that value; only zeros that make no date read as empty, as the read cases of the next test
    // show.
    for (const WrittenCase& c : cases)
        checkWritten(c);
}

TEST(TypedDate, FailsValuesThatAreNoRealDate)
{
    // The default input patterns, named together in the fault when a value matches none of them.
    const std::string defaults = "YYYY-MM-DD, YYYY-MM-DDTHH:mm:ss or YYYY-MM-DD HH:mm:ss";
    // A value that has the shape of one pattern but is no real date names that one pattern, while
    // a value matching no shape names all of them. Each part needs its full count of digits, so
    // 2024-3-5 matches nothing. YY refuses years it could not read back, and 2023 has no day 366.
    const FaultCase cases[] = {
        {"no leap day in 2023", date("YYYYMMDD"), "2023-02-29", "'2023-02-29' is no real date by YYYY-MM-DD"},
        {"no leap day in 1900", date("YYYYMMDD"), "1900-02-29", "'1900-02-29' is no real date by YYYY-MM-DD"},
        {"month 13", date("YYYYMMDD"), "2024-13-01", "'2024-13-01' is no real date by YYYY-MM-DD"},
        {"hour 25", date("HHmmss"), "2024-01-01T25:00:00",
         "'2024-01-01T25:00:00' is no real date by YYYY-MM-DDTHH:mm:ss"},
        {"no date", date("YYYYMMDD"), "N/A", "'N/A' is no date by " + defaults},
        {"another order", date("YYYYMMDD"), "05.03.2024", "'05.03.2024' is no date by " + defaults},
        {"digit for digit", date("YYYYMMDD"), "2024-3-5", "'2024-3-5' is no date by " + defaults},
        {"only the patterns given", date("YYYYMMDD", "DD.MM.YYYY"), "2024-03-05",
         "'2024-03-05' is no date by DD.MM.YYYY"},
        {"before YY's years", date("YYMMDD"), "1968-12-31",
         "'1968-12-31' has a year that YY cannot hold: only 1969 to 2068 read back"},
        {"after YY's years", date("YYMMDD"), "2069-01-01",
         "'2069-01-01' has a year that YY cannot hold: only 1969 to 2068 read back"},
        {"day 366 of a common year", date("YYYYMMDD", "YYYYDDD"), "2023366",
         "'2023366' is no real date by YYYYDDD"},
        {"empty where it may not be", date("YYYYMMDD", "", EmptyValue::Error), "",
         "the value is empty, and the field needs a date"},
    };
    for (const FaultCase& c : cases)
        checkFault(c);

    // A written text to read back: an empty fault means the text must read as an empty value,
    // otherwise Read must fail with that fault. Either way out stays empty.
    struct ReadCase
    {
        LayoutField field;
        std::string written;
        std::string fault; // empty: reads as empty
    };
    // Fields of all zeros or all blanks read as empty, literals included. A zero day in an
    // otherwise real date, a short field or the wrong literals fail.
    const ReadCase reads[] = {
        {date("YYYYMMDD"), "20230229", "'20230229' is no date by YYYYMMDD"},
        {date("YYYYMMDD"), "2024030 ", "'2024030 ' is no date by YYYYMMDD"},
        {date("YYYY-MM-DD"), "2024/03/05", "'2024/03/05' is no date by YYYY-MM-DD"},
        {date("YYYYMMDD"), "20240000", "'20240000' is no date by YYYYMMDD"},
        {date("YYYYMMDD"), "00000000", ""},
        {date("YYYY-MM-DD"), "0000-00-00", ""},
        {date("YYYY-MM-DD"), "          ", ""},
    };
    for (const ReadCase& c : reads) {
        std::string out, fault;
        // Read must succeed exactly for the cases that have no fault.
        EXPECT_EQ(Read(c.field, c.written, out, fault), c.fault.empty()) << c.written;
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(out, "");
    }
}

// A constant writes its value whatever the input or presence, aligned and padded to its length,
// and Read accepts only text equal to that written form.
TEST(TypedConstant, WritesItsValueAndReadsOnlyIt)
{
    LayoutField code;
    code.type = FieldType::Constant;
    code.value = "D";
    LayoutField version = code;
    version.value = "01";
    version.length = 4;
    version.align = Align::Right;
    version.pad = "0";
    // Ü and the pad · each take more than one byte in UTF-8, yet the field is filled to three
    // characters, not three bytes.
    LayoutField wide = code;
    wide.value = "Ü";
    wide.length = 3;
    wide.pad = "·";
    // An empty constant is a filler made only of its pad; the three blanks it writes are the pad
    // that Read names in its fault.
    LayoutField filler = code;
    filler.value = "";
    filler.length = 3;
    // Every input is ignored, and version is written even though the record lacks it.
    const WrittenCase cases[] = {
        {"record type", code, "ignored", "D", "D"},
        {"aligned and padded", version, "", "0001", "01", false},
        {"counted in characters", wide, "", "Ü··", "Ü"},
        {"a filler", filler, "", "   ", ""},
    };
    for (const WrittenCase& c : cases)
        checkWritten(c);

    // Read refuses any other text, including the value padded on the wrong side, and a filler
    // holding anything but its pad.
    std::string out, fault;
    EXPECT_FALSE(Read(code, "X", out, fault));
    EXPECT_EQ(fault, "holds 'X', not the constant 'D'");
    EXPECT_FALSE(Read(version, "01  ", out, fault));
    EXPECT_EQ(fault, "holds '01  ', not the constant '01'");
    EXPECT_FALSE(Read(filler, "ab ", out, fault));
    EXPECT_EQ(fault, "holds 'ab ', not only its pad ' '");
}

// A text field with a letter case maps each UTF-8 character, and Write and Canonical both give the
// mapped text.
TEST(TypedText, LetterCaseMapsEachCharacter)
{
    // A default LayoutField counts as a text; this one gets a case and room for 20 characters.
    LayoutField upper;
    upper.letterCase = LetterCase::Upper;
    upper.length = 20;
    LayoutField lower = upper;
    lower.letterCase = LetterCase::Lower;
    struct Case
    {
        const char* name;
        // A reference, so the cases share upper and lower rather than copying them; both outlive
        // the table.
        const LayoutField& field;
        std::string input, want;
    };
    // Bytes that form no UTF-8 character, such as a lone 0xFF or a 0xC3 lead byte at the end, pass
    // through unchanged, while the ASCII letters around them are still mapped.
    const Case cases[] = {
        {"ASCII and Latin", upper, "rue ÿ é", "RUE Ÿ É"},
        {"lower", lower, "ÀB Σ", "àb σ"},
        {"bytes that are no UTF-8 pass", upper,
         "a\xFF"
         "b\xC3",
         "A\xFF"
         "B\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsTyped(c.field));
        std::string out, fault;
        ASSERT_TRUE(Write(c.field, c.input, true, out, fault));
        EXPECT_EQ(out, c.want);
        ASSERT_TRUE(Canonical(c.field, c.input, true, out, fault));
        EXPECT_EQ(out, c.want);
        // Read returns the text untouched, keeping its blanks and not mapping its case.
        ASSERT_TRUE(Read(c.field, " As Written ", out, fault));
        EXPECT_EQ(out, " As Written ") << "the engine takes a text's pads off itself";
    }
    // With the value absent, Write gives an empty text in place of what out held before.
    std::string out = "stale", fault;
    ASSERT_TRUE(Write(upper, "ignored", false, out, fault));
    EXPECT_EQ(out, "");
}

// Applies a change to a copy, so a case can alter one setting of a helper-built field inline.
LayoutField changed(LayoutField field, const std::function<void(LayoutField&)>& change)
{
    change(field);
    return field;
}

// A layout Problem must reject, with the column it must name and its exact message.
struct ProblemCase
{
    const char* name;
    LayoutField field;
    std::string column, message;
};

void checkProblem(const ProblemCase& c)
{
    SCOPED_TRACE(c.name);
    // Problem judges the field alone, without a value, and names the offending layout column along
    // with the message.
    const std::optional<FieldProblem> problem = Problem(c.field);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->column, c.column);
    EXPECT_EQ(problem->message, c.message);
}

TEST(TypedField, DateAndConstantProblemsNameTheLayoutColumn)
{
    // The parts a format may hold, listed in the messages about letters that form no part.
    const std::string parts = "(YYYY, YY, MM, DD, DDD, HH, mm, ss)";
    // Makes a change that overrides the length the date helper took from the format.
    const auto sized = [](std::uint64_t length) {
        return [length](LayoutField& field) { field.length = length; };
    };
    // A constant of three characters in a field of two, which Problem must reject.
    LayoutField constant;
    constant.type = FieldType::Constant;
    constant.value = "ABC";
    constant.length = 2;
    // A format is read as parts such as YYYY and DD, so YYY is no part, and YYYYMMDDD holds a day
    // of the year beside its month. Every input pattern must give each part the format writes, and
    // none may be empty between '|' marks.
    const ProblemCase cases[] = {
        {"format of another length", changed(date("YYYYMMDD"), sized(6)), "format",
         "the format 'YYYYMMDD' is 8 characters long, not the field's 6"},
        {"no format", changed(date(""), sized(6)), "format", "a date needs a format, such as YYYYMMDD"},
        {"format without a part", date("ABC"), "format",
         "the format 'ABC' has no part of a date or a time " + parts},
        {"letters that make no part", date("YYYMMDD"), "format",
         "the format 'YYYMMDD' has 'YYY', which is no part of a date or a time " + parts},
        {"a part twice", date("YYYYMMDDYY"), "format", "the format 'YYYYMMDDYY' has the year twice"},
        {"no year", date("MMDD"), "format", "the format 'MMDD' has no year for its month or day"},
        {"minutes without hours", date("mmss"), "format",
         "the format 'mmss' has a time without its hours and minutes (HH and mm)"},
        {"day of the year beside a month", date("YYYYMMDDD"), "format",
         "the format 'YYYYMMDDD' has a day of the year (DDD) beside a month or a day"},
        {"input without the day", date("YYYYMMDD", "YYYY-MM"), "input",
         "the input pattern 'YYYY-MM' gives no day, which the format 'YYYYMMDD' writes"},
        {"an empty input pattern", date("YYYYMMDD", "YYYY-MM-DD|"), "input",
         "the input patterns 'YYYY-MM-DD|' have an empty one"},
        {"an input pattern that is none", date("YYYYMMDD", "YYYY-MM-DDDD"), "input",
         "the input pattern 'YYYY-MM-DDDD' has 'DDDD', which is no part of a date or a time " + parts},
        {"a constant too long", constant, "value",
         "the constant 'ABC' is 3 characters long, longer than the field's 2"},
        {"scale on a date", changed(date("YYYYMMDD"), [](LayoutField& field) { field.scale = 2; }), "scale",
         "a scale is for numbers, not for a date"},
        {"letter case on a constant",
         changed(constant, [](LayoutField& field) { field.letterCase = LetterCase::Lower; }), "case",
         "a letter case is for texts, not for a constant"},
    };
    for (const ProblemCase& c : cases)
        checkProblem(c);
    // Patterns may give more than the format writes, and a pattern may hold a time with its date.
    // Each one here gives a year and enough to find the day of the year that YYDDD writes.
    EXPECT_EQ(Problem(date("YYDDD", "YYYY-MM-DD|DD.MM.YY|HH:mm YYYYDDD")), std::nullopt);
}

TEST(TypedField, NumberAndTextProblemsNameTheLayoutColumn)
{
    // Starts from a valid number(8, 2), so each case breaks just one setting.
    const auto numberWith = [](const std::function<void(LayoutField&)>& change) {
        return changed(number(8, 2), change);
    };
    // changed({}, ...) starts from a default field, which Problem treats as a text.
    const auto textWith = [](const std::function<void(LayoutField&)>& change) { return changed({}, change); };
    // A leading sign needs a place besides at least one digit. A written point needs a digit
    // before it, itself and the scale's decimals, so number(3, 2) with '.' would need four places.
    // Pads that are digits or zone letters would read as part of the number, and a value starting
    // with '=' is taken as derived from other fields.
    const ProblemCase cases[] = {
        {"scale on a text", textWith([](LayoutField& field) { field.scale = 2; }), "scale",
         "a scale is for numbers, not for a text"},
        {"sign on a text", textWith([](LayoutField& field) { field.sign = NumberSign::Zoned; }), "sign",
         "a sign is for numbers, not for a text"},
        {"input patterns on a text", textWith([](LayoutField& field) { field.input = "YYYY"; }), "input",
         "input patterns are for dates, not for a text"},
        {"a pad of two", textWith([](LayoutField& field) { field.pad = "ab"; }), "pad",
         "the pad 'ab' is not one character"},
        {"format on a number", numberWith([](LayoutField& field) { field.format = "YYYY"; }), "format",
         "a format is for dates, not for a number"},
        {"letter case on a number",
         numberWith([](LayoutField& field) { field.letterCase = LetterCase::Upper; }), "case",
         "a letter case is for texts, not for a number"},
        {"a plain value on a number", numberWith([](LayoutField& field) { field.value = "5"; }), "value",
         "the value '5' is placed only by a constant; a number takes its value from its input"},
        {"a derived value", numberWith([](LayoutField& field) { field.value = "=price*2"; }), "value",
         "the value '=price*2' would be worked out from other fields, which is not known yet"},
        {"no room beside a leading sign", number(1, 0, NumberSign::Leading), "length",
         "a number of 1 place has no room for a leading sign and a digit"},
        {"no room for the point and decimals", number(3, 2, kMinus, '.'), "length",
         "a number of 3 places has no room for a digit before the point, the point and 2 decimals"},
        {"no room for the decimals", number(2, 3), "length",
         "a number of 2 places has no room for 3 decimals"},
        {"an odd point", number(8, 2, kMinus, ';'), "point",
         "a number's point is written as '.' or ',', or implied; not ';'"},
        {"a point without decimals", number(8, 0, kMinus, '.'), "point",
         "the point '.' is written only before decimals, and the scale is 0"},
        {"an odd decimal mark", numberWith([](LayoutField& field) { field.decimal = ';'; }), "decimal",
         "the input's decimal mark is '.' or ',', not ';'"},
        {"zeros after a number", numberWith([](LayoutField& field) { field.align = Align::Left; }), "pad",
         "a number aligned left cannot be filled with '0': the zeros would count; pad it with blanks or "
         "align it "
         "right"},
        {"a pad that reads as a digit", numberWith([](LayoutField& field) { field.pad = "9"; }), "pad",
         "the pad '9' would read as part of the number"},
        {"a zone letter as the pad", numberWith([](LayoutField& field) { field.pad = "}"; }), "pad",
         "the pad '}' would read as part of the number"},
        {"a number's pad not ASCII", numberWith([](LayoutField& field) { field.pad = "·"; }), "pad",
         "a number's pad is one ASCII character, not '·'"},
    };
    for (const ProblemCase& c : cases)
        checkProblem(c);
}

// TypeGuess collects sample values through see, and applied turns a base field into the number,
// date or text field they all fit.
TEST(TypeGuess, TypesAColumnByItsValues)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> values;
        LayoutField want;
    };
    LayoutField text;
    text.length = 5;
    LayoutField isoDate = text;
    isoDate.type = FieldType::Date;
    isoDate.format = "YYYYMMDD";
    isoDate.length = 8;
    // 12.5, -3 and 1,234.75 give at most four whole digits and two decimals, plus a place for the
    // minus, hence number(7, 2). Leading zeros count, so 007 needs three places. A negative zero
    // takes no minus place, so -0.00 and 5 fit number(3, 2). Empty and blank values are passed
    // over, while one impossible date or non-number leaves the base text unchanged.
    const Case cases[] = {
        {"numbers: longest decimals, most digits, a place for the minus",
         {"12.5", "", "-3", "1,234.75"},
         number(7, 2)},
        {"leading zeros keep their places", {"007", "12"}, number(3)},
        {"a negative zero needs no minus", {"-0.00", "5"}, number(3, 2)},
        {"ISO dates", {"2024-02-29", " ", "2023-12-31"}, isoDate},
        {"a date that is none", {"2024-02-29", "2023-02-29"}, text},
        {"a value that is no number", {"12", "N/A"}, text},
        {"a decimal comma is no number by default", {"1,5"}, text},
        {"no value", {"", ""}, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeGuess guess;
        for (const std::string& value : c.values)
            guess.see(value);
        const LayoutField field = guess.applied(text);
        // Comparing the descriptions first makes a mismatch readable; the field comparison then
        // catches any setting describe does not print, such as the type.
        EXPECT_EQ(describe(field), describe(c.want));
        EXPECT_EQ(field, c.want);
        // Every sample must then write into the guessed field, so each guess holds all of its own
        // samples.
        for (const std::string& value : c.values) {
            std::string out, fault;
            EXPECT_TRUE(Write(field, value, true, out, fault)) << fault;
        }
    }
}

} // namespace
} // namespace padwright::Typed
