// Typed layouts through the whole engine: written, checked after writing, and read back, in every
// reading, unit and code page.

#include "TempDir.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"
#include "conversion/back/FixedRecords.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/layout/RecordImage.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace padwright {
namespace {

using test::readFile;
using test::RecordingObserver;
using test::TempDir;
using test::writeFile;

// A record-type code, a key, a name in capitals, an amount with two implied decimals and a zoned
// sign, and a date: the kind of record a receiving system publishes.
std::vector<LayoutField> intakeLayout(WidthUnit unit)
{
    // The layout, parsed from a layout file, has five fields and fills 28 places. Its start and
    // length columns are counted in whatever unit the caller passes, so the same text serves
    // bytes, characters and display columns.
    auto parsed = LayoutFile::Parse("column,start,length,type,value,scale,sign,format,case\n"
                                    "kind,0,1,constant,D,,,,\n"
                                    "id,1,4,number,,,,,\n"
                                    "name,5,6,text,,,,,upper\n"
                                    "amount,11,9,number,,2,zoned,,\n"
                                    "paid,20,8,date,,,,YYYYMMDD,\n",
                                    unit);
    // `Parse` returns either the fields or something else; if it fails, the EXPECT records it and
    // the `std::get` below throws `std::bad_variant_access`.
    EXPECT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
    return std::get<std::vector<LayoutField>>(parsed);
}

// Rows end in CR LF. The second row quotes both its name and its amount, and the third leaves the
// amount empty, which becomes zero.
const std::string kInput = "id,name,amount,paid\r\n"
                           "1,Anna,1693.82,2024-03-05\r\n"
                           "2,\"Bo\",\"-672.23\",2024-02-29\r\n"
                           "3,Cy,,2023-12-31\r\n";

TEST(TypedConversion, WritesChecksAndReadsBackInEveryReadingUnitAndCodePage)
{
    struct Case
    {
        const char* name;
        Reading reading;
        bool header;
        WidthUnit unit;
        const char* encoding; // null: UTF-8
        RowEnd rowEnd;
    };
    const Case cases[] = {
        {"CSV by the header's names", Reading::Csv, true, WidthUnit::Bytes, nullptr, RowEnd::CrLf},
        {"CSV in characters, LF", Reading::Csv, true, WidthUnit::Chars, nullptr, RowEnd::Lf},
        {"classic reading", Reading::Classic, true, WidthUnit::Bytes, nullptr, RowEnd::CrLf},
        {"ISO-8859-1, read in the code page", Reading::Csv, true, WidthUnit::Bytes, "ISO-8859-1",
         RowEnd::CrLf},
        {"IBM037 without row ends", Reading::Csv, true, WidthUnit::Bytes, "IBM037", RowEnd::None},
        {"display columns", Reading::Csv, true, WidthUnit::Display, nullptr, RowEnd::CrLf},
    };
    // Each record is 28 places: the constant D, the id padded to 4 digits, the name in capitals
    // padded to 6, the amount, then the date. An amount is scaled by its two decimals, so 1693.82
    // becomes 169382, in nine places, with the last digit and its sign folded into one letter:
    // "00016938B", "00006722L", and '{' for the empty amount.
    const std::vector<std::string> records = {"D0001ANNA  00016938B20240305", "D0002BO    00006722L20240229",
                                              "D0003CY    00000000{20231231"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string input = kInput;
        // Quotes are taken out of the input only for the classic reading; the expected records do
        // not change.
        if (c.reading == Reading::Classic) // no quotes in the classic reading
            input.erase(std::remove(input.begin(), input.end(), '"'), input.end());
        writeFile(dir / "in.csv", input);
        ConversionOptions options;
        options.reading = c.reading;
        options.header = c.header;
        options.widthUnit = c.unit;
        options.rowEnd = c.rowEnd;
        options.layout = intakeLayout(c.unit);
        options.verify = true;
        if (c.encoding)
            options.outputEncoding = Encoding::Open(c.encoding);
        RecordingObserver observer;
        const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
        ASSERT_TRUE(status.ok()) << status.message();

        std::string want;
        for (const std::string& record : records)
            want += record + std::string(RowEndText(c.rowEnd));
        std::string wrote = readFile(dir / "in.txt");
        // In a code page the expected text is encoded the same way before it is compared; `encode`
        // returning npos means every character was held, so a case whose text the page could not
        // hold fails here rather than in the comparison.
        if (c.encoding) { // the zoned signs are the code page's letters: 'B' C2 and 'L' D3 in EBCDIC
            std::string encoded;
            ASSERT_EQ(options.outputEncoding->encode(want, encoded), std::string_view::npos);
            want = encoded;
        }
        EXPECT_EQ(wrote, want);

        FixedRecords::Options back;
        back.layout = options.layout;
        back.widthUnit = c.unit;
        back.rowEnd = c.rowEnd;
        back.header = true;
        // A raw pointer borrowed from `options.outputEncoding`, which outlives the read-back; it
        // is null for the UTF-8 cases.
        back.encoding = options.outputEncoding.get();
        // Reads the records back with the layout and unit they were written with, and writes a CSV
        // with a header.
        const Status read = FixedRecords::ConvertFileToCsv(dir / "in.txt", dir / "back.csv", back, observer);
        ASSERT_TRUE(read.ok()) << read.message();
        // Canonical values, constants left out.
        const std::string end = c.rowEnd == RowEnd::Lf ? "\n" : "\r\n";
        // The read-back gives each field's value in a standard form: the name in capitals, the
        // empty amount as 0.00, the date in YYYY-MM-DD. The constant is not a column.
        EXPECT_EQ(readFile(dir / "back.csv"), "id,name,amount,paid" + end + "1,ANNA,1693.82,2024-03-05" +
                                                  end + "2,BO,-672.23,2024-02-29" + end +
                                                  "3,CY,0.00,2023-12-31" + end);
    }
}

// The check reads typed fields back through their types: a number written one place on is caught,
// and the earlier output stays.
TEST(TypedConversion, TheCheckCatchesANumberThatMoved)
{
    TempDir dir;
    writeFile(dir / "in.csv", "1693.82,Anna\n");
    writeFile(dir / "in.txt", "earlier");
    ConversionOptions options;
    options.reading = Reading::Csv;
    auto parsed = LayoutFile::Parse(
        "column,start,length,type,scale,sign\namount,0,9,number,2,zoned\nname,9,6,,,\n", WidthUnit::Bytes);
    options.layout = std::get<std::vector<LayoutField>>(parsed);
    options.verify = true;
    RecordingObserver observer;
    // The hook moves the first field one place during writing; it is turned off right after the
    // call, so the second conversion below writes normally.
    RecordWriter::ShiftFirstFieldForTests(true);
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
    RecordWriter::ShiftFirstFieldForTests(false);
    EXPECT_NE(
        status.message().find(
            "failed its check at line 1, column 1: read back, ' 00016938' is not a number with a zoned sign"),
        std::string::npos)
        << status.message();
    // A conversion whose check fails leaves the file that was there before, byte for byte.
    EXPECT_EQ(readFile(dir / "in.txt"), "earlier");
    ASSERT_TRUE(ConvertFile(dir / "in.csv", dir / "in.txt", options, observer).ok());
    // No row end is set, so the record ends in "\r\n"; "Anna" is padded to the name's 6 bytes.
    EXPECT_EQ(readFile(dir / "in.txt"), "00016938BAnna  \r\n");
}

TEST(TypedConversion, WithoutAHeaderTheFieldsFillTheColumnsThatAreNoConstants)
{
    TempDir dir;
    writeFile(dir / "in.csv", "7,eve,1.5,2024-01-31\n");
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = intakeLayout(WidthUnit::Bytes);
    options.rowEnd = RowEnd::Lf;
    RecordingObserver observer;
    ASSERT_TRUE(ConvertFile(dir / "in.csv", dir / "in.txt", options, observer).ok());
    // Without a header, the four input fields go in order to id, name, amount and paid, and the
    // constant is skipped. The amount 1.5 is scaled to 150, written in nine places as "00000015{".
    EXPECT_EQ(readFile(dir / "in.txt"), "D0007EVE   00000015{20240131\n");

    // One field too many is one more than the layout's four columns that take input.
    writeFile(dir / "more.csv", "7,eve,1.5,2024-01-31,x\n");
    // The fifth input field has no column to fill, so the file fails; the message counts only the
    // four fields that take input.
    const Status more = ConvertFile(dir / "more.csv", dir / "more.txt", options, observer);
    EXPECT_NE(more.message().find("more fields than the layout's 4 fields"), std::string::npos)
        << more.message();
}

TEST(TypedConversion, AValueItsTypeRefusesFailsTheFileNamingLineColumnAndValue)
{
    struct Case
    {
        std::string row;
        const char* message; // a part of it
    };
    const Case cases[] = {
        {"3,Cy,N/A,2024-01-01",
         "'N/A' is not a number with the decimal mark '.' (field 'amount') on line 3, column 3"},
        {"3,Cy,12345678.9,2024-01-01", "(field 'amount') on line 3, column 3"},
        {"3,Cy,1.5,2023-02-29",
         "'2023-02-29' is no real date by YYYY-MM-DD (field 'paid') on line 3, column 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        TempDir dir;
        // The header's names match the layout's, so the columns are found by name.
        writeFile(dir / "in.csv", "id,name,amount,paid\n1,Anna,1,2024-01-01\n" + c.row + "\n");
        writeFile(dir / "in.txt", "earlier");
        ConversionOptions options;
        options.reading = Reading::Csv;
        options.header = true;
        options.layout = intakeLayout(WidthUnit::Bytes);
        RecordingObserver observer;
        const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
        ASSERT_FALSE(status.ok());
        ASSERT_NE(status.fault(), nullptr);
        EXPECT_EQ(status.fault()->kind, Fault::Kind::BadValue);
        EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
        // Any failing value leaves the earlier output file untouched.
        EXPECT_EQ(readFile(dir / "in.txt"), "earlier");
    }
}

// A text in a letter case, read in a single-byte code page, is fitted in that code page's bytes,
// one a character: padded to its length, or cut after its length's characters.
TEST(TypedConversion, ACasedTextInACodePageFitsByItsCharacters)
{
    // "name" is lowercased and padded to 5, "city" is uppercased and cut to 3, and "id" is a
    // 2-place number, all counted in the Latin-1 code page's one-byte characters.
    auto parsed = LayoutFile::Parse("column,start,length,overflow,type,case\nname,0,5,,text,lower\n"
                                    "city,5,3,cut,text,upper\nid,8,2,,number,\n",
                                    WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
    TempDir dir;
    // "Caf\xc3\xa9" becomes four Latin-1 bytes plus one pad, and "Cr\xc3\xa8me" in capitals is cut
    // after its third character, its accented E, so its two-byte UTF-8 form is never split.
    writeFile(dir / "in.csv", "Caf\xc3\xa9,Cr\xc3\xa8me,7\n");
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = std::get<std::vector<LayoutField>>(parsed);
    options.outputEncoding = Encoding::Open("ISO-8859-1");
    options.rowEnd = RowEnd::Lf;
    options.verify = true;
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(readFile(dir / "in.txt"), "caf\xe9 CR\xc8"
                                        "07\n");
}

// A letter is put in its case before the code page: ς is no character of CP437, its capital Σ is.
TEST(TypedConversion, ALetterIsCasedBeforeTheCodePageHoldsIt)
{
    // A 4-place text field in capitals; the input's first letter is the Greek final sigma.
    auto parsed = LayoutFile::Parse("column,start,length,type,case\nname,0,4,text,upper\n", WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
    TempDir dir;
    writeFile(dir / "in.csv", "\xcf\x82"
                              "a\n"); // ςa
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = std::get<std::vector<LayoutField>>(parsed);
    options.outputEncoding = Encoding::Open("CP437");
    options.rowEnd = RowEnd::Lf;
    options.verify = true;
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
    ASSERT_TRUE(status.ok()) << status.message();
    // The final sigma is put in capitals first, and that capital is a CP437 byte; then "A" and two
    // pads fill the field.
    EXPECT_EQ(readFile(dir / "in.txt"), "\xe4"
                                        "A  \n");
}

// With a header row, a field without a name takes no column and is blank, whatever its type: no
// empty value of its type, and no failure where it may not be empty. The check reads it back so.
TEST(TypedConversion, WithAHeaderANamelessTypedFieldIsBlank)
{
    // The id is named in the layout; the 3-place number, which may not be empty, and the 6-place
    // date, which writes zero when empty, have no names.
    auto parsed = LayoutFile::Parse("column,start,length,type,empty,format\nid,0,4,number,,\n"
                                    ",4,3,number,error,\n,7,6,date,zero,YYMMDD\n",
                                    WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
    // In UTF-8 the record is written in place, and in ISO-8859-1 field by field; both paths must
    // blank the nameless fields.
    for (const char* encoding : {"UTF-8", "ISO-8859-1"}) { // written in place, and field by field
        SCOPED_TRACE(encoding);
        TempDir dir;
        // The input column "x" matches no field, so its "y" goes nowhere.
        writeFile(dir / "in.csv", "id,x\n7,y\n");
        ConversionOptions options;
        options.reading = Reading::Csv;
        options.header = true;
        options.layout = std::get<std::vector<LayoutField>>(parsed);
        options.outputEncoding = Encoding::Open(encoding);
        options.rowEnd = RowEnd::Lf;
        options.verify = true;
        RecordingObserver observer;
        const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
        ASSERT_TRUE(status.ok()) << status.message();
        // The 4-place id, then 3 + 6 = 9 blanks for the two nameless fields, not zeros and not a
        // failure.
        EXPECT_EQ(readFile(dir / "in.txt"), "0007         \n");
    }
}

// A text in a letter case that a record lacks is blank, as any text is, whatever its pad.
TEST(TypedConversion, ACasedTextTheRecordLacksIsBlank)
{
    // The name has '*' as its pad, and the second input row has no name.
    auto parsed = LayoutFile::Parse("column,start,length,pad,type,case\nid,0,2,,number,\n"
                                    "name,2,4,*,text,upper\n",
                                    WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
    TempDir dir;
    writeFile(dir / "in.csv", "7,ann\n8\n");
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = std::get<std::vector<LayoutField>>(parsed);
    options.rowEnd = RowEnd::Lf;
    options.verify = true;
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
    ASSERT_TRUE(status.ok()) << status.message();
    // A present name is padded with its '*': "ANN*". The missing one is all spaces, not four pads.
    EXPECT_EQ(readFile(dir / "in.txt"), "07ANN*\n08    \n");
}

// A constant's pads fill its length in the width unit: after a character of two bytes, one pad
// less in bytes; after a character two terminal cells wide, one less in display columns.
TEST(TypedConversion, AConstantIsPaddedInTheWidthUnit)
{
    struct Case
    {
        const char* name;
        WidthUnit unit;
        const char* encoding; // null: UTF-8
        const char* constant;
        const char* want;
    };
    // The constant's field is 3 units long, padded with '*'. A two-byte "\xc3\xa9" leaves one pad
    // in UTF-8 bytes; "\xe6\x9d\xb1", two cells wide, leaves one in display columns but two in
    // characters; in ISO-8859-1 the same "\xc3\xa9" is one byte and leaves two.
    const Case cases[] = {
        {"bytes of UTF-8", WidthUnit::Bytes, nullptr, "\xc3\xa9", "\xc3\xa9*07AB \n"},
        {"display columns", WidthUnit::Display, nullptr, "\xe6\x9d\xb1", "\xe6\x9d\xb1*07AB \n"},
        {"characters", WidthUnit::Chars, nullptr, "\xe6\x9d\xb1", "\xe6\x9d\xb1**07AB \n"},
        {"bytes of a code page", WidthUnit::Bytes, "ISO-8859-1", "\xc3\xa9", "\xe9**07AB \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is parsed in characters, but the options' unit, set below, decides how the
        // constant is padded.
        auto parsed =
            LayoutFile::Parse("column,start,length,pad,type,value,case\nkind,0,3,*,constant," +
                                  std::string(c.constant) + ",\nid,3,2,,number,,\nname,5,3,,text,,upper\n",
                              WidthUnit::Chars);
        ASSERT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
        ConversionOptions options;
        options.reading = Reading::Csv;
        options.layout = std::get<std::vector<LayoutField>>(parsed);
        options.widthUnit = c.unit;
        options.rowEnd = RowEnd::Lf;
        options.verify = true;
        if (c.encoding)
            options.outputEncoding = Encoding::Open(c.encoding);
        for (const bool cased : {true, false}) { // field by field, and in place in the record
            // Field 2 is the name. Upper case with lowercase input and as-is with capital input
            // give the same bytes by the two writing paths.
            options.layout[2].letterCase = cased ? LetterCase::Upper : LetterCase::AsIs;
            TempDir dir;
            writeFile(dir / "in.csv", cased ? "7,ab\n" : "7,AB\n");
            RecordingObserver observer;
            const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
            ASSERT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(readFile(dir / "in.txt"), c.want);
        }
    }

    // A constant wider than its field in the unit is refused.
    TempDir dir;
    writeFile(dir / "in.csv", "7\n");
    ConversionOptions options;
    // The options set no width unit, and the message counts the constant in bytes even though the
    // layout was parsed in characters: two bytes in a length of 1.
    options.layout = std::get<std::vector<LayoutField>>(
        LayoutFile::Parse("column,start,length,type,value\nkind,0,1,constant,\xc3\xa9\n", WidthUnit::Chars));
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
    EXPECT_NE(status.message().find("the layout's constant '\xc3\xa9' (field 'kind') is 2 bytes wide, wider "
                                    "than its length of 1"),
              std::string::npos)
        << status.message();
}

// A constant is written in every record: one the output's encoding cannot hold is refused before
// anything is read, even where other characters are replaced.
TEST(TypedConversion, RefusesAConstantTheOutputEncodingCannotHold)
{
    // The constant is a character that the test expects neither CP1252 nor IBM037 to hold.
    auto parsed = LayoutFile::Parse("column,start,length,type,value\nkind,0,1,constant,\xe6\x9d\xb1\n"
                                    "id,1,4,number,\n",
                                    WidthUnit::Chars);
    ASSERT_TRUE(std::holds_alternative<std::vector<LayoutField>>(parsed));
    for (const char* encoding : {"CP1252", "IBM037"}) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(encoding) + (replace ? ", replacing" : ""));
            TempDir dir;
            writeFile(dir / "in.csv", "7\n");
            writeFile(dir / "in.txt", "earlier");
            ConversionOptions options;
            options.layout = std::get<std::vector<LayoutField>>(parsed);
            options.widthUnit = WidthUnit::Chars;
            options.outputEncoding = Encoding::Open(encoding);
            // No row ends, because an EBCDIC output with row ends is refused before anything else
            // could be checked.
            options.rowEnd = RowEnd::None;
            // Replacing unmappable characters does not cover a constant: the conversion is refused
            // either way, and the earlier output stays.
            options.unmappable = replace ? Unmappable::Replace : Unmappable::Fail;
            RecordingObserver observer;
            const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
            EXPECT_NE(status.message().find(std::string(encoding) +
                                            " cannot hold the constant '\xe6\x9d\xb1' of the layout's "
                                            "field 'kind'"),
                      std::string::npos)
                << status.message();
            EXPECT_EQ(readFile(dir / "in.txt"), "earlier");
        }
    }
}

TEST(TypedConversion, TheWayBackFailsARecordWhoseConstantOrNumberIsWrong)
{
    TempDir dir;
    FixedRecords::Options back;
    back.layout = intakeLayout(WidthUnit::Bytes);
    back.rowEnd = RowEnd::Lf;
    RecordingObserver observer;
    struct Case
    {
        std::string records;
        const char* message;
    };
    const Case cases[] = {
        {"D0001ANNA  00016938B20240305\nX0002BO    00006722L20240229\n", "(field 'kind') on line 2"},
        {"D0001ANNA  0001693.820240305\n", "(field 'amount') on line 1"},
        {"D0001ANNA  00016938B20241305\n", "(field 'paid') on line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        writeFile(dir / "in.txt", c.records);
        // The way back must fail and name the field and line that are wrong.
        const Status status = FixedRecords::ConvertFileToCsv(dir / "in.txt", dir / "in.csv", back, observer);
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
    }
}

} // namespace
} // namespace padwright
