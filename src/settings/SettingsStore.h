#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "settings/SettingsRecord.h"

namespace kestrin {

// The settings file of one run. It says at most once, through the report
// function (standard error by default), why it does not save, however often
// it is asked to.
class SettingsStore {
public:
    using Report = std::function<void(const QString&)>;

    explicit SettingsStore(QString path, Report report = {});

    const QString& Path() const { return m_strPath; }
    void SetPath(QString path) {
        if (path != m_strPath)
            m_saved.reset();
        m_strPath = std::move(path);
    }

    void Load(SettingsRecord& record);
    // False when nothing was written.
    bool Save(const SettingsRecord& record);
    // What a save would write; empty where this run must not write the file.
    std::vector<std::uint8_t> Image(const SettingsRecord& record) const;

private:
    void Say(const QString& refusal);

    QString m_strPath;
    Report m_report;
    bool m_bReported = false;
    bool m_bKeepFile = false;              // the load refused the file: never write over it
    std::optional<SettingsBytes> m_saved;  // what the last save wrote
};

}  // namespace kestrin
