#pragma once

#include <QDialog>

namespace kestrin {

// The program's own about box, reached from the window menu.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kestrin
