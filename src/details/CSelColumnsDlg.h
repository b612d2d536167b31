#pragma once

#include <QDialog>

class QListWidget;

namespace kestrin {

class CVelListCtrl;
struct DetailsColumnSetting;

// "Select columns": a check box per optional Details column. OK shows the
// checked columns right after "Name" and hides the others; Cancel changes
// nothing.
class CSelColumnsDlg : public QDialog {
    Q_OBJECT
public:
    CSelColumnsDlg(CVelListCtrl* list, DetailsColumnSetting* columns, QWidget* parent = nullptr);

    QListWidget* Items() const { return m_items; }

    void accept() override;

private:
    CVelListCtrl* m_pList;
    DetailsColumnSetting* m_pColumns;
    QListWidget* m_items;
};

}  // namespace kestrin
