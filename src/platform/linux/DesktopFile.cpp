#include "platform/linux/DesktopFile.h"

#include <algorithm>

#include "platform/linux/TextFile.h"

namespace kestrin::platform::desktop {

namespace {

// \s, \n, \t, \r and \\ of string values; an unknown escape stays as written.
constexpr std::string_view kEscapes = "sntr\\";
constexpr std::string_view kUnescaped = " \n\t\r\\";

std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char escaped = value[++i];
        if (const auto at = kEscapes.find(escaped); at != std::string_view::npos) {
            out += kUnescaped[at];
        } else {
            out += '\\';
            out += escaped;
        }
    }
    return out;
}

bool IsTrue(std::string_view value) {
    return value == "true" || value == "1";
}

std::vector<std::string> SplitList(std::string_view value) {
    std::vector<std::string> items;
    while (!value.empty()) {
        const auto end = value.find(';');
        const auto item = text::Trim(value.substr(0, end));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        if (end == std::string_view::npos) {
            break;
        }
        value.remove_prefix(end + 1);
    }
    return items;
}

constexpr std::size_t kNoName = static_cast<std::size_t>(-1);

// What has been read of the [Desktop Entry] group so far.
struct GroupState {
    std::vector<std::string> localeKeys;
    DesktopEntry entry;
    std::string type;
    std::size_t nameRank = kNoName;  // index into localeKeys; its size for the plain Name
    bool inGroup = false;
    bool sawGroup = false;
    bool hidden = false;
};

// A better-matching localisation replaces the name found so far.
void ReadLocalisedName(GroupState& state, std::string_view localeKey, std::string_view value) {
    for (std::size_t rank = 0; rank < state.localeKeys.size() && rank < state.nameRank; ++rank) {
        if (state.localeKeys[rank] == localeKey) {
            state.entry.name = Unescape(value);
            state.nameRank = rank;
            return;
        }
    }
}

void ReadKey(GroupState& state, std::string_view key, std::string_view value) {
    DesktopEntry& entry = state.entry;
    if (key == "Type") {
        state.type = value;
    } else if (key == "Name") {
        if (state.nameRank == kNoName) {
            entry.name = Unescape(value);
            state.nameRank = state.localeKeys.size();
        }
    } else if (key.starts_with("Name[") && key.ends_with(']')) {
        ReadLocalisedName(state, key.substr(5, key.size() - 6), value);
    } else if (key == "Exec") {
        entry.exec = Unescape(value);
    } else if (key == "TryExec") {
        entry.tryExec = Unescape(value);
    } else if (key == "Icon") {
        entry.icon = Unescape(value);
    } else if (key == "StartupWMClass") {
        entry.startupWmClass = Unescape(value);
    } else if (key == "Categories") {
        entry.categories = SplitList(value);
    } else if (key == "OnlyShowIn") {
        entry.onlyShowIn = SplitList(value);
    } else if (key == "NotShowIn") {
        entry.notShowIn = SplitList(value);
    } else if (key == "Terminal") {
        entry.terminal = IsTrue(value);
    } else if (key == "NoDisplay") {
        entry.noDisplay = IsTrue(value);
    } else if (key == "Hidden") {
        state.hidden = IsTrue(value);
    }
}

void ReadLine(GroupState& state, std::string_view line) {
    line = text::Trim(line);
    if (line.empty() || line.front() == '#') {
        return;
    }
    if (line.front() == '[') {
        state.inGroup = line == "[Desktop Entry]";
        state.sawGroup = state.sawGroup || state.inGroup;
        return;
    }
    const auto equals = line.find('=');
    if (state.inGroup && equals != std::string_view::npos) {
        ReadKey(state, text::Trim(line.substr(0, equals)), text::Trim(line.substr(equals + 1)));
    }
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopFile(std::string_view text, std::string_view locale) {
    GroupState state;
    state.localeKeys = LocaleKeys(locale);
    for (const std::string_view line : text::SplitLines(text)) {
        ReadLine(state, line);
    }
    if (!state.sawGroup || state.hidden || (!state.type.empty() && state.type != "Application")) {
        return std::nullopt;
    }
    return std::move(state.entry);
}

std::vector<std::string> SplitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
            }
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

std::vector<std::string> LocaleKeys(std::string_view locale) {
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    const auto lang = locale.substr(0, locale.find('_'));
    if (lang.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    std::vector<std::string> keys;
    const auto add = [&keys](std::string key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    };
    if (!modifier.empty()) {
        add(std::string(locale) + std::string(modifier));
    }
    add(std::string(locale));
    if (!modifier.empty()) {
        add(std::string(lang) + std::string(modifier));
    }
    add(std::string(lang));
    return keys;
}

}  // namespace kestrin::platform::desktop
