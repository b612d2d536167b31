#include <algorithm>

#include "procinfo/OutsideText.h"

namespace kestrin {
namespace {

bool ReordersText(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString OutsideText(const QString& text) {
    // Nearly every text has none: no copy then.
    const auto first =
        std::find_if(text.begin(), text.end(), [](QChar c) { return ReordersText(c.unicode()); });
    if (first == text.end())
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (ReordersText(c.unicode()))
            shown += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

QString OutsideText(const std::string& utf8) {
    return OutsideText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace kestrin
