#include "platform/linux/Meminfo.h"

#include "platform/linux/TextFile.h"

namespace kestrin::platform {

std::optional<std::uint64_t> MeminfoKB(std::string_view meminfo, std::string_view key) {
    for (const auto line : text::SplitLines(meminfo)) {
        const auto fields = text::SplitFields(line);
        if (fields.empty() || fields[0].size() != key.size() + 1 || !fields[0].starts_with(key) ||
            !fields[0].ends_with(':')) {
            continue;
        }
        if (fields.size() != 3 || fields[2] != "kB") {
            return std::nullopt;
        }
        return text::ParseUint(fields[1]);
    }
    return std::nullopt;
}

}  // namespace kestrin::platform
