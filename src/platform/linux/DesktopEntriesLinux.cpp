#include "platform/DesktopEntries.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "platform/linux/DesktopFile.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDesktopFileBytes = 256 * 1024;
constexpr std::string_view kDesktopSuffix = ".desktop";
// Command-line words tried as the script an interpreter runs.
constexpr std::size_t kMaxScriptWords = 8;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string MessageLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (std::string value = Environment(name); !value.empty()) {
            return value;
        }
    }
    return {};
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> dirs;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find(':', start), path.size());
        if (end > start) {
            dirs.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return dirs;
}

std::optional<std::string> RealPath(const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real, ec)) {
        return std::nullopt;
    }
    return real.string();
}

// A program as a launcher finds it: a path as given, a bare name along the program folders.
std::optional<std::string> ResolveProgram(const std::string& program,
                                          const std::vector<std::string>& programDirs) {
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.find('/') != std::string::npos) {
        return program.front() == '/' ? RealPath(program) : std::nullopt;
    }
    for (const std::string& dir : programDirs) {
        if (auto real = RealPath(fs::path(dir) / program)) {
            return real;
        }
    }
    return std::nullopt;
}

// "env A=1 prog args" starts prog.
std::size_t ProgramIndex(const std::vector<std::string>& arguments) {
    if (arguments.empty() || fs::path(arguments[0]).filename() != "env") {
        return 0;
    }
    std::size_t i = 1;
    while (i < arguments.size() &&
           (arguments[i].find('=') != std::string::npos || arguments[i].starts_with('-'))) {
        ++i;
    }
    return i;
}

// Fixed arguments only: one carrying a field code changes with every start.
std::vector<std::string> FixedArguments(const std::vector<std::string>& arguments,
                                        std::size_t from) {
    std::vector<std::string> fixed;
    for (std::size_t i = from; i < arguments.size(); ++i) {
        if (arguments[i].find('%') == std::string::npos) {
            fixed.push_back(arguments[i]);
        }
    }
    return fixed;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '"';
}

// The argument stands as a whole word of the command line.
bool Appears(const std::string& commandLine, const std::string& argument) {
    for (auto at = commandLine.find(argument); at != std::string::npos;
         at = commandLine.find(argument, at + 1)) {
        const std::size_t end = at + argument.size();
        if ((at == 0 || IsSeparator(commandLine[at - 1])) &&
            (end == commandLine.size() || IsSeparator(commandLine[end]))) {
            return true;
        }
    }
    return false;
}

// Absolute paths among the first words after the program: the script an interpreter runs.
std::vector<std::string> ScriptCandidates(const std::string& commandLine) {
    std::vector<std::string> scripts;
    std::size_t word = 0;
    for (std::string_view rest = commandLine; !rest.empty() && word <= kMaxScriptWords; ++word) {
        const auto end = std::min(rest.find(' '), rest.size());
        std::string_view token = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (token.starts_with('"') && token.ends_with('"') && token.size() >= 2) {
            token = token.substr(1, token.size() - 2);
        }
        if (word > 0 && token.starts_with('/')) {
            scripts.emplace_back(token);
        }
    }
    return scripts;
}

void ReadFolder(const fs::path& root, const std::string& locale,
                std::unordered_set<std::string>& seenIds, std::vector<DesktopEntry>& entries) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".desktop" && !it->is_directory(ec)) {
            std::string id = it->path().lexically_relative(root).string();
            std::replace(id.begin(), id.end(), '/', '-');
            files.emplace_back(std::move(id), it->path());
        }
    }
    std::sort(files.begin(), files.end());
    for (auto& [id, path] : files) {
        if (!seenIds.insert(id).second) {
            continue;
        }
        const auto text = text::ReadSmallFile(path.string(), kMaxDesktopFileBytes);
        auto entry = text ? desktop::ParseDesktopFile(*text, locale) : std::nullopt;
        if (entry) {
            entry->id = id;
            entries.push_back(std::move(*entry));
        }
    }
}

}  // namespace

DesktopEntrySources SessionDesktopEntrySources(const SysPaths& paths) {
    DesktopEntrySources sources;
    std::string userData = Environment("XDG_DATA_HOME");
    if (userData.empty() && !Environment("HOME").empty()) {
        userData = Environment("HOME") + "/.local/share";
    }
    if (!userData.empty()) {
        sources.applicationDirs.push_back(userData + "/applications");
    }
    sources.applicationDirs.push_back(paths.xdgData + "/applications");
    const std::string path = Environment("PATH");
    sources.programDirs = SplitPath(
        path.empty() ? "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" : path);
    sources.locale = MessageLocale();
    return sources;
}

std::vector<std::string> CurrentDesktops() {
    return SplitPath(Environment("XDG_CURRENT_DESKTOP"));  // colon-separated like PATH
}

std::vector<std::string> ExecCommand(const DesktopEntry& entry) {
    std::vector<std::string> command;
    for (std::string& word : desktop::SplitExec(entry.exec)) {
        if (word.size() == 2 && word[0] == '%' && word[1] != '%')
            continue;
        for (std::size_t at = word.find("%%"); at != std::string::npos;
             at = word.find("%%", at + 1)) {
            word.erase(at, 1);
        }
        command.push_back(std::move(word));
    }
    return command;
}

DesktopEntries::DesktopEntries(const DesktopEntrySources& sources)
    : m_programDirs(sources.programDirs) {
    std::vector<DesktopEntry> entries;
    std::unordered_set<std::string> seenIds;
    for (const std::string& dir : sources.applicationDirs) {
        ReadFolder(dir, sources.locale, seenIds, entries);
    }
    m_entries.reserve(entries.size());
    for (DesktopEntry& entry : entries) {
        Add(std::move(entry), sources.programDirs);
    }
}

void DesktopEntries::Add(DesktopEntry entry, const std::vector<std::string>& programDirs) {
    const std::size_t index = m_entries.size();
    const std::vector<std::string> arguments = desktop::SplitExec(entry.exec);
    const std::size_t programIndex = ProgramIndex(arguments);
    Launch launch{index, FixedArguments(arguments, programIndex + 1)};

    std::vector<std::string> programs;
    if (programIndex < arguments.size()) {
        if (auto real = ResolveProgram(arguments[programIndex], programDirs)) {
            programs.push_back(*real);
        }
    }
    if (auto real = ResolveProgram(entry.tryExec, programDirs);
        real && std::find(programs.begin(), programs.end(), *real) == programs.end()) {
        programs.push_back(*real);
    }
    for (const std::string& program : programs) {
        m_byProgram[program].push_back(launch);
    }
    std::string_view id = entry.id;
    if (id.ends_with(kDesktopSuffix))
        id.remove_suffix(kDesktopSuffix.size());
    m_byId.try_emplace(std::string(id), index);  // the more important folder came first
    m_entries.push_back(std::move(entry));
}

const DesktopEntry* DesktopEntries::FindById(std::string_view id) const {
    if (id.ends_with(kDesktopSuffix))
        id.remove_suffix(kDesktopSuffix.size());
    const auto found = m_byId.find(std::string(id));
    return found == m_byId.end() ? nullptr : &m_entries[found->second];
}

std::string DesktopEntries::ProgramPath(const DesktopEntry& entry) const {
    const std::vector<std::string> arguments = desktop::SplitExec(entry.exec);
    const std::size_t programIndex = ProgramIndex(arguments);
    if (programIndex >= arguments.size())
        return {};
    return ResolveProgram(arguments[programIndex], m_programDirs).value_or(std::string());
}

const DesktopEntry* DesktopEntries::FindForImage(const std::string& imagePath,
                                                 const std::string& commandLine) const {
    const std::string image = RealPath(imagePath).value_or(imagePath);
    const bool interpreter = IsInterpreter(image);
    Match best;
    Consider(image, commandLine, interpreter, 0, best);
    if (interpreter) {
        for (const std::string& script : ScriptCandidates(commandLine)) {
            if (auto real = RealPath(script); real && *real != image) {
                Consider(*real, commandLine, false, 1, best);
            }
        }
    }
    return best.entry;
}

// Ranks the entries that start the program: all their arguments on the command line,
// then the most such arguments (a script counts as one), then entries shown in menus,
// then the earlier entry.
void DesktopEntries::Consider(const std::string& program, const std::string& commandLine,
                              bool interpreter, int bonus, Match& best) const {
    const auto found = m_byProgram.find(program);
    if (found == m_byProgram.end()) {
        return;
    }
    for (const Launch& launch : found->second) {
        const bool allAppear = std::all_of(
            launch.arguments.begin(), launch.arguments.end(),
            [&](const std::string& argument) { return Appears(commandLine, argument); });
        if (interpreter && !allAppear) {
            continue;
        }
        const DesktopEntry& entry = m_entries[launch.entry];
        const int specificity =
            allAppear ? static_cast<int>(launch.arguments.size()) + bonus : bonus;
        const int score = (allAppear ? 1 << 20 : 0) + specificity * 2 + (entry.noDisplay ? 0 : 1);
        const bool earlier = best.entry != nullptr && &entry < best.entry;
        if (score > best.score || (score == best.score && earlier)) {
            best = Match{&entry, score};
        }
    }
}

bool DesktopEntries::IsInstalled(const DesktopEntry& entry) const {
    if (!entry.tryExec.empty() && !ResolveProgram(entry.tryExec, m_programDirs))
        return false;
    const std::vector<std::string> arguments = desktop::SplitExec(entry.exec);
    const std::size_t programIndex = ProgramIndex(arguments);
    return programIndex < arguments.size() &&
           ResolveProgram(arguments[programIndex], m_programDirs).has_value();
}

bool DesktopEntries::IsInterpreter(const std::string& imagePath) {
    static constexpr std::array<std::string_view, 24> kInterpreters = {
        "python", "pypy", "perl",  "ruby", "java", "node", "nodejs", "lua",
        "luajit", "php",  "tclsh", "wish", "gjs",  "mono", "sh",     "bash",
        "dash",   "zsh",  "ksh",   "mksh", "fish", "csh",  "tcsh",   "guile",
    };
    std::string name = fs::path(imagePath).filename().string();
    // python3.11, perl5.36.0, lua5.4 are their interpreters too.
    while (!name.empty() &&
           (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '.')) {
        name.pop_back();
    }
    return std::find(kInterpreters.begin(), kInterpreters.end(), name) != kInterpreters.end();
}

}  // namespace kestrin::platform
