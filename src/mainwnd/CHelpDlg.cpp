/*
 * Shows the help page in a frameless text browser with a Close button under it; external links
 * open outside the dialog. PageUrl takes the page from the first of three places that has it.
 */
#include "mainwnd/CHelpDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kestrin {
namespace {

constexpr char kPagePath[] = "kestrin/help/index.html";

}  // namespace

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent), m_browser(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Kestrin Help"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_browser->setObjectName(QStringLiteral("helpPage"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setSource(PageUrl());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    // The browser runs to the dialog's edges; only the button row gets side margins and an 8-pixel
    // gap below.
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(m_browser, 1);
    auto* buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(8, 0, 8, 0);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);
    resize(680, 600);
}

QUrl CHelpDlg::PageUrl() {
    // An installed program finds its data beside its own folder first, so a copy
    // installed under another prefix shows its own page.
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("../share/") + kPagePath);
    if (QFileInfo(beside).isFile())
        return QUrl::fromLocalFile(QFileInfo(beside).canonicalFilePath());
    // Next come the standard data directories; locate returns an empty string when none of them
    // holds the page.
    const QString installed =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(kPagePath));
    if (!installed.isEmpty())
        return QUrl::fromLocalFile(installed);
    // Last, the copy in the program's resources, returned without any check.
    return QUrl(QStringLiteral("qrc:/") + kPagePath);
}

}  // namespace kestrin
