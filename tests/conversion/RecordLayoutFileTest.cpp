/*
 * Tests reading and writing layout files whose rows name a record. ParseRecords returns
 * RecordLayouts: one detail record, plus the other records sorted by kind. It resolves derived
 * values such as =sum and =hash against the detail record's fields. Parse reads the plain form
 * without records and refuses anything only ParseRecords accepts. A failure comes back as a
 * Problem holding a line, a column and a message, which the cases check. Derived::Parse and
 * Derived::Text turn a derived value's text into its form and back, and WriteRecords writes text
 * that ParseRecords reads back equal.
 */
#include "conversion/derived/DerivedValue.h"
#include "conversion/layoutfile/LayoutFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace padwright::LayoutFile {
namespace {

// On a Problem it fails the test with the problem's place and returns empty layouts, so the test
// goes on running.
RecordLayouts parseGood(std::string_view text, WidthUnit unit = WidthUnit::Bytes)
{
    auto result = ParseRecords(text, unit);
    if (const auto* problem = std::get_if<Problem>(&result)) {
        ADD_FAILURE() << "line " << problem->line << ", column " << problem->column << ": "
                      << problem->message;
        return {};
    }
    return std::get<RecordLayouts>(result);
}

// A record's kind, name and fields' places, as one line: "batch-trailer 0+1 1+2".
std::string places(const RecordLayout& record)
{
    std::string text = RecordName(record);
    for (const LayoutField& field : record.fields)
        text += " " + std::to_string(field.start) + "+" + std::to_string(field.length);
    return text;
}

// A file of every kind: the file header's starts count from 1, the others' from 0; the detail
// record's rows come after the rows that name its fields, and the trailer's rows are parted.
const std::string kPayments = "record,column,start,length,type,value,scale,sign,format\n"
                              "Header : File,kind,1,1,constant,1,,,\n"
                              "header:File,made,2,6,date,=today,,,YYMMDD\n"
                              "trailer,kind,0,1,constant,9,,,\n"
                              "batch-trailer,kind,0,1,constant,8,,,\n"
                              "batch-trailer,debits,1,10,number,=sum(Amount if Code=27|37),2,,\n"
                              "batch-trailer,hash,11,4,number,\"=hash(Routing,8)\",,,\n"
                              "batch-header,kind,0,1,constant,5,,,\n"
                              "batch-header,company,1,6,text,=first(company),,,\n"
                              ",Code,0,2,number,,,,\n"
                              "detail,Routing,2,9,number,,,none,\n"
                              "DETAIL,Amount,11,8,number,,2,,\n"
                              "detail,Company,19,6,,,,,\n"
                              "detail,trace,25,7,number,=seq,,,\n"
                              "header:sender,name,0,5,constant,ACME,,,\n"
                              "trailer,count,1,6,number,=count,,,\n";

TEST(RecordLayoutFile, ReadsRecordsOfEveryKind)
{
    const RecordLayouts layouts = parseGood(kPayments);
    // Detail fields in start order: Code, Routing, Amount, Company, trace. Each derived value
    // refers to a field by name and its index among them.
    EXPECT_EQ(places(layouts.detail), "detail 0+2 2+9 11+8 19+6 25+7");
    std::vector<std::string> others;
    for (const RecordLayout& record : layouts.others)
        others.push_back(places(record));
    // By kind, and of one kind in the order the file first names them.
    EXPECT_EQ(others,
              (std::vector<std::string>{"header:File 0+1 1+6", "header:sender 0+5", "batch-header 0+1 1+6",
                                        "batch-trailer 0+1 1+10 11+4", "trailer 0+1 1+6"}));

    // Derived values, resolved against the detail record's fields; their fields hold no value.
    const RecordLayout& batchTrailer = layouts.others[3];
    // derived holds one optional slot per field. Index 1 of the batch trailer is debits. Amount is
    // detail field 2 and Code is field 0.
    ASSERT_TRUE(batchTrailer.derived[1].has_value());
    const DerivedValue& debits = *batchTrailer.derived[1];
    EXPECT_EQ(debits.kind, DerivedKind::Sum);
    EXPECT_EQ(debits.of, (FieldName{"Amount", 2}));
    EXPECT_EQ(debits.when, (FieldName{"Code", 0}));
    EXPECT_EQ(debits.values, (std::vector<std::string>{"27", "37"}));
    EXPECT_EQ(batchTrailer.fields[1].value, "");
    EXPECT_EQ(batchTrailer.derived[2]->digits, 8u);
    EXPECT_FALSE(batchTrailer.derived[0].has_value()); // a constant
    EXPECT_EQ(batchTrailer.fields[0].value, "8");
    // A name the same but for its letter case.
    EXPECT_EQ(layouts.others[2].derived[1]->of, (FieldName{"company", 3}));
    ASSERT_TRUE(layouts.detail.derived[4].has_value());
    EXPECT_EQ(layouts.detail.derived[4]->kind, DerivedKind::Sequence);
}

TEST(RecordLayoutFile, ReadsLayoutsWithoutRecordsAsParseDoes)
{
    // Without a record column every row is a detail field, and derived still has one slot per
    // field.
    const std::string plain = "column,start,length,type,scale\nid,1,4,number,\namount,5,6,number,2\n";
    const RecordLayouts layouts = parseGood(plain);
    EXPECT_TRUE(layouts.others.empty());
    EXPECT_EQ(layouts.detail.fields, std::get<std::vector<LayoutField>>(Parse(plain, WidthUnit::Bytes)));
    EXPECT_EQ(layouts.detail.derived.size(), 2u);
    // A record column of detail rows alone reads the same in both.
    const std::string detail = "column,start,length,record\nid,0,4,detail\nname,4,2,\n";
    EXPECT_EQ(parseGood(detail).detail.fields,
              std::get<std::vector<LayoutField>>(Parse(detail, WidthUnit::Bytes)));
}

TEST(RecordLayoutFile, ParseRefusesOtherRecordsAndDerivedValues)
{
    auto withHeader = Parse(kPayments, WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<Problem>(withHeader));
    EXPECT_EQ(std::get<Problem>(withHeader).line, 2u);
    EXPECT_EQ(std::get<Problem>(withHeader).column, 1u);
    EXPECT_NE(std::get<Problem>(withHeader).message.find("header:File record cannot be used here"),
              std::string::npos);

    // The value column is column 5 in this header.
    auto sequence = Parse("column,start,length,type,value\nid,0,4,number,=seq\n", WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<Problem>(sequence));
    EXPECT_EQ(std::get<Problem>(sequence).column, 5u);
    EXPECT_NE(std::get<Problem>(sequence).message.find("not known yet"), std::string::npos);
}

TEST(RecordLayoutFile, RefusesBadRecordsNamingWhere)
{
    struct Case
    {
        std::string rows; // after the header row, with the detail fields below
        std::uint64_t line;
        std::size_t column;
        const char* message; // a part of it
    };
    const std::string head = "record,column,start,length,type,value,scale,format,round\n";
    const std::string detail = "detail,Code,0,2,number,,,,\n"
                               "detail,Amount,2,8,number,,2,,\n"
                               "detail,Name,10,5,text,,,,\n"
                               "detail,Paid,15,6,date,,,YYYYMM,\n"
                               "detail,trace,21,4,number,=seq,,,\n";
    const Case cases[] = {
        // Records.
        {"footer,a,0,1,constant,9,,,\n", 2, 1, "the record 'footer' is not one of detail, header, trailer"},
        {"header:,a,0,1,constant,9,,,\n", 2, 1, "the record 'header:' has no name after ':'"},
        {"detail:a,x,30,1,,,,,\ndetail:b,y,31,1,,,,,\n", 3, 1,
         "one detail record, and it is 'detail:a', not 'detail:b'"},
        {"trailer,a,0,1,text,,,,\n", 2, 6,
         "the field 'a' of the trailer record takes no input: make it a constant, or give it a value"},
        {"header,a,0,1,number,,,,\n", 2, 6, "of the header record takes no input"},
        {"trailer,a,0,3,constant,9,,,\ntrailer,b,2,1,constant,9,,,\n", 3, 3,
         "field 'b' (line 3) overlaps field 'a' (line 2) in the trailer record"},
        // Derived values: their form.
        {"trailer,a,0,3,number,=total,,,\n", 2, 6, "the value '=total' is no derived value: they are =count"},
        {"trailer,a,0,3,number,=count(Amount),,,\n", 2, 6, "=count takes nothing in parentheses"},
        {"trailer,a,0,3,number,=sum Amount,,,\n", 2, 6, "=sum takes its field in parentheses"},
        {"trailer,a,0,3,number,=sum(),,,\n", 2, 6, "=sum needs the name of a field"},
        {"trailer,a,0,3,number,=sum(Amount if Code),,,\n", 2, 6, "the condition of =sum is FIELD=V1|V2"},
        {"trailer,a,0,3,number,=hash(Amount),,,\n", 2, 6, "=hash needs a field and a number of digits"},
        {"trailer,a,0,3,number,\"=hash(Amount,0)\",,,\n", 2, 6, "=hash takes at least 1 digit"},
        // The fields they name.
        {"trailer,a,0,9,number,=sum(Amt),,,\n", 2, 6,
         "=sum(Amt) names 'Amt', which is no field of the detail record"},
        {"trailer,a,0,9,number,=sum(Amount if Kind=1),,,\n", 2, 6, "names 'Kind', which is no field"},
        {"trailer,a,0,9,number,=sum(Name),,,\n", 2, 6, "=sum adds numbers, and 'Name' is a text"},
        {"trailer,a,0,9,number,\"=hash(Paid,4)\",,,\n", 2, 6, "=hash adds numbers, and 'Paid' is a date"},
        {"trailer,a,0,9,number,=sum(trace),,,\n", 2, 6, "'trace' is worked out itself (=seq)"},
        {"trailer,a,0,9,number,=sum(Amount if Code=x),,,\n", 2, 6, "'x' is no value of the field 'Code'"},
        {"trailer,a,0,9,number,\"=hash(Amount,9)\",,,\n", 2, 6, "'Amount' writes 8 places, fewer than the 9"},
        // Where they stand, and the types that hold them.
        {"trailer,a,0,4,number,=seq,,,\n", 2, 6,
         "=seq numbers the detail records: it is for the detail record"},
        {"detail,n,30,4,number,=count,,,\n", 2, 6, "=count is for header, trailer and batch records"},
        {"header,n,0,4,number,=batch,,,\n", 2, 6, "=batch numbers the batches: it is for batch records"},
        {"batch-trailer,n,0,4,number,=blocks,,,\n", 2, 6, "=blocks counts the file's blocks"},
        {"trailer,a,0,8,date,=count,,YYYYMMDD,\n", 2, 6,
         "=count is a number: its field must be a number, not a date"},
        {"header,a,0,6,number,=today,,,\n", 2, 6, "=today is a date: its field must be a date, not a number"},
        {"header,a,0,4,date,=today,,HHmm,\n", 2, 6, "=today is a date, and the format 'HHmm' writes none"},
        {"header,a,0,8,number,=file,,,\n", 2, 6, "=file is a text"},
        {"trailer,a,0,9,number,=sum(Amount),0,,\n", 2, 6,
         "=sum(Amount) has 2 decimals, more than the field's scale of 0, and the field does not round"},
        {"trailer,a,0,9,number,\"=hash(Amount,8)\",2,,\n", 2, 6, "a hash is a whole number"},
        {"trailer,a,0,8,date,=first(Amount),,YYYYMMDD,\n", 2, 6,
         "=first(Amount) is a number, which a date cannot hold"},
        {"trailer,a,0,8,date,=first(Paid),,YYYYMMDD,\n", 2, 6,
         "the format 'YYYYMMDD' writes more of a date than 'Paid' holds"},
        // A value that is no derived value is left to its type, and a constant's '=' is its own.
        {"trailer,a,0,3,number,total,,,\n", 2, 6, "is placed only by a constant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        auto result = ParseRecords(head + c.rows + detail, WidthUnit::Bytes);
        const auto* problem = std::get_if<Problem>(&result);
        if (problem == nullptr) {
            ADD_FAILURE() << "read without a problem";
            continue;
        }
        EXPECT_EQ(problem->line, c.line);
        EXPECT_EQ(problem->column, c.column);
        EXPECT_NE(problem->message.find(c.message), std::string::npos) << problem->message;
    }

    // With no detail rows, the problem points at the header row's first cell.
    auto noDetail = ParseRecords(head + "trailer,a,0,1,constant,9,,,\n", WidthUnit::Bytes);
    ASSERT_TRUE(std::holds_alternative<Problem>(noDetail));
    EXPECT_EQ(std::get<Problem>(noDetail).line, 1u);
    EXPECT_EQ(std::get<Problem>(noDetail).column, 1u);
    EXPECT_NE(std::get<Problem>(noDetail).message.find("the layout has no detail fields"), std::string::npos);

    // Under type constant, a value starting with '=' is kept as written rather than read as a
    // derived value.
    const RecordLayouts constant = parseGood(head + "trailer,a,0,2,constant,=x,,,\n" + detail);
    EXPECT_EQ(constant.others.at(0).fields.at(0).value, "=x");
}

TEST(RecordLayoutFile, ReadsDerivedValuesInTheirWrittenForm)
{
    struct Case
    {
        const char* value;
        const char* text; // as Text writes it back
    };
    const Case cases[] = {
        {"=COUNT", "=count"},
        {" = records ", "=records"},
        {"=sum( Amount )", "=sum(Amount)"},
        {"=Sum(Amount IF Code = 22 | 32 )", "=sum(Amount if Code=22|32)"},
        {"=sum(Net Amount if Code=)", "=sum(Net Amount if Code=)"},
        {"=hash( Bank, Routing , 08 )", "=hash(Bank, Routing,8)"},
        {"=first(Company)", "=first(Company)"},
        {"=seq", "=seq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto parsed = Derived::Parse(c.value);
        ASSERT_TRUE(std::holds_alternative<DerivedValue>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(Derived::Text(std::get<DerivedValue>(parsed)), c.text);
        // Parsing Text's output again must give the same value, so the written form reads back
        // unchanged.
        auto again = Derived::Parse(c.text);
        ASSERT_TRUE(std::holds_alternative<DerivedValue>(again));
        EXPECT_EQ(std::get<DerivedValue>(again), std::get<DerivedValue>(parsed));
    }
}

TEST(RecordLayoutFile, WritesRecordsThatReadBackTheSame)
{
    const RecordLayouts layouts = parseGood(kPayments);
    const std::string written = WriteRecords(layouts);
    EXPECT_EQ(parseGood(written), layouts);
    EXPECT_EQ(
        written.substr(0, written.find('\n')),
        "record,column,start,length,align,pad,overflow,type,scale,point,sign,decimal,round,empty,format,"
        "input,value,case");
    // The default cells are written out in full: right, pad 0, error, implied point, minus sign,
    // '.' and error rounding.
    EXPECT_NE(written.find("\nbatch-trailer,debits,1,10,right,0,error,number,2,implied,minus,.,error,,,,"
                           "=sum(Amount if Code=27|37),\n"),
              std::string::npos)
        << written;

    // Without other records: as Write writes the fields; with =seq, the value written too.
    const std::string plain = "column,start,length\nid,0,4\n";
    // A plain layout is written by WriteRecords exactly as Write writes it.
    EXPECT_EQ(WriteRecords(parseGood(plain)),
              Write(std::get<std::vector<LayoutField>>(Parse(plain, WidthUnit::Bytes))));
    const RecordLayouts numbered =
        parseGood("column,start,length,type,value\nid,0,4,,\ntrace,4,6,number,=seq\n");
    const std::string numberedText = WriteRecords(numbered);
    // With =seq the header has no record column but gains a value column, so the derived value is
    // written too.
    EXPECT_EQ(
        numberedText.substr(0, numberedText.find('\n')),
        "column,start,length,align,pad,overflow,type,scale,point,sign,decimal,round,empty,format,input,value,"
        "case");
    EXPECT_EQ(parseGood(numberedText), numbered);
}

} // namespace
} // namespace padwright::LayoutFile
