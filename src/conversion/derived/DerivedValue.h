#pragma once

// Derived values as a layout file writes them in its `value` column, read and checked against the
// record they stand in and the detail record whose fields they name.
//
// The forms (words in any letter case; blanks around names, values and numbers are dropped):
//   =count  =records  =batches  =blocks  =today  =now  =file  =batch  =seq
//   =sum(NAME)  =sum(NAME if FIELD=V1|V2|...)  =hash(NAME,N)  =first(NAME)
// NAME and FIELD name fields of the detail record: the same name, else the only one that is the
// same ignoring ASCII letter case. In =sum, the first " if " parts NAME from its condition; in
// =hash, the last comma parts NAME from N.

#include "conversion/options/RecordLayouts.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace padwright::Derived {

// Reads text, a value that starts with '='. The names stay unresolved. Fails with the reason in
// plain words, naming the value.
std::variant<DerivedValue, std::string> Parse(std::string_view text);

// The value as a layout file writes it, which Parse reads back the same: "=sum(Amount if Code=22|27)".
std::string Text(const DerivedValue& value);

// Resolves the detail fields value names (FieldName::field) and checks that field, in a record of
// kind, can hold it: its type can write the value (a count is a number, =today a date), the value
// belongs in such a record (=seq in the detail record only, =batch in batch records), a sum or
// hash is of a number field, a condition's values are values of its field. detail and
// detailDerived: the detail record's fields and derived values; a field that is derived itself
// cannot be named. Why value cannot be used, in plain words, or nothing when it can.
std::optional<std::string> Resolve(DerivedValue& value,
                                   const LayoutField& field,
                                   RecordKind kind,
                                   const std::vector<LayoutField>& detail,
                                   const std::vector<std::optional<DerivedValue>>& detailDerived);

} // namespace padwright::Derived
