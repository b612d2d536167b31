#pragma once

#include <QDialog>

class QLabel;

namespace kestrin {

// "About Kestrin": the program's name, version and licence, and the system it runs
// on. Reached from the Help menu and from the window menu.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The lines the box shows, one text.
    QString Text() const;

private:
    QLabel* m_text;
};

}  // namespace kestrin
