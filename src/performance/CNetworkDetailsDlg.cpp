#include "performance/CNetworkDetailsDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrin {

CNetworkDetailsDlg::CNetworkDetailsDlg(QWidget* parent)
    : QDialog(parent), m_table(new QTableWidget(this)) {
    setWindowTitle(QStringLiteral("Network Details"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QStringList titles = NetworkDetailTitles();
    m_table->setColumnCount(static_cast<int>(titles.size()));
    m_table->setHorizontalHeaderLabels(titles);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    resize(900, 220);
}

void CNetworkDetailsDlg::SetDetails(const std::vector<NetworkDetail>& details) {
    const bool first = m_table->rowCount() == 0;
    m_table->setRowCount(static_cast<int>(details.size()));
    for (int row = 0; row < static_cast<int>(details.size()); ++row) {
        const QStringList cells = NetworkDetailCells(details[row]);
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = m_table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                if (column >= 2 && column <= 6)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_table->setItem(row, column, item);
            }
            if (item->text() != cells[column])
                item->setText(cells[column]);
        }
    }
    if (first && !details.empty())
        m_table->resizeColumnsToContents();
}

}  // namespace kestrin
