#include "settings/SettingsStore.h"

#include <cstdio>

#include "settings/SettingsFile.h"

namespace kestrin {

SettingsStore::SettingsStore(QString path, Report report)
    : m_strPath(std::move(path)), m_report(std::move(report)) {
    if (!m_report) {
        m_report = [](const QString& text) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        };
    }
}

void SettingsStore::Load(SettingsRecord& record) {
    QString refusal;
    LoadSettingsRecord(m_strPath, record, &refusal);
    Say(refusal);
}

bool SettingsStore::Save(const SettingsRecord& record) {
    QString refusal;
    const bool saved = WriteSettingsFile(m_strPath, record, &refusal);
    Say(refusal);
    return saved;
}

void SettingsStore::Say(const QString& refusal) {
    if (refusal.isEmpty() || m_bReported)
        return;
    m_bReported = true;
    m_report(refusal);
}

}  // namespace kestrin
