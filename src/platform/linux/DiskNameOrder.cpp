#include "platform/linux/DiskNameOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace kestrin::platform {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

// "sdaa" -> "sd27": the kernel names these disks a..z, aa..zz, ... so the
// suffix is a number written with the letters 1..26.
std::string IndexLetterSuffix(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kFamilies = {"sd", "vd", "hd", "xvd"};
    for (const auto family : kFamilies) {
        const auto suffix = name.substr(std::min(family.size(), name.size()));
        if (!name.starts_with(family) || suffix.empty() || suffix.size() > 6) {
            continue;
        }
        std::uint64_t index = 0;
        for (const char c : suffix) {
            if (!IsLower(c)) {
                return std::string(name);
            }
            index = index * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        }
        return std::string(family) + std::to_string(index);
    }
    return std::string(name);
}

std::size_t DigitRunEnd(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsDigit(s[pos])) {
        ++pos;
    }
    return pos;
}

// Compares two digit runs by value without converting them, so any length works.
int CompareNumbers(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const auto endA = DigitRunEnd(a, i);
            const auto endB = DigitRunEnd(b, j);
            if (const int c = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j))) {
                return c;
            }
            i = endA;
            j = endB;
        } else if (a[i] != b[j]) {
            return a[i] < b[j] ? -1 : 1;
        } else {
            ++i;
            ++j;
        }
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Equal by value ("sd01" and "sd1"): fall back to the bytes to stay a strict order.
    return a.compare(b);
}

}  // namespace

bool DiskNameLess(std::string_view a, std::string_view b) {
    const int c = NaturalCompare(IndexLetterSuffix(a), IndexLetterSuffix(b));
    return c != 0 ? c < 0 : a < b;
}

}  // namespace kestrin::platform
