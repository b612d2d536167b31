#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace kestrin {

// The help page that ships with Kestrin: what each tab and column shows, shown in a
// window of its own beside the main window.
class CHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDlg(QWidget* parent = nullptr);

    // Where the page is read from: the installed copy beside the program's data,
    // else the copy built into the program.
    static QUrl PageUrl();
    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

}  // namespace kestrin
