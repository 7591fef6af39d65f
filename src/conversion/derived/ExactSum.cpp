/*
 * Keeps the positive and the negative terms in two vectors of base-10^9 limbs, lowest first, each
 * grown only by addition. The signed result is formed only when read: digits() subtracts the
 * smaller magnitude from the larger and prints it, and decimal() puts a point into that text.
 */
#include "conversion/derived/ExactSum.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace padwright {
namespace {

constexpr std::uint32_t kLimb = 1'000'000'000; // nine decimal digits
constexpr std::size_t kLimbDigits = 9;

void addTo(std::vector<std::uint32_t>& limbs, std::string_view digits)
{
    std::size_t index = 0;
    std::uint32_t carry = 0;
    // Walks the digits from their end, nine at a time, and goes on while a carry remains, adding
    // limbs as needed: "1234567890123" adds 567890123 to limb 0 and 1234 to limb 1.
    for (std::size_t end = digits.size(); end > 0 || carry != 0; ++index) {
        std::uint32_t term = 0;
        if (end > 0) {
            const std::size_t begin = end > kLimbDigits ? end - kLimbDigits : 0;
            for (std::size_t at = begin; at < end; ++at) {
                assert(digits[at] >= '0' && digits[at] <= '9');
                term = term * 10 + static_cast<std::uint32_t>(digits[at] - '0');
            }
            end = begin;
        }
        if (index == limbs.size())
            limbs.push_back(0);
        const std::uint32_t sum = limbs[index] + term + carry; // below 2 * kLimb: no overflow
        limbs[index] = sum % kLimb;
        carry = sum / kLimb;
    }
}

// Leading zeros in the digits can leave zero high limbs; removing them lets compare decide by size
// alone.
void trim(std::vector<std::uint32_t>& limbs)
{
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
}

// -1, 0 or 1 as a is below, equal to or above b; both trimmed.
int compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // From the highest limb down; the first limb that differs decides.
    for (std::size_t index = a.size(); index-- > 0;) {
        if (a[index] != b[index])
            return a[index] < b[index] ? -1 : 1;
    }
    return 0;
}

// larger - smaller. REQUIRES: larger >= smaller.
std::vector<std::uint32_t> difference(std::vector<std::uint32_t> larger,
                                      const std::vector<std::uint32_t>& smaller)
{
    std::uint32_t borrow = 0;
    for (std::size_t index = 0; index < larger.size(); ++index) {
        // At most kLimb, since a limb is below kLimb and the borrow is 0 or 1, so it fits in 32
        // bits.
        const std::uint32_t take = (index < smaller.size() ? smaller[index] : 0) + borrow;
        borrow = larger[index] < take ? 1 : 0;
        larger[index] = larger[index] + (borrow ? kLimb : 0) - take;
    }
    assert(borrow == 0);
    trim(larger);
    return larger;
}

} // namespace

void ExactSum::add(std::string_view digits, bool negative)
{
    addTo(negative ? m_negative : m_positive, digits);
}

std::string ExactSum::digits() const
{
    // Copies, as the method is const and both vectors need trimming before the comparison.
    std::vector<std::uint32_t> positive = m_positive, negative = m_negative;
    trim(positive);
    trim(negative);
    const int order = compare(positive, negative);
    const std::vector<std::uint32_t> magnitude =
        order >= 0 ? difference(positive, negative) : difference(negative, positive);
    // Equal magnitudes give an empty difference and "0", never "-0".
    if (magnitude.empty())
        return "0";
    std::string text = order < 0 ? "-" : "";
    text += std::to_string(magnitude.back());
    // Every limb below the top is padded to nine digits: limbs {5, 12} give "12" then "000000005",
    // so "12000000005".
    for (std::size_t index = magnitude.size() - 1; index-- > 0;) {
        const std::string limb = std::to_string(magnitude[index]);
        text.append(kLimbDigits - limb.size(), '0');
        text += limb;
    }
    return text;
}

std::string ExactSum::decimal(std::uint32_t scale) const
{
    std::string text = digits();
    if (scale == 0)
        return text;
    const bool negative = text.front() == '-';
    std::string magnitude = negative ? text.substr(1) : text;
    // Pads so that at least one digit stands before the point: "-5" at scale 2 becomes "005", then
    // "-0.05"; "123450" becomes "1234.50".
    if (magnitude.size() <= scale)
        magnitude.insert(0, scale + 1 - magnitude.size(), '0');
    magnitude.insert(magnitude.size() - scale, 1, '.');
    return (negative ? "-" : "") + magnitude;
}

} // namespace padwright
