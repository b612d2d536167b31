#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// A typed program line cut into words.
struct ShellWords {
    QStringList words;
    QString error;  // set when the line cannot be cut; then there are no words
};

// Cuts a line into words with the quoting a shell user knows, without running
// a shell: blanks separate words; '...' keeps everything literally; "..."
// keeps everything but a backslash before $ ` " \ or a newline; outside quotes
// a backslash keeps the next character. Nothing else is special: $HOME, ; and
// * are plain text. An unclosed quote or a trailing lone backslash is an error.
ShellWords SplitShellWords(const QString& line);

// The word as SplitShellWords reads it back: unchanged when it holds nothing
// special, else in single quotes.
QString QuoteShellWord(const QString& word);

}  // namespace kestrin
