#pragma once

#include <QDialog>
#include <vector>

class QCheckBox;
class QDialogButtonBox;

namespace kestrin {

// "Which processors are allowed to run ...?": a check box per logical processor and
// "All processors" over them. OK needs at least one processor.
class CSetAffinityDlg : public QDialog {
    Q_OBJECT
public:
    CSetAffinityDlg(const QString& processName, const std::vector<unsigned>& processors,
                    const std::vector<unsigned>& allowed, QWidget* parent = nullptr);

    // The processors checked, ascending.
    std::vector<unsigned> Chosen() const;
    QCheckBox* AllBox() const { return m_all; }
    QCheckBox* ProcessorBox(unsigned cpu) const;

private:
    void OnAllClicked();
    void Update();

    QCheckBox* m_all;
    std::vector<std::pair<unsigned, QCheckBox*>> m_boxes;
    QDialogButtonBox* m_buttons;
};

}  // namespace kestrin
