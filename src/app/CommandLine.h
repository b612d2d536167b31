#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// What the command line asks for. Qt's own options (-platform, -display,
// -style...) are accepted and left for Qt to read.
struct CommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    QString configFile;  // --config FILE; empty when not given
    bool newWindow = false;
    QString error;  // what was wrong, for Action::Fail
};

// Reads the arguments that follow the program name. The first --help,
// --version or error decides; otherwise the options for a run are collected.
CommandLine ParseCommandLine(const QStringList& arguments);

// The texts printed for --help and --version, and the hint after an error.
QString HelpText();
QString VersionText();
QString UsageHint();

}  // namespace kestrin
