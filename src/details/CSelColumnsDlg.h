#pragma once

#include <QDialog>

class QListWidget;

namespace kestrin {

class CVelListCtrl;
struct DetailsColumnSetting;

// "Select columns": a check box per optional Details column. OK shows each newly
// checked column at its place (after the nearest shown column that precedes it in
// the column order), leaves shown ones where the user put them and hides the
// others; Cancel changes nothing.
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
