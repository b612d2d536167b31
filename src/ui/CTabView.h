#pragma once

#include <QWidget>

namespace kestrin {

struct SettingsRecord;

// Base of the five tab views: a white page that takes refresh ticks (timer
// events with id 0) posted by the main window.
class CTabView : public QWidget {
    Q_OBJECT
public:
    explicit CTabView(QWidget* parent = nullptr);

    virtual void InitView() {}
    // Copies the widths of the view's list columns into the settings.
    virtual void StoreColumnWidths(SettingsRecord&) const {}

signals:
    void refreshed();
    // The view asks for another tab, exactly as if the user clicked it.
    void tabRequested(int tab);

protected:
    virtual void OnRefresh() {}
    void timerEvent(QTimerEvent* event) override;
};

}  // namespace kestrin
