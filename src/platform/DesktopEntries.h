#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The launcher file of an application (<data>/applications/*.desktop).
struct DesktopEntry {
    std::string id;    // "org.example.Viewer.desktop"; "kde-foo.desktop" for kde/foo.desktop
    std::string name;  // Name in the user's language, else the plain Name
    std::string exec;  // Exec as written, key-file escapes resolved
    std::string tryExec;
    std::string icon;            // a theme icon name or an absolute file path
    std::string startupWmClass;  // the class (or app id) its windows carry, when it says
    std::vector<std::string> categories;
    std::vector<std::string> onlyShowIn;  // desktops (XDG_CURRENT_DESKTOP names) that show it
    std::vector<std::string> notShowIn;   // desktops that do not
    bool noDisplay = false;
    bool terminal = false;  // a text-mode program that needs a terminal
};

// The command line an entry starts, as a program and its arguments: quoting
// removed, arguments that are only a field code (%f, %U, ...) dropped, "%%"
// made "%". Empty when Exec names nothing.
std::vector<std::string> ExecCommand(const DesktopEntry& entry);

// Where entries and the programs they start are looked for.
struct DesktopEntrySources {
    std::vector<std::string> applicationDirs;  // most important first
    std::vector<std::string> programDirs;      // for programs named without a path
    std::string locale;                        // message locale, e.g. "de_DE.UTF-8"
};

// The user's applications folder, then <xdgData>/applications; PATH and the
// message locale of the session.
DesktopEntrySources SessionDesktopEntrySources(const SysPaths& paths = {});

// The desktops the session runs, most specific first (XDG_CURRENT_DESKTOP,
// e.g. "ubuntu", "GNOME"); empty outside a desktop session.
std::vector<std::string> CurrentDesktops();

// Every application entry, read once and indexed by the program it starts. Reading
// touches many files: build it off the UI thread. Afterwards it does not change,
// so any number of threads may look up at the same time.
class DesktopEntries {
public:
    DesktopEntries() = default;  // knows no entry
    explicit DesktopEntries(const DesktopEntrySources& sources);

    // In precedence order: an entry of a more important folder hides one of the same id.
    const std::vector<DesktopEntry>& Entries() const { return m_entries; }

    // The entry whose Exec or TryExec program resolves to the same file as imagePath.
    // For an interpreter image (python3, sh, java, ...) the entry's arguments must also
    // appear in the command line, and an entry that starts a script named on the
    // command line counts too. Null when none fits.
    const DesktopEntry* FindForImage(const std::string& imagePath,
                                     const std::string& commandLine) const;

    // Whether the entry's program is installed: its TryExec and its Exec program are found.
    bool IsInstalled(const DesktopEntry& entry) const;

    // The entry of a desktop file id, given with or without ".desktop"; null when none.
    const DesktopEntry* FindById(std::string_view id) const;

    // The real path of the program the entry's Exec starts; "" when it is not found.
    std::string ProgramPath(const DesktopEntry& entry) const;

    // Whether the command line decides which entry describes a process of this image.
    static bool IsInterpreter(const std::string& imagePath);

private:
    struct Launch {
        std::size_t entry;
        std::vector<std::string> arguments;  // fixed arguments of Exec, program excluded
    };
    struct Match {
        const DesktopEntry* entry = nullptr;
        int score = -1;
    };

    void Add(DesktopEntry entry, const std::vector<std::string>& programDirs);
    void Consider(const std::string& program, const std::string& commandLine, bool interpreter,
                  int bonus, Match& best) const;

    std::vector<DesktopEntry> m_entries;
    std::vector<std::string> m_programDirs;
    std::unordered_map<std::string, std::vector<Launch>> m_byProgram;  // real path -> launches
    std::unordered_map<std::string, std::size_t> m_byId;  // id without ".desktop" -> entry
};

}  // namespace kestrin::platform
