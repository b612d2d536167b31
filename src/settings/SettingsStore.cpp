#include "settings/SettingsStore.h"

#include <cstdio>

#include <QFile>

#include "platform/StateFile.h"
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
    platform::RemoveStaleStateFiles(QFile::encodeName(m_strPath).toStdString());
    QString refusal;
    m_bKeepFile = LoadSettingsRecord(m_strPath, record, &refusal) == SettingsRead::kRefused;
    Say(refusal);
}

bool SettingsStore::Save(const SettingsRecord& record) {
    if (m_bKeepFile)
        return false;  // what is there was not read, so it is not replaced
    // Closing the window and leaving the program both save: the second finds
    // nothing new to write.
    const SettingsBytes bytes = SerializeSettings(record);
    if (m_saved && *m_saved == bytes)
        return true;
    QString refusal;
    const bool saved = WriteSettingsFile(m_strPath, record, &refusal);
    Say(refusal);
    if (saved)
        m_saved = bytes;
    return saved;
}

std::vector<std::uint8_t> SettingsStore::Image(const SettingsRecord& record) const {
    return m_bKeepFile ? std::vector<std::uint8_t>() : SettingsFileImage(record);
}

void SettingsStore::Say(const QString& refusal) {
    if (refusal.isEmpty() || m_bReported)
        return;
    m_bReported = true;
    m_report(refusal);
}

}  // namespace kestrin
