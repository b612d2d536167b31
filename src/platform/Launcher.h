#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kestrin::platform {

// Starts a program with an argument list, detached from this process and
// never through a shell. Returns an empty string on success, else why not.
QString LaunchDetached(const QString& program, const QStringList& arguments);

// One way of opening something: a program and its arguments, never a shell line.
struct OpenCommand {
    QString program;
    QStringList arguments;
};

// How a chain of openers went: each refusal in the words "xdg-open: ended
// with exit code 4 (what it wrote last)".
struct OpenOutcome {
    bool opened = false;
    QStringList tried;
};

// Tries the commands in order until one takes the target: one that is not
// installed, cannot start or soon ends with a failure counts as refused.
// Returns at once; `done` is called once, later, on this thread.
void OpenWithFirstOf(std::vector<OpenCommand> commands, std::function<void(OpenOutcome)> done);

// The refusals of a chain as a message: the target, then one line per opener.
QString NothingOpened(const QString& target, const QStringList& tried);

// Opens a web address in the user's browser, without a shell. Returns why
// not when no browser opener is installed; when every installed one refuses,
// `refused` is called later with what each said.
QString OpenInBrowser(const QString& url, std::function<void(const QString& reason)> refused = {});

}  // namespace kestrin::platform
