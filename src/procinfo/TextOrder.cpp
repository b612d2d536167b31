#include "procinfo/TextOrder.h"

#include <QCollator>
#include <QLocale>

namespace kestrin {

int CompareListTexts(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    // The collator of the C locale compares code points, caseless when asked; the
    // others collate by the locale's rules.
    thread_local QCollator caseless;
    if (caseless.locale() != QLocale() || caseless.caseSensitivity() != Qt::CaseInsensitive) {
        caseless = QCollator(QLocale());
        caseless.setCaseSensitivity(Qt::CaseInsensitive);
    }
    const int primary = caseless.compare(a, b);
    if (primary != 0)
        return primary < 0 ? -1 : 1;
    const int locale = QString::localeAwareCompare(a, b);
    if (locale != 0)
        return locale < 0 ? -1 : 1;
    const int code = QString::compare(a, b);
    return code < 0 ? -1 : (code > 0 ? 1 : 0);
}

}  // namespace kestrin
