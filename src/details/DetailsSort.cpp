#include "details/DetailsSort.h"

#include <QCollator>
#include <QLocale>

#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

int ComparePid(const ProcessRecord& a, const ProcessRecord& b) {
    return a.pid < b.pid ? -1 : (a.pid > b.pid ? 1 : 0);
}

int OrPid(int primary, const ProcessRecord& a, const ProcessRecord& b) {
    return primary != 0 ? primary : ComparePid(a, b);
}

// Without regard to case first, so that the order of names does not hang on the
// locale's case rules (the C locale puts every capital before "a"); then by the
// locale, which decides between texts that differ only in case.
int CompareTexts(const QString& a, const QString& b) {
    thread_local QCollator caseless;
    if (caseless.locale() != QLocale() || caseless.caseSensitivity() != Qt::CaseInsensitive) {
        caseless = QCollator(QLocale());
        caseless.setCaseSensitivity(Qt::CaseInsensitive);
    }
    const int primary = caseless.compare(a, b);
    return primary != 0 ? primary : QString::localeAwareCompare(a, b);
}

}  // namespace

int CompareDetailsRows(const ProcessRecord& a, const ProcessRecord& b, int column) {
    switch (column) {
        case 0:
            return OrPid(CompareTexts(a.name, b.name), a, b);
        case 2:
            return ComparePid(a, b);
        case 4:
            return OrPid(CompareTexts(a.userName, b.userName), a, b);
        case 11: {
            // Whole kilobytes, as shown.
            const double difference = a.privateWorkingSetKB - b.privateWorkingSetKB;
            const int primary = difference <= -1.0 ? -1 : (difference >= 1.0 ? 1 : 0);
            return OrPid(primary, a, b);
        }
        default:
            return 0;
    }
}

}  // namespace kestrin
