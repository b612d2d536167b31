#pragma once

#include <QDialog>
#include <QString>
#include <thread>

#include "platform/SysPaths.h"

class QFormLayout;
class QLabel;

namespace kestrin {

struct ProcessRecord;

// The properties of a process's executable: name, location, size, owner, modification
// time, the package it came from and its version, and of the process: its command line,
// start time and parent. Location and command line can be selected and copied. The
// package is looked up off the user-interface thread and filled in when known.
class CProcessPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    CProcessPropertiesDlg(const ProcessRecord& record, const QString& imagePath,
                          const platform::SysPaths& paths, QWidget* parent = nullptr);
    ~CProcessPropertiesDlg() override;

    // The value shown for a row label ("Location", "Package", ...); empty when none.
    QString Value(const QString& label) const;

private:
    QLabel* AddRow(const QString& label, const QString& value, bool selectable = false);
    void OnPackageFound(const QString& package, const QString& version);

    QFormLayout* m_form;
    QLabel* m_package = nullptr;
    QLabel* m_version = nullptr;
    std::thread m_lookup;
};

}  // namespace kestrin
