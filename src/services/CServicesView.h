#pragma once

#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Services.h"
#include "services/ServiceManagerLauncher.h"
#include "ui/CTabView.h"

class QLabel;
class QTimer;

namespace kestrin {

class CServiceList;
class CVelBtn;
class ServiceListModel;

// The Services tab: every service of the machine with its process, display
// name, state, start type and group, kept current from the service manager,
// with Start, Stop and Restart for the selected services.
class CServicesView : public CTabView {
    Q_OBJECT
public:
    explicit CServicesView(QWidget* parent = nullptr);
    // Reads the services from `source` instead of the machine's manager.
    explicit CServicesView(std::unique_ptr<platform::ServiceSource> source,
                           QWidget* parent = nullptr);
    ~CServicesView() override;

    void InitView() override;

    // A command of the list's context menu or the "Open Services" button.
    void OnCommand(unsigned id);
    // Selects the services whose main process is `pid`; returns how many, or
    // -1 when the services are not read yet: they are selected once they are.
    int SelectServicesOfProcess(std::uint32_t pid);

    CServiceList* List() const { return m_lstServices; }
    ServiceListModel* Model() const { return m_model; }
    CVelBtn* OpenServicesButton() const { return m_btnOpenServices; }
    // The note above the list; hidden while the service manager answers.
    QLabel* Note() const { return m_note; }
    static QString NoManagerText();

signals:
    // "Go to Details": show this process in the Details tab.
    void processRequested(std::uint32_t pid);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LayoutChildren();
    void ShowContextMenu(const QPoint& globalPos);
    void ControlSelected(platform::ServiceAction action);
    void OnActionFinished(const QString& name, platform::ServiceAction action,
                          const QString& error);
    void LookForServiceManager();
    // The manager's changes of one event-loop pass go to the list together.
    void QueueChange(const platform::ServiceInfo& info);
    void ApplyQueuedChanges();
    std::vector<int> SelectedRows() const;

    std::unique_ptr<platform::ServiceSource> m_source;
    ServiceListModel* m_model;
    CServiceList* m_lstServices;
    QLabel* m_note;
    CVelBtn* m_btnOpenServices;
    QTimer* m_managerRetry;
    QTimer* m_changesDue;
    std::vector<platform::ServiceInfo> m_changes;
    std::unordered_map<std::string, std::size_t> m_changeOf;  // name -> in m_changes
    std::optional<ServiceManagerEntry> m_manager;
    bool m_bManagerLooked = false;
    bool m_listed = false;
    std::uint32_t m_pendingPid = 0;
    // The jobs of one Start, Stop or Restart report their failures in one box
    // once the last of them has ended.
    struct JobBatch {
        int waiting = 0;
        QStringList failures;
    };
    std::unordered_map<int, JobBatch> m_batches;
    std::unordered_map<std::string, int> m_batchOf;  // service name -> batch
    int m_nextBatch = 0;
};

}  // namespace kestrin
