#pragma once

#include <QDialog>

class QLineEdit;

namespace kestrin {

// "Create new task": starts a program with arguments, or opens a document,
// folder or web address. A program that cannot start is reported and the
// typed line stays for correction.
class CRunTaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRunTaskDlg(QWidget* parent = nullptr);

    QLineEdit* CommandEdit() const { return m_edit; }

    void accept() override;

private:
    void Browse();

    QLineEdit* m_edit;
};

}  // namespace kestrin
