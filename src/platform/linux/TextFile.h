#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::platform::text {

// Whole contents of a small text file (/proc, /sys); empty when it cannot be
// read or is larger than maxBytes. /proc files report size 0, so this reads to
// the end instead of trusting stat().
std::optional<std::string> ReadSmallFile(const std::string& path,
                                         std::size_t maxBytes = 1024 * 1024);

// Same, into `out`, reusing its storage: a caller that keeps `out` between calls
// allocates nothing once it is large enough. False when unreadable or too large.
bool ReadFileInto(const char* path, std::string& out, std::size_t maxBytes = 1024 * 1024);

// Same for a file another user may have planted: only a regular file, opened without
// following a last link and without waiting on a pipe put in its place.
std::optional<std::string> ReadPlainFile(const std::string& path,
                                         std::size_t maxBytes = 1024 * 1024);

std::string_view Trim(std::string_view text);

// Unsigned number in the given base, surrounding white space allowed; empty on
// anything else (sign, trailing garbage, overflow, nothing).
std::optional<std::uint64_t> ParseUint(std::string_view text, int base = 10);

// A sysfs attribute holding one number, like "1\n" or "8000000\n".
std::optional<std::uint64_t> ReadUintFile(const std::string& path, int base = 10);

// Lines without their '\n'; a final line without '\n' still counts.
std::vector<std::string_view> SplitLines(std::string_view text);

// Fields separated by runs of spaces or tabs.
std::vector<std::string_view> SplitFields(std::string_view line);

}  // namespace kestrin::platform::text
