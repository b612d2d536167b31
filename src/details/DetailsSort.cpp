#include "details/DetailsSort.h"

#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

int ComparePid(const ProcessRecord& a, const ProcessRecord& b) {
    return a.pid < b.pid ? -1 : (a.pid > b.pid ? 1 : 0);
}

int OrPid(int primary, const ProcessRecord& a, const ProcessRecord& b) {
    return primary != 0 ? primary : ComparePid(a, b);
}

}  // namespace

int CompareDetailsRows(const ProcessRecord& a, const ProcessRecord& b, int column) {
    switch (column) {
        case 0:
            return OrPid(QString::localeAwareCompare(a.name, b.name), a, b);
        case 2:
            return ComparePid(a, b);
        case 4:
            return OrPid(QString::localeAwareCompare(a.userName, b.userName), a, b);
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
