#include "services/CServicesView.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "platform/Launcher.h"
#include "procinfo/IconCache.h"
#include "services/CServiceList.h"
#include "services/ServiceListModel.h"
#include "ui/AppState.h"
#include "ui/CVelBtn.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/PlainText.h"
#include "ui/WebSearch.h"

namespace kestrin {

namespace {

constexpr int kButtonStrip = 50;
constexpr int kColumnWidths[ServiceListModel::kColumnCount] = {200, 100, 150, 100, 100, 100};
constexpr int kManagerRetryMs = 250;

QIcon GenericServicesIcon() {
    for (const char* name : {"preferences-system", "emblem-system", "system-run"}) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return {};
}

}  // namespace

CServicesView::CServicesView(QWidget* parent) : CServicesView(nullptr, parent) {}

CServicesView::CServicesView(std::unique_ptr<platform::ServiceSource> source, QWidget* parent)
    : CTabView(parent),
      m_source(std::move(source)),
      m_model(new ServiceListModel(this)),
      m_lstServices(new CServiceList(this)),
      m_note(new QLabel(this)),
      m_btnOpenServices(new CVelBtn(this)),
      m_managerRetry(new QTimer(this)),
      m_changesDue(new QTimer(this)) {
    m_lstServices->setModel(m_model);
    m_note->setObjectName(QStringLiteral("servicesNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setContentsMargins(6, 0, 6, 0);
    m_note->hide();
    m_btnOpenServices->m_bToggle = false;
    m_btnOpenServices->m_crText = Qt::black;
    m_btnOpenServices->m_hIconBtn = GenericServicesIcon();
    m_btnOpenServices->setText(QStringLiteral("Open Services"));
    m_btnOpenServices->setEnabled(false);  // until an installed manager is found
    m_managerRetry->setSingleShot(true);
    m_managerRetry->setInterval(kManagerRetryMs);
    connect(m_managerRetry, &QTimer::timeout, this, &CServicesView::LookForServiceManager);
    m_changesDue->setSingleShot(true);
    m_changesDue->setInterval(0);
    connect(m_changesDue, &QTimer::timeout, this, &CServicesView::ApplyQueuedChanges);
    connect(m_btnOpenServices, &QPushButton::clicked, this,
            [this] { OnCommand(cmd::kOpenServices); });
    connect(m_lstServices, &CServiceList::rowContextMenu, this, &CServicesView::ShowContextMenu);
}

CServicesView::~CServicesView() = default;

QString CServicesView::NoManagerText() {
    return QStringLiteral("The service manager is not running; service states are unknown");
}

void CServicesView::InitView() {
    QHeaderView* header = m_lstServices->header();
    for (int i = 0; i < ServiceListModel::kColumnCount; ++i)
        header->resizeSection(i, kColumnWidths[i]);
    // A click on a column header sorts by it; a second click turns the order.
    m_lstServices->setSortingEnabled(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);

    if (!m_source)
        m_source = platform::CreateServiceSource();
    platform::ServiceSource* source = m_source.get();
    m_note->setText(NoManagerText());
    m_note->setVisible(!source->KnowsStates());
    LayoutChildren();
    connect(source, &platform::ServiceSource::listed, this,
            [this](const std::vector<platform::ServiceInfo>& services) {
                ApplyQueuedChanges();  // they came before the listing
                m_model->SetServices(services);
                m_lstServices->SetEmptyText(
                    services.empty() ? QStringLiteral("No services are installed.") : QString());
                m_listed = true;
                if (const std::uint32_t pid = std::exchange(m_pendingPid, 0))
                    SelectServicesOfProcess(pid);
            });
    connect(source, &platform::ServiceSource::changed, this, &CServicesView::QueueChange);
    connect(source, &platform::ServiceSource::removed, this, [this](const QString& name) {
        ApplyQueuedChanges();
        m_model->RemoveService(name);
    });
    connect(source, &platform::ServiceSource::failed, m_lstServices, &CServiceList::SetEmptyText);
    connect(source, &platform::ServiceSource::actionFinished, this,
            &CServicesView::OnActionFinished);
    source->Refresh();
}

void CServicesView::QueueChange(const platform::ServiceInfo& info) {
    const auto [it, added] = m_changeOf.try_emplace(info.name, m_changes.size());
    if (added)
        m_changes.push_back(info);
    else
        m_changes[it->second] = info;  // the latest facts win
    if (!m_changesDue->isActive())
        m_changesDue->start();
}

void CServicesView::ApplyQueuedChanges() {
    m_changesDue->stop();
    if (m_changes.empty())
        return;
    std::vector<platform::ServiceInfo> changes;
    changes.swap(m_changes);
    m_changeOf.clear();
    m_model->ApplyChanges(changes);
}

void CServicesView::resizeEvent(QResizeEvent* event) {
    CTabView::resizeEvent(event);
    LayoutChildren();
}

void CServicesView::LayoutChildren() {
    // The list overlaps the view's edges by a pixel; the button strip below it
    // is shared with the main window's toggle button at the left.
    QRect r = rect().adjusted(-1, -1, 1, 1 - kButtonStrip);
    if (m_note->isVisibleTo(this)) {
        const int height = m_note->sizeHint().height() + 8;
        m_note->setGeometry(0, 0, width(), height);
        r.setTop(height);
    }
    m_lstServices->setGeometry(r);
    m_btnOpenServices->setGeometry(125, r.top() + r.height() + 14, 200, 25);
}

void CServicesView::showEvent(QShowEvent* event) {
    CTabView::showEvent(event);
    if (!m_bManagerLooked)
        LookForServiceManager();
}

// The desktop entries are read in the background at start; until they are,
// look again a little later.
void CServicesView::LookForServiceManager() {
    IconCache* icons = KestrinApp().m_imlSystem;
    if (icons && !icons->IsReady()) {
        m_managerRetry->start();
        return;
    }
    m_bManagerLooked = true;
    const auto entries = icons ? icons->Entries() : nullptr;
    m_manager = entries ? FindServiceManager(*entries) : std::nullopt;
    m_btnOpenServices->setEnabled(m_manager.has_value());
    if (m_manager) {
        const QIcon icon = QIcon::fromTheme(m_manager->iconName);
        if (!icon.isNull())
            m_btnOpenServices->m_hIconBtn = icon;
        m_btnOpenServices->setToolTip(QString());
    } else {
        m_btnOpenServices->setToolTip(QStringLiteral("No service manager is installed."));
    }
    m_btnOpenServices->update();
}

std::vector<int> CServicesView::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_lstServices->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CServicesView::ShowContextMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kContextMenuId);
    if (kServicesListPopup >= menu.items.size())
        return;
    QMenu* built = BuildPopupMenu(menu.items[kServicesListPopup], this);
    const std::vector<int> rows = SelectedRows();
    const bool control = !rows.empty() && m_source && m_source->CanControl();
    const bool noManager = m_source && !m_source->KnowsStates();
    for (unsigned id : {cmd::kServiceStart, cmd::kServiceStop, cmd::kServiceRestart}) {
        if (QAction* action = FindMenuAction(built, id)) {
            action->setEnabled(control);
            if (noManager)
                action->setToolTip(NoManagerText());
        }
    }
    built->setToolTipsVisible(noManager);
    if (QAction* action = FindMenuAction(built, cmd::kOpenServices))
        action->setEnabled(m_manager.has_value());
    if (QAction* action = FindMenuAction(built, cmd::kServiceSearchOnline))
        action->setEnabled(!rows.empty());
    if (QAction* action = FindMenuAction(built, cmd::kServiceGoToDetails))
        action->setEnabled(!rows.empty() && m_model->RowAt(rows.front()).info.pid != 0);
    if (QAction* chosen = built->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    built->deleteLater();
}

void CServicesView::OnCommand(unsigned id) {
    switch (id) {
        case cmd::kServiceStart:
            ControlSelected(platform::ServiceAction::kStart);
            return;
        case cmd::kServiceStop:
            ControlSelected(platform::ServiceAction::kStop);
            return;
        case cmd::kServiceRestart:
            ControlSelected(platform::ServiceAction::kRestart);
            return;
        case cmd::kOpenServices:
            if (m_manager)
                platform::LaunchDetached(m_manager->program, m_manager->arguments);
            return;
        case cmd::kServiceSearchOnline: {
            const std::vector<int> rows = SelectedRows();
            if (rows.empty())
                return;
            const int row = rows.front();
            SearchOnline(this, m_model->Cell(row, ServiceListModel::kName) + QLatin1Char(' ') +
                                   m_model->Cell(row, ServiceListModel::kDescription));
            return;
        }
        case cmd::kServiceGoToDetails: {
            const std::vector<int> rows = SelectedRows();
            // The manager's current main process, never one remembered from earlier.
            if (!rows.empty() && m_model->RowAt(rows.front()).info.pid != 0)
                emit processRequested(m_model->RowAt(rows.front()).info.pid);
            return;
        }
        default:
            return;
    }
}

void CServicesView::ControlSelected(platform::ServiceAction action) {
    if (!m_source || !m_source->CanControl())
        return;
    QStringList names;
    for (int row : SelectedRows()) {
        if (m_model->RowAt(row).pending == ServiceListModel::Pending::kNone)
            names << QString::fromStdString(m_model->RowAt(row).info.name);
    }
    const auto pending = action == platform::ServiceAction::kStop
                             ? ServiceListModel::Pending::kStopping
                             : ServiceListModel::Pending::kStarting;
    if (names.isEmpty())
        return;
    // Names, not rows: the list may re-sort before the jobs end.
    const int batch = ++m_nextBatch;
    m_batches[batch].waiting = static_cast<int>(names.size());
    for (const QString& name : names) {
        m_model->SetPending(name, pending);
        m_batchOf[name.toStdString()] = batch;
    }
    m_source->ControlAll(names, action);
}

void CServicesView::OnActionFinished(const QString& name, platform::ServiceAction,
                                     const QString& error) {
    ApplyQueuedChanges();  // the state the job left, before the pending mark goes
    m_model->SetPending(name, ServiceListModel::Pending::kNone);
    QStringList failures;
    const auto of = m_batchOf.find(name.toStdString());
    if (of == m_batchOf.end()) {
        if (!error.isEmpty())
            failures << error;
    } else {
        const auto batch = m_batches.find(of->second);
        m_batchOf.erase(of);
        if (batch != m_batches.end()) {
            if (!error.isEmpty())
                batch->second.failures << error;
            if (--batch->second.waiting > 0)
                return;
            failures = std::move(batch->second.failures);
            m_batches.erase(batch);
        }
    }
    if (failures.isEmpty())
        return;
    // Each failure names its service and says why.
    const QString text = failures.size() == 1 ? failures.front()
                                              : QStringLiteral("%1 of the services failed:\n\n%2")
                                                    .arg(failures.size())
                                                    .arg(failures.join(QStringLiteral("\n\n")));
    // Not modal for the program: the list keeps following the manager meanwhile.
    auto* box =
        new QMessageBox(QMessageBox::Warning, window()->windowTitle(), text, QMessageBox::Ok, this);
    MakeTextsPlain(*box);  // it names units and quotes their journal
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

int CServicesView::SelectServicesOfProcess(std::uint32_t pid) {
    if (pid == 0)
        return 0;
    if (!m_listed) {
        m_pendingPid = pid;
        return -1;
    }
    ApplyQueuedChanges();  // the main processes as the manager last told them
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->RowAt(row).info.pid == pid) {
            selection.select(m_model->index(row, 0),
                             m_model->index(row, ServiceListModel::kColumnCount - 1));
        }
    }
    if (selection.isEmpty())
        return 0;  // the user's selection stays as it was
    m_lstServices->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_lstServices->scrollTo(selection.indexes().front());
    return static_cast<int>(selection.size());
}

}  // namespace kestrin
