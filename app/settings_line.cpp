/*
 * Cuts one settings line into views of its tag, value or items, and converts such text to numbers.
 * The views point into the caller's text, which must outlive them. Both conversions read the sign
 * first, which moves the position to the digits, then a capped magnitude; text without digits
 * gives 0.
 */
#include "app/settings_line.h"

#include <cstdint>
#include <limits>

namespace settings_line {

namespace {

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Skips blanks and reads one sign; answers whether the sign was a minus.
bool ReadSign(std::string_view text, std::size_t& i) {
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Blanks after the sign are not skipped, so "- 5" converts to 0.
    return negative;
}

// The digits from i as a magnitude, stopping its growth just above limit.
std::uint64_t ReadMagnitude(std::string_view text, std::size_t i, std::uint64_t limit) {
    std::uint64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Stopping here keeps the next multiplication within 64 bits, however many digits follow;
        // limit + 1 tells the caller that the number is too large.
        if (value > limit) {
            return limit + 1;
        }
    }
    return value;
}

} // namespace

bool HasTag(std::string_view line, std::string_view tag) {
    // A tag whose length is not kTagWidth never matches.
    return line.size() >= kTagWidth && line.substr(0, kTagWidth) == tag;
}

std::string_view SingleValue(std::string_view line) {
    return line.size() > kValueStart ? line.substr(kValueStart) : std::string_view();
}

std::vector<std::string_view> ListItems(std::string_view line, std::size_t count) {
    std::vector<std::string_view> items(count);
    const std::size_t bracket = line.find(']');
    if (bracket == std::string_view::npos || count == 0) {
        return items;
    }
    std::string_view rest = line.substr(bracket + 1);
    for (std::size_t k = 0; k < count; ++k) {
        // The last item takes all the remaining text, commas included: "]1,2,3" with count 2 gives
        // "1" and "2,3".
        if (k + 1 == count) {
            items[k] = rest;
            break;
        }
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        items[k] = rest.substr(0, comma);
        rest = rest.substr(comma + 1);
    }
    return items;
}

int ToInt(std::string_view text) {
    std::size_t i = 0;
    const bool negative = ReadSign(text, i);
    constexpr std::uint64_t kMax = std::numeric_limits<int>::max();
    const std::uint64_t magnitude = ReadMagnitude(text, i, kMax + 1);
    if (negative) {
        // The magnitude 2147483648 is caught here too, so the negation only sees values that fit
        // an int.
        return magnitude > kMax ? std::numeric_limits<int>::min() : -static_cast<int>(magnitude);
    }
    return magnitude > kMax ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
}

DWORD ToUnsigned(std::string_view text) {
    std::size_t i = 0;
    const bool negative = ReadSign(text, i);
    constexpr std::uint64_t kMax = std::numeric_limits<DWORD>::max();
    const std::uint64_t magnitude = ReadMagnitude(text, i, kMax);
    if (magnitude > kMax) {
        return std::numeric_limits<DWORD>::max();
    }
    const DWORD value = static_cast<DWORD>(magnitude);
    // A minus wraps modulo 2^32, so "-1" gives 4294967295; a magnitude that is too large has
    // already returned the maximum, whatever its sign.
    return negative ? static_cast<DWORD>(0u - value) : value;
}

} // namespace settings_line
