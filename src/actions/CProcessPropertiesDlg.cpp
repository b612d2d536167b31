#include "actions/CProcessPropertiesDlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/ExecutableFacts.h"
#include "platform/ProcessControl.h"
#include "platform/ProcessQueries.h"
#include "procinfo/ProcessFormats.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

QString DateTimeText(const QDateTime& time) {
    return QLocale().toString(time, QLocale::LongFormat);
}

QString SizeText(qint64 bytes) {
    return QStringLiteral("%1 (%2 bytes)")
        .arg(QLocale().formattedDataSize(bytes), FormatGrouped(static_cast<double>(bytes)));
}

}  // namespace

CProcessPropertiesDlg::CProcessPropertiesDlg(const ProcessRecord& record, const QString& imagePath,
                                             const platform::SysPaths& paths, QWidget* parent)
    : QDialog(parent), m_form(new QFormLayout) {
    setObjectName(QStringLiteral("propertiesDialog"));
    const QFileInfo file(imagePath);
    const QString name = imagePath.isEmpty() ? record.name : file.fileName();
    setWindowTitle(QStringLiteral("%1 Properties").arg(name));

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()), this);
    layout->addWidget(heading);
    if (!record.description.isEmpty() && record.description != record.name) {
        auto* description = new QLabel(record.description, this);
        description->setObjectName(QStringLiteral("description"));
        description->setTextFormat(Qt::PlainText);  // the program's own words
        layout->addWidget(description);
    }
    m_form->setLabelAlignment(Qt::AlignLeft);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    layout->addLayout(m_form);

    const QString unknown = QStringLiteral("Unknown");
    AddRow(QStringLiteral("Name"), name);
    AddRow(QStringLiteral("Location"),
           imagePath.isEmpty() ? QStringLiteral("Access denied") : imagePath, true);
    const bool readable = !imagePath.isEmpty() && file.exists();
    AddRow(QStringLiteral("Size"), readable ? SizeText(file.size()) : unknown);
    AddRow(QStringLiteral("Owner"), readable && !file.owner().isEmpty() ? file.owner() : unknown);
    AddRow(QStringLiteral("Modified"), readable ? DateTimeText(file.lastModified()) : unknown);
    m_package =
        AddRow(QStringLiteral("Package"),
               imagePath.isEmpty() ? QStringLiteral("None") : QStringLiteral("Looking up..."));
    m_version = AddRow(QStringLiteral("Version"), QString());
    AddRow(QStringLiteral("Command line"),
           record.commandLine.isEmpty()
               ? QString::fromStdString(platform::ProcessCommandLine(record.pid, paths))
               : record.commandLine,
           true);
    QString started = unknown;
    if (const auto boot = platform::BootTimeSeconds(paths); boot && record.hProcess) {
        const qint64 ms = *boot * 1000 + static_cast<qint64>(record.hProcess.StartTime() / 10000);
        started = DateTimeText(QDateTime::fromMSecsSinceEpoch(ms));
    }
    AddRow(QStringLiteral("Started"), started);
    QString parentText = QStringLiteral("None");
    if (const auto parentPid = platform::ParentProcessId(record.pid, paths)) {
        parentText = QStringLiteral("%1 (PID %2)")
                         .arg(QString::fromStdString(platform::ProcessCaption(*parentPid, paths)))
                         .arg(*parentPid);
    }
    AddRow(QStringLiteral("Parent process"), parentText);
    AddRow(QStringLiteral("PID"), QString::number(record.pid));
    AddRow(QStringLiteral("User"), record.userName);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addStretch(1);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());

    if (!imagePath.isEmpty()) {
        // The package database's file lists are large: read them on a thread of their own.
        QPointer<CProcessPropertiesDlg> self(this);
        m_lookup = std::thread([self, path = imagePath.toStdString(), paths] {
            const auto found = platform::PackageOfFile(path, paths);
            const QString package = found ? QString::fromStdString(found->package) : QString();
            const QString version = found ? QString::fromStdString(found->version) : QString();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, package, version] {
                    if (self)
                        self->OnPackageFound(package, version);
                },
                Qt::QueuedConnection);
        });
    }
}

CProcessPropertiesDlg::~CProcessPropertiesDlg() {
    if (m_lookup.joinable())
        m_lookup.join();
}

QLabel* CProcessPropertiesDlg::AddRow(const QString& label, const QString& value, bool selectable) {
    auto* text = new QLabel(value, this);
    text->setObjectName(label);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(360);
    if (selectable) {
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setCursor(Qt::IBeamCursor);
    }
    m_form->addRow(label + QLatin1Char(':'), text);
    return text;
}

void CProcessPropertiesDlg::OnPackageFound(const QString& package, const QString& version) {
    m_package->setText(package.isEmpty() ? QStringLiteral("None") : package);
    m_version->setText(version);
}

QString CProcessPropertiesDlg::Value(const QString& label) const {
    const auto* text = findChild<QLabel*>(label);
    return text ? text->text() : QString();
}

}  // namespace kestrin
