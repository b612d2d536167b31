#pragma once

#include <QDialog>
#include <vector>

#include "performance/NetworkDetails.h"

class QTableWidget;

namespace kestrin {

// "View network details": a table of every network adapter's rates and addresses,
// refilled by its owner at each tick while it is open.
class CNetworkDetailsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNetworkDetailsDlg(QWidget* parent = nullptr);

    void SetDetails(const std::vector<NetworkDetail>& details);
    QTableWidget* Table() const { return m_table; }

private:
    QTableWidget* m_table;
};

}  // namespace kestrin
