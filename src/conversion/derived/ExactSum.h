#pragma once

// A sum of whole numbers of any length, exact: the totals of a file's amounts, which may run past
// any machine number. Terms are given as decimal digits; no floating point is ever involved.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

class ExactSum
{
public:
    // Adds the number digits (decimal digits only, leading zeros allowed), negative or not.
    // REQUIRES: digits holds nothing but '0'..'9'.
    void add(std::string_view digits, bool negative);

    // The sum in decimal: a '-' before a negative sum, no leading zeros, "0" for zero.
    std::string digits() const;

    // The sum as a decimal of scale digits after the point, as Typed::Canonical writes numbers:
    // "-1234.50", "0.05"; scale 0: digits().
    std::string decimal(std::uint32_t scale) const;

private:
    // Nine decimal digits to a limb, the lowest first: the positive and the negative terms apart, so
    // that adding never borrows.
    std::vector<std::uint32_t> m_positive;
    std::vector<std::uint32_t> m_negative;
};

} // namespace padwright
