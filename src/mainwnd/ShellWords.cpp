#include "mainwnd/ShellWords.h"

#include <algorithm>

namespace kestrin {
namespace {

bool IsBlank(QChar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Inside double quotes a backslash escapes only these.
bool EscapableInDoubleQuotes(QChar c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

}  // namespace

ShellWords SplitShellWords(const QString& line) {
    enum class Quote { kNone, kSingle, kDouble };
    ShellWords result;
    QString word;
    bool inWord = false;  // a word has begun, even if it is still empty ('')
    Quote quote = Quote::kNone;
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = line[i];
        switch (quote) {
            case Quote::kSingle:
                if (c == '\'')
                    quote = Quote::kNone;
                else
                    word += c;
                break;
            case Quote::kDouble:
                if (c == '"') {
                    quote = Quote::kNone;
                } else if (c == '\\' && i + 1 < size && EscapableInDoubleQuotes(line[i + 1])) {
                    if (line[++i] != '\n')
                        word += line[i];
                } else {
                    word += c;
                }
                break;
            case Quote::kNone:
                if (IsBlank(c)) {
                    if (inWord)
                        result.words << word;
                    word.clear();
                    inWord = false;
                    break;
                }
                if (c == '\\' && i + 1 < size && line[i + 1] == '\n') {
                    ++i;  // a continued line: the two characters vanish
                    break;
                }
                inWord = true;
                if (c == '\'') {
                    quote = Quote::kSingle;
                } else if (c == '"') {
                    quote = Quote::kDouble;
                } else if (c == '\\') {
                    if (i + 1 == size) {
                        return {{},
                                QStringLiteral("The line ends with a backslash that escapes "
                                               "nothing. Remove it or put it in quotes.")};
                    }
                    word += line[++i];
                } else {
                    word += c;
                }
                break;
        }
    }
    if (quote == Quote::kSingle) {
        return {{},
                QStringLiteral("A single quote (') is not closed. Close it or put a "
                               "backslash before it.")};
    }
    if (quote == Quote::kDouble) {
        return {{},
                QStringLiteral("A double quote (\") is not closed. Close it or put a "
                               "backslash before it.")};
    }
    if (inWord)
        result.words << word;
    return result;
}

QString QuoteShellWord(const QString& word) {
    const bool plain = !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) {
        return IsBlank(c) || c == '\'' || c == '"' || c == '\\';
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace('\'', QLatin1String("'\\''"));
    return '\'' + quoted + '\'';
}

}  // namespace kestrin
