/*
 * Builds a checklist of the Details columns after the first, each checked when its stored width is
 * non-zero, and on OK applies the checks to the list's header and to the column settings array.
 * The dialog reads and writes that array in place through m_pColumns, the same array the list
 * keeps from InsertColumns, so the list's painting and visibility checks see the new widths at
 * once. Cancel goes to QDialog::reject and changes neither.
 */
#include "details/CSelColumnsDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "details/CVelListCtrl.h"
#include "settings/SettingsRecord.h"
#include "ui/ColumnPlacement.h"
#include "ui/StringTable.h"

namespace kestrin {
namespace {
constexpr unsigned kFirstOptionalHeader = 102;
constexpr int kShownWidth = 123;
}  // namespace

CSelColumnsDlg::CSelColumnsDlg(CVelListCtrl* list, DetailsColumnSetting* columns, QWidget* parent)
    : QDialog(parent), m_pList(list), m_pColumns(columns), m_items(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Select columns"));
    auto* text =
        new QLabel(QStringLiteral("Select the columns that will appear in the table."), this);
    // Column 0 gets no entry, so it can't be hidden here: item k stands for column k + 1, and its
    // label is string kFirstOptionalHeader + k.
    for (int k = 0; k < static_cast<int>(kDetailsColumnCount) - 1; ++k) {
        auto* item = new QListWidgetItem(LoadString(kFirstOptionalHeader + k), m_items);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(m_pColumns[k + 1].width != 0 ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelColumnsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelColumnsDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_items, 1);
    layout->addWidget(buttons);
    // The dialog's size in dialog units: a quarter of the average character
    // width across, an eighth of the font height down.
    const QFontMetrics metrics(font());
    resize(248 * metrics.averageCharWidth() / 4, 224 * metrics.height() / 8);
}

void CSelColumnsDlg::accept() {
    QHeaderView* header = m_pList->header();
    // The header moves and resizes below happen one column at a time; painting is held off until
    // all of them are done.
    m_pList->setUpdatesEnabled(false);
    const auto shown = [this](int column) { return m_pColumns[column].width != 0; };
    // In column order, so that columns shown together keep that order among themselves.
    for (int k = 0; k < m_items->count(); ++k) {
        const int column = k + 1;
        DetailsColumnSetting& setting = m_pColumns[column];
        if (m_items->item(k)->checkState() == Qt::Checked) {
            if (setting.width != 0)
                continue;  // stays where the user has it, as wide as it is
            // The shown test reads the live settings array, and this loop writes it as it goes, so
            // a column checked earlier in the loop already counts as shown when a later one is
            // placed.
            header->moveSection(header->visualIndex(column),
                                ShownColumnPosition(*header, column, shown));
            setting.width = kShownWidth;
            setting.visible = 1;
            m_pList->SetColumnWidth(column, kShownWidth);
        } else {
            setting.width = 0;
            setting.visible = 0;
            // An unchecked column goes to the far left with zero width, the place InsertColumns
            // gives hidden columns when no order is stored.
            header->moveSection(header->visualIndex(column), 0);
            m_pList->SetColumnWidth(column, 0);
        }
    }
    m_pList->setUpdatesEnabled(true);
    QDialog::accept();
}

}  // namespace kestrin
