/*
 * Checks RecordTotals, which fills a record layout's header, batch and trailer records from
 * derived values: counts, record and block counts, exact sums, hashes, first values and run values
 * such as the time and the file name. Each test parses a layout text and feeds detail records,
 * between startBatch and endBatch where there are batches. It then reads a record's field texts
 * back by its index in layouts.others. The helpers turn raw input into canonical detail values as
 * the writer does and run a record's texts together, so expected strings are the fields' digits
 * one after another. ExactSum and WriteSequence are also checked on their own.
 */
#include "conversion/derived/RecordTotals.h"

#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/typed/TypedValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace padwright {
namespace {

// Widths are read in bytes. On a layout problem this adds a non-fatal failure naming the line and
// column and returns empty layouts, so the test goes on and fails at its own checks.
RecordLayouts layoutsOf(std::string_view text)
{
    auto result = LayoutFile::ParseRecords(text, WidthUnit::Bytes);
    if (const auto* problem = std::get_if<LayoutFile::Problem>(&result)) {
        ADD_FAILURE() << "line " << problem->line << ", column " << problem->column << ": "
                      << problem->message;
        return {};
    }
    return std::get<RecordLayouts>(result);
}

// One detail record from its input values, one to each field that takes input, made canonical as
// the writer makes them.
void addDetail(RecordTotals& totals, const RecordLayouts& layouts, const std::vector<std::string>& input)
{
    const RecordLayout& detail = layouts.detail;
    // Values line up with the detail layout's fields. Derived and constant fields keep an empty
    // string, because the input list holds only the fields that take input, in field order.
    std::vector<std::string> values(detail.fields.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < detail.fields.size(); ++index) {
        if (detail.derived[index] || detail.fields[index].type == FieldType::Constant)
            continue;
        std::string fault;
        // Catches a test that gives too few inputs. An ASSERT in this void helper returns from it,
        // so a failed check, or a value Canonical rejects, leaves the detail unadded.
        ASSERT_LT(next, input.size());
        // Canonical writes the canonical text into values[index]; on failure it writes a message
        // into fault, which is streamed into the test failure.
        ASSERT_TRUE(Typed::Canonical(detail.fields[index], input[next++], true, values[index], fault))
            << fault;
    }
    totals.addDetail(values);
}

// The record's fields' texts one after the other: the record itself where its fields are numbers,
// dates and constants that follow each other.
std::string textOf(const RecordTotals& totals, std::size_t record)
{
    std::vector<std::string> texts;
    Fault fault;
    // On failure the fault's message is shown and whatever texts holds is still joined, so the
    // comparison that follows fails as well.
    EXPECT_TRUE(totals.texts(record, texts, fault)) << fault.what;
    std::string joined;
    for (const std::string& text : texts)
        joined += text;
    return joined;
}

// Payments in batches: a file header, a batch header and trailer, a file trailer. Records in
// others: 0 the header, 1 the batch header, 2 the batch trailer, 3 the trailer.
const std::string kPayments = "record,column,start,length,type,value,scale,sign,format\n"
                              "header,kind,0,1,constant,1,,,\n"
                              "header,made,1,6,date,=today,,,YYMMDD\n"
                              "header,at,7,4,date,=now,,,HHmm\n"
                              "header,records,11,3,number,=records,,,\n"
                              "header,file,14,8,text,=file,,,\n"
                              "batch-header,kind,0,1,constant,5,,,\n"
                              "batch-header,batch,1,3,number,=batch,,,\n"
                              "batch-header,effective,4,6,date,=first(Date),,,YYMMDD\n"
                              "batch-header,company,10,6,text,=first(Company),,,\n"
                              "detail,Code,0,2,number,,,,\n"
                              "detail,Routing,2,9,number,,,none,\n"
                              "detail,Amount,11,8,number,,2,,\n"
                              "detail,Company,19,6,text,,,,\n"
                              "detail,Date,25,8,date,,,,YYYYMMDD\n"
                              "detail,trace,33,4,number,=seq,,,\n"
                              "batch-trailer,kind,0,1,constant,8,,,\n"
                              "batch-trailer,count,1,2,number,=count,,,\n"
                              "batch-trailer,hash,3,4,number,\"=hash(Routing,8)\",,,\n"
                              "batch-trailer,debits,7,8,number,=sum(Amount if Code=27|37),2,,\n"
                              "batch-trailer,credits,15,8,number,=sum(Amount if Code=22|32),2,,\n"
                              "batch-trailer,records,23,2,number,=records,,,\n"
                              "trailer,kind,0,1,constant,9,,,\n"
                              "trailer,batches,1,2,number,=batches,,,\n"
                              "trailer,blocks,3,2,number,=blocks,,,\n"
                              "trailer,count,5,3,number,=count,,,\n"
                              "trailer,records,8,3,number,=records,,,\n"
                              "trailer,hash,11,4,number,\"=hash(Routing,8)\",,,\n"
                              "trailer,total,15,10,number,=sum(Amount),2,,\n";

TEST(RecordTotals, CountsAndSumsPerBatchAndPerFile)
{
    // kPayments has four records besides the detail, so indexes 0 to 3 below reach the header,
    // batch header, batch trailer and trailer.
    const RecordLayouts layouts = layoutsOf(kPayments);
    ASSERT_EQ(layouts.others.size(), 4u);
    // The run values here are the run's time, the file name and 10 records a block; the blocks and
    // filler counts in this test and the next show that 10 records fill one block.
    RecordTotals totals(layouts, {"2024-03-07 09:41:00", "pay.csv", 10});
    // These are the detail fields that derived values read: Code in the sums' conditions, Routing
    // in the hashes, Amount in the sums, Company and Date in first(). The trace field is =seq and
    // is read by none.
    EXPECT_EQ(totals.usedFields(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));

    totals.startBatch();
    addDetail(totals, layouts, {"22", "012345678", "100", "ACME", "2024-03-05"});
    addDetail(totals, layouts, {"27", "987654321", "25.5", "ACME", "2024-03-05"});
    totals.endBatch();
    // The batch's records are known once it ends: its header is filled in then. The hash of
    // 01234567 and 98765432 is 99999999, of which the field keeps 4 digits.
    EXPECT_EQ(textOf(totals, 1), "5001240305ACME");
    // Kind 8, count 02, hash 9999, debits 00002550 from the Code 27 amount 25.50 at scale 2,
    // credits 00010000 from the Code 22 amount 100.00, and records 04: the batch header, two
    // details and the trailer.
    EXPECT_EQ(textOf(totals, 2), "8029999000025500001000004");

    totals.startBatch();
    addDetail(totals, layouts, {"32", "111111111", "0.75", "BETA", "2024-03-06"});
    addDetail(totals, layouts,
              {"99", "000000009", "-1.25", "BETA", "2024-03-06"}); // in no condition's values
    totals.endBatch();
    // A new batch starts over: batch number 002, and the first date and company are the second
    // batch's own.
    EXPECT_EQ(textOf(totals, 1), "5002240306BETA");
    // Count 02; the hash 11111111 + 00000000 keeps 1111; there are no debits; credits are 00000075
    // from Code 32. The Code 99 amount of -1.25 enters neither condition's sum.
    EXPECT_EQ(textOf(totals, 2), "8021111000000000000007504");

    // 1 header, 2 batches of a header, 2 details and a trailer, and 1 trailer: 10 records, 1 block.
    EXPECT_EQ(totals.records(), 10u);
    // 10 records fill exactly one block of 10, so no filler records are needed.
    EXPECT_EQ(totals.fillerRecords(), 0u);
    // Kind 9, 02 batches, 01 block, count 004, records 010, a hash of 01234567 + 98765432 +
    // 11111111 + 00000000 = 111111110 that keeps 1110, and a total of 125.00. The total covers all
    // four amounts, the Code 99 one included, since this sum has no condition.
    EXPECT_EQ(textOf(totals, 3), "9020100401011100000012500");
    // Kind 1, date 240307, time 0941 (HHmm has no seconds), records 010 counted over the whole
    // file, then the file name as given.
    EXPECT_EQ(textOf(totals, 0), "12403070941010pay.csv");
}

TEST(RecordTotals, SumsAreExactAtAnyLength)
{
    // Amounts of 34 digits at scale 4 and a 36-digit total go beyond any 64-bit integer, so the
    // sum must be kept exactly.
    const RecordLayouts layouts = layoutsOf("record,column,start,length,type,value,scale\n"
                                            "detail,Amount,0,34,number,,4\n"
                                            "trailer,total,0,36,number,=sum(Amount),4\n");
    RecordTotals totals(layouts, {});
    // 999…9.9999 + 0.0001 - 0.0002 gives 999…9.9998, with thirty nines before the point; the empty
    // amount adds nothing. The 34 digits are zero-filled to 36.
    for (const char* amount : {"999999999999999999999999999999.9999", "0.0001", "-0.0002", ""})
        addDetail(totals, layouts, {amount});
    EXPECT_EQ(textOf(totals, 0), "00" + std::string(30, '9') + "9998");

    RecordTotals negative(layouts, {});
    // 1.5 + 0.0034 - 12345678901234567890123456789.1234 = -12345678901234567890123456787.6200; the
    // sign is written in front of the zero fill.
    for (const char* amount : {"1.5", "-12345678901234567890123456789.1234", "0.0034"})
        addDetail(negative, layouts, {amount});
    EXPECT_EQ(textOf(negative, 0), "-0012345678901234567890123456787"
                                   "6200");
}

// ExactSum takes unsigned, unscaled digit strings with a separate sign, and decimal(scale) puts
// the point scale digits from the right.
TEST(RecordTotals, ExactSumAddsAcrossLimbsAndSigns)
{
    struct Term
    {
        const char* digits;
        bool negative;
    };
    struct Case
    {
        std::vector<Term> terms;
        std::uint32_t scale;
        const char* want;
    };
    // An empty sum prints 0.00; 999999999 + 1 carries past nine digits; 10^18 - 1 borrows through
    // every digit; 0.05 - 0.12 = -0.07; -2.50 + 2.50 prints 0.00 with no sign, whatever the
    // leading zeros; a lone 18-digit negative term gets 3 decimals.
    const Case cases[] = {
        {{}, 2, "0.00"},
        {{{"999999999", false}, {"1", false}}, 0, "1000000000"},
        {{{"1000000000000000000", false}, {"1", true}}, 0, "999999999999999999"},
        {{{"5", false}, {"12", true}}, 2, "-0.07"},
        {{{"250", true}, {"00250", false}}, 2, "0.00"},
        {{{"123456789123456789", true}}, 3, "-123456789123456.789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        ExactSum sum;
        for (const Term& term : c.terms)
            sum.add(term.digits, term.negative);
        EXPECT_EQ(sum.decimal(c.scale), c.want);
    }
}

TEST(RecordTotals, FileWithoutDetailRecords)
{
    const RecordLayouts layouts = layoutsOf(kPayments);
    RecordTotals totals(layouts, {"2024-03-07 09:41:00", "empty.csv", 10});
    // With no detail records, only the header and the trailer are written: 2 records, and 8 filler
    // records complete the block of 10.
    EXPECT_EQ(totals.records(), 2u);
    EXPECT_EQ(totals.fillerRecords(), 8u);
    // Batches 00, blocks 01, count 000, records 002, hash 0000 and a total of zero.
    EXPECT_EQ(textOf(totals, 3), "9000100000200000000000000");
    EXPECT_EQ(textOf(totals, 0), "12403070941002empty.csv");
    // A batch record's values before any batch: the first values are empty (a date blank).
    EXPECT_EQ(textOf(totals, 1), "5000      ");
}

TEST(RecordTotals, FirstValuesAreWrittenFromTheirCanonicalForm)
{
    // The detail fields read other forms than their canonical ones (a decimal comma, MM/YYYY), and
    // the header's fields write other forms again.
    const RecordLayouts layouts =
        layoutsOf("record,column,start,length,type,value,scale,decimal,format,input\n"
                  "detail,Amount,0,8,number,,2,\",\",,\n"
                  "detail,Month,8,6,date,,,,YYYYMM,MM/YYYY\n"
                  "detail,At,14,4,date,,,,HHmm,HH.mm\n"
                  "header,amount,0,8,number,=first(Amount),3,,,\n"
                  "header,month,8,7,date,=first(Month),,,MM.YYYY,\n"
                  "header,at,15,5,date,=first(At),,,HH:mm,\n");
    RecordTotals totals(layouts, {});
    // Only the first detail's values reach the header. The input 1.234,5, with its decimal comma,
    // is 1234.50, written at scale 3 as 01234500. The month 03/2024 becomes 03.2024 and the time
    // 07.05 becomes 07:05. The second detail changes nothing.
    addDetail(totals, layouts, {"1.234,5", "03/2024", "07.05"});
    addDetail(totals, layouts, {"9", "04/2024", "08.00"});
    EXPECT_EQ(textOf(totals, 0), "0123450003.202407:05");
}

TEST(RecordTotals, RecordsCountEveryHeaderBatchAndTrailerRecord)
{
    // A record name with a colon part makes a record of its own. The indexes below use others as
    // header:file 0, header:sender 1, batch-header:company 2, batch-header:service 3,
    // batch-trailer 4 and trailer 5.
    const RecordLayouts layouts = layoutsOf("record,column,start,length,type,value\n"
                                            "header:file,records,0,2,number,=records\n"
                                            "header:sender,kind,0,1,constant,S\n"
                                            "batch-header:company,kind,0,1,constant,B\n"
                                            "batch-header:service,records,0,2,number,=records\n"
                                            "detail,id,0,2,number,\n"
                                            "batch-trailer,records,0,2,number,=records\n"
                                            "trailer,records,0,2,number,=records\n"
                                            "trailer,count,2,2,number,=count\n");
    // Blocks of 4 records; the time and the file name are left empty, as no field uses them.
    RecordTotals totals(layouts, {"", "", 4});
    for (int batch = 0; batch < 2; ++batch) {
        totals.startBatch();
        // Batch 0 gets one detail and batch 1 gets two.
        for (int detail = 0; detail <= batch; ++detail)
            addDetail(totals, layouts, {"1"});
        totals.endBatch();
        // The batch's two headers, its details and its trailer.
        EXPECT_EQ(textOf(totals, 3), std::to_string(4 + batch).insert(0, 1, '0'));
    }
    // 2 headers, 2 batches of 3 records besides their 1 and 2 details, 1 trailer.
    EXPECT_EQ(totals.records(), 12u);
    // Trailer: records 12 and a count of 03 details.
    EXPECT_EQ(textOf(totals, 5), "1203");
    // The header's =records counts the whole file, 12, though the header is the first record.
    EXPECT_EQ(textOf(totals, 0), "12");
}

TEST(RecordTotals, ValuesThatDoNotFitFailNamingRecordFieldValueAndLength)
{
    const RecordLayouts layouts = layoutsOf("record,column,start,length,type,value,scale,sign\n"
                                            "detail,Amount,0,6,number,,2,\n"
                                            "batch-trailer,entries,0,1,number,=count,,\n"
                                            "trailer:totals,total,0,5,number,=sum(Amount),2,none\n");
    RecordTotals totals(layouts, {});
    totals.startBatch();
    // Ten details of -99.99 each. The batch trailer's count of 10 needs 2 digits in a 1-place
    // field, and the trailer gets the sum -999.90 though its sign is none.
    for (int detail = 0; detail < 10; ++detail)
        addDetail(totals, layouts, {"-99.99"});
    totals.endBatch();

    std::vector<std::string> texts;
    Fault fault;
    // Index 0 is the batch trailer, because this layout has no header. The fault names the record
    // and the layout field, and given holds the field's length.
    ASSERT_FALSE(totals.texts(0, texts, fault));
    EXPECT_EQ(fault.kind, Fault::Kind::BadValue);
    EXPECT_EQ(fault.record, "batch-trailer");
    EXPECT_EQ(fault.layoutField, "entries");
    EXPECT_EQ(fault.given, 1u);
    EXPECT_EQ(fault.what, "'10' has too many digits for a number of 1 place (field 'entries' of the "
                          "batch-trailer record)");

    // A negative sum in an unsigned field fails too, and is never written without its sign.
    ASSERT_FALSE(totals.texts(1, texts, fault));
    // Index 1 is trailer:totals; the fault keeps the record's colon part.
    EXPECT_EQ(fault.record, "trailer:totals");
    EXPECT_NE(fault.what.find("'-999.90' is negative"), std::string::npos) << fault.what;
}

TEST(RecordTotals, HashKeepsTheRightmostDigitsOfWrittenDigits)
{
    // The digits as written: zeros that fill the field count, a zoned sign's digit is its digit.
    const RecordLayouts layouts = layoutsOf("record,column,start,length,type,value,sign\n"
                                            "detail,Routing,0,9,number,,zoned\n"
                                            "trailer,short,0,6,number,\"=hash(Routing,3)\",leading\n"
                                            "trailer,whole,6,6,number,\"=hash(Routing,9)\",leading\n");
    // Both trailer fields have a leading sign, so each 6-place field gives one place to the sign
    // and keeps five digits.
    RecordTotals totals(layouts, {});
    for (const char* routing : {"007", "123456789", "-1"}) // 00000000G, 12345678I, 00000000J
        addDetail(totals, layouts, {routing});
    // 000 + 123 + 000, and 7 + 123456789 + 1 = 123456797, of which the field keeps 5 digits.
    EXPECT_EQ(textOf(totals, 0), "+00123+56797");
    // A thousand more values of 123456789 push both hashes past their fields, which keep only the
    // five rightmost digits.
    for (int detail = 0; detail < 1000; ++detail)
        addDetail(totals, layouts, {"123456789"});
    // 123 + 123000 = 123123; 123456797 + 123456789000 = 123580245797.
    EXPECT_EQ(textOf(totals, 0), "+23123+45797");
}

TEST(RecordTotals, RunValuesAndBlocks)
{
    const RecordLayouts layouts = layoutsOf("record,column,start,length,type,value,format,case\n"
                                            "header,made,0,12,date,=now,YYYYMMDDHHmm,\n"
                                            "header,day,12,5,date,=today,YYDDD,\n"
                                            "header,file,17,8,text,=file,,upper\n"
                                            "detail,id,0,2,,,,\n"
                                            "trailer,blocks,0,2,number,=blocks,,\n");
    RecordTotals totals(layouts, {"2024-12-31 23:59:58", "in.csv", 0});
    // now written as YYYYMMDDHHmm drops the seconds. today written as YYDDD gives 24366, because
    // 2024 is a leap year. The case choice writes the file name in capitals.
    EXPECT_EQ(textOf(totals, 0), "20241231235924366IN.CSV");
    std::vector<std::string> texts;
    Fault fault;
    // With 0 records a block there are no blocks, so =blocks cannot be filled.
    EXPECT_FALSE(totals.texts(1, texts, fault)); // blocks counted without blocks
    EXPECT_NE(fault.what.find("=blocks counts blocks, and the file is written without them"),
              std::string::npos);

    RecordTotals blocked(layouts, {"2024-12-31 23:59:58", "in.csv", 3});
    for (int detail = 0; detail < 4; ++detail)
        addDetail(blocked, layouts, {"x"});
    EXPECT_EQ(blocked.fillerRecords(), 0u);
    EXPECT_EQ(textOf(blocked, 1), "02");
    // A seventh record opens a third block, and 2 filler records complete it.
    addDetail(blocked, layouts, {"x"});
    EXPECT_EQ(blocked.fillerRecords(), 2u);
    EXPECT_EQ(textOf(blocked, 1), "03");

    // The header's fields hold only run values, while the trailer's =blocks depends on the records
    // written, so only the trailer needs the totals.
    EXPECT_FALSE(RecordTotals::NeedsTotals(layouts.others[0]));
    EXPECT_TRUE(RecordTotals::NeedsTotals(layouts.others[1]));
}

TEST(RecordTotals, WritesSequenceNumbersThatFit)
{
    // A hand-built trace field: a number 3 long, right-aligned and padded with zeros.
    LayoutField trace;
    trace.column = "trace";
    trace.type = FieldType::Number;
    trace.length = 3;
    trace.align = Align::Right;
    trace.pad = "0";
    std::string out;
    Fault fault;
    ASSERT_TRUE(RecordTotals::WriteSequence(trace, 7, out, fault));
    EXPECT_EQ(out, "007");
    // 1000 needs 4 digits. The fault's given is the field's length of 3, and the message calls the
    // record the detail record.
    EXPECT_FALSE(RecordTotals::WriteSequence(trace, 1000, out, fault));
    EXPECT_EQ(fault.given, 3u);
    EXPECT_EQ(fault.what,
              "'1000' has too many digits for a number of 3 places (field 'trace' of the detail record)");
}

} // namespace
} // namespace padwright
