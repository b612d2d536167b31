#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrin::platform {

// Numbers for login-session ids, which may be text ("c1"). A numeric id below 2^31
// stands for itself; any other id gets 2^31, 2^31 + 1, ... in order of first use,
// kept for the whole run. One shared instance, thread-safe.
class SessionIdMap {
public:
    static SessionIdMap& Shared();

    std::uint32_t NumberOf(std::string_view sessionId);
    // The id a number stands for: its decimal text below 2^31, the id it was handed out
    // for above; "" for 0 and for a number never handed out.
    std::string SessionIdOf(std::uint32_t number) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::uint32_t> m_numbers;
    std::vector<std::string> m_names;  // index = number - 2^31
};

}  // namespace kestrin::platform
