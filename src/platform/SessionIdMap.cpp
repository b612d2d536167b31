#include "platform/SessionIdMap.h"

#include <charconv>

namespace kestrin::platform {
namespace {

constexpr std::uint32_t kFirstMapped = 0x80000000u;

// A plain decimal id below the mapped range stands for itself.
bool ParseNumeric(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end && value < kFirstMapped;
}

}  // namespace

SessionIdMap& SessionIdMap::Shared() {
    static SessionIdMap map;
    return map;
}

std::uint32_t SessionIdMap::NumberOf(std::string_view sessionId) {
    std::uint32_t value = 0;
    if (ParseNumeric(sessionId, value)) {
        return value;
    }
    const std::lock_guard lock(m_mutex);
    const std::string key(sessionId);
    if (const auto found = m_numbers.find(key); found != m_numbers.end()) {
        return found->second;
    }
    if (m_names.size() >= UINT32_MAX - kFirstMapped) {
        return 0;
    }
    const auto number = kFirstMapped + static_cast<std::uint32_t>(m_names.size());
    m_names.push_back(key);
    m_numbers.emplace(key, number);
    return number;
}

std::string SessionIdMap::SessionIdOf(std::uint32_t number) const {
    if (number == 0) {
        return {};
    }
    if (number < kFirstMapped) {
        return std::to_string(number);
    }
    const std::lock_guard lock(m_mutex);
    const std::size_t index = number - kFirstMapped;
    return index < m_names.size() ? m_names[index] : std::string();
}

}  // namespace kestrin::platform
