/*
 * Exercises the command-line parser and the help and version texts. ParseCommandLine turns a
 * QStringList into a CommandLine whose action, configFile, newWindow and error fields the first
 * two tests compare against a table of cases. Each case runs under a SCOPED_TRACE of its joined
 * arguments, so a failure names the case. The last test checks that HelpText mentions every option
 * and the settings search paths, keeps each line within 80 characters, and that VersionText is
 * "kestrin " followed by KESTRIN_VERSION.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace kestrin {
namespace {

using Action = CommandLine::Action;

// One table row: the arguments given, and the action, config file and new-window flag expected
// back.
struct ParseCase {
    QStringList arguments;
    Action action;
    QString configFile;
    bool newWindow;
};

TEST(CommandLineTest, OptionsAreReadInOrder) {
    // A later --config replaces an earlier one, so "a.cfg" then "b.cfg" yields "b.cfg". Whichever
    // of --help and --version comes first decides the action. In the last row "--config" is taken
    // as the value of -qwindowtitle, so configFile stays empty.
    const ParseCase cases[] = {
        {{}, Action::Run, "", false},
        {{"--new-window"}, Action::Run, "", true},
        {{"--config", "my.cfg"}, Action::Run, "my.cfg", false},
        {{"--config=/tmp/a b.cfg", "--new-window"}, Action::Run, "/tmp/a b.cfg", true},
        // A file name that looks like an option is still the value.
        {{"--config", "--help"}, Action::Run, "--help", false},
        {{"--config", "a.cfg", "--config", "b.cfg"}, Action::Run, "b.cfg", false},
        {{"--help"}, Action::Help, "", false},
        {{"-h", "--bogus"}, Action::Help, "", false},
        {{"--version", "--help"}, Action::Version, "", false},
        // Qt's own options pass, with their values.
        {{"-platform", "offscreen", "--new-window"}, Action::Run, "", true},
        {{"--style=fusion", "-reverse", "-display", ":3"}, Action::Run, "", false},
        {{"-qwindowtitle", "--config"}, Action::Run, "", false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine parsed = ParseCommandLine(c.arguments);
        // The parser's error is streamed so that an unexpected Fail shows its message.
        EXPECT_EQ(parsed.action, c.action) << parsed.error.toStdString();
        EXPECT_EQ(parsed.configFile, c.configFile);
        EXPECT_EQ(parsed.newWindow, c.newWindow);
    }
}

// Each case must give Action::Fail and exactly this message text.
TEST(CommandLineTest, MistakesAreNamed) {
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"--config"}, "option '--config' needs a file name"},
        {{"--config", ""}, "option '--config' needs a file name"},
        {{"--config="}, "option '--config' needs a file name"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"-v"}, "unknown option '-v'"},
        {{"--new-window", "-platform"}, "option '-platform' needs a value"},
        {{"notes.txt"}, "unexpected argument 'notes.txt'"},
        {{"-"}, "unexpected argument '-'"},
        // The first mistake decides, even before a --help.
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, Action::Fail);
        EXPECT_EQ(parsed.error.toStdString(), c.error);
    }
}

TEST(CommandLineTest, HelpNamesEveryOptionAndTheSettingsRule) {
    const QString help = HelpText();
    for (const char* text :
         {"--config FILE", "--new-window", "--help", "--version", "Kestrin.cfg in the working",
          "$XDG_CONFIG_HOME/kestrin/Kestrin.cfg", "~/.config/kestrin/Kestrin.cfg"}) {
        // QLatin1String lets the narrow literal be searched for inside the QString.
        EXPECT_TRUE(help.contains(QLatin1String(text))) << text;
    }
    // Splitting on '\n' also yields the empty text after a trailing newline, which passes the
    // check.
    for (const QString& line : help.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
    // KESTRIN_VERSION is a string literal, so the three pieces are joined at compile time.
    EXPECT_EQ(VersionText(), QStringLiteral("kestrin " KESTRIN_VERSION "\n"));
}

}  // namespace
}  // namespace kestrin
