#pragma once

// The Processes view as the main window runs it: fed by a real Details view.

#include <QTest>
#include <memory>

#include "details/CDetailsView.h"
#include "processes/CProcessesView.h"

namespace kestrin::test {

// Makes both views, shows the Processes view and waits until it is ready: the start-up
// scan done and no pass pending. False when it did not get there in time.
inline bool StartProcessesViews(std::unique_ptr<CDetailsView>& details,
                                std::unique_ptr<CProcessesView>& view) {
    details = std::make_unique<CDetailsView>();
    view = std::make_unique<CProcessesView>();
    details->SetProcessesTarget(view.get());
    view->SetProcessTable(details->Table());
    view->resize(1100, 700);
    details->InitView();
    view->InitView();
    view->show();
    return QTest::qWaitFor(
        [&] { return details->IsScanDone() && view->IsReady() && !view->PassPending(); }, 30000);
}

}  // namespace kestrin::test
