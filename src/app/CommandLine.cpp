#include "app/CommandLine.h"

#include <array>

namespace kestrin {
namespace {

// Options that Qt reads itself from the same arguments: these take a value,
// the flags below do not.
constexpr std::array kQtValueOptions{
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "display",       "name",   "geometry",
    "style",       "stylesheet",         "session"};
constexpr std::array kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N>
bool Contains(const std::array<const char*, N>& names, const QString& name) {
    for (const char* known : names) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

CommandLine Failure(const QString& error) {
    CommandLine result;
    result.action = CommandLine::Action::Fail;
    result.error = error;
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (argument == QLatin1String("--version")) {
            result.action = CommandLine::Action::Version;
            return result;
        }
        if (argument == QLatin1String("--new-window")) {
            result.newWindow = true;
            continue;
        }
        if (argument == QLatin1String("--config")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return Failure(QStringLiteral("option '--config' needs a file name"));
            result.configFile = arguments[++i];
            continue;
        }
        if (argument.startsWith(QLatin1String("--config="))) {
            result.configFile = argument.mid(9);
            if (result.configFile.isEmpty())
                return Failure(QStringLiteral("option '--config' needs a file name"));
            continue;
        }
        // Qt takes its options with one dash or two, and a value after '=' or
        // as the next argument.
        QString name = argument;
        if (name.startsWith(QLatin1String("--")))
            name.remove(0, 1);
        if (name.size() > 1 && name.startsWith('-')) {
            name.remove(0, 1);
            const qsizetype equals = name.indexOf('=');
            if (equals >= 0 && Contains(kQtValueOptions, name.left(equals)))
                continue;
            if (Contains(kQtValueOptions, name)) {
                if (i + 1 >= arguments.size())
                    return Failure(QStringLiteral("option '%1' needs a value").arg(argument));
                ++i;
                continue;
            }
            if (Contains(kQtFlags, name))
                continue;
            return Failure(QStringLiteral("unknown option '%1'").arg(argument));
        }
        return Failure(QStringLiteral("unexpected argument '%1'").arg(argument));
    }
    return result;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: kestrin [--config FILE] [--new-window]\n"
        "Show and manage the running programs, processes, users and services of this\n"
        "computer, and how its processors, memory, disks and network are used.\n"
        "\n"
        "  --config FILE   read the settings from FILE and save them there\n"
        "  --new-window    open a new window even when Kestrin already runs for this\n"
        "                  user on this display (a second start shows the first window)\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Settings file, unless --config names one: Kestrin.cfg in the working\n"
        "directory when there is one; otherwise $XDG_CONFIG_HOME/kestrin/Kestrin.cfg,\n"
        "or ~/.config/kestrin/Kestrin.cfg when XDG_CONFIG_HOME is unset or not an\n"
        "absolute path. The folder is created when it is missing.\n"
        "\n"
        "Qt's own options (-platform, -display, -style...) are passed on to Qt.\n");
}

QString VersionText() {
    return QStringLiteral("kestrin " KESTRIN_VERSION "\n");
}

QString UsageHint() {
    return QStringLiteral("Try 'kestrin --help' for more information.\n");
}

}  // namespace kestrin
