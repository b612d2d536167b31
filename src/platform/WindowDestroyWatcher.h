#pragma once

#include <QObject>
#include <cstdint>

namespace kestrin::platform {

// Tells when one of this program's native windows is destroyed. On X11 any
// client may destroy any window (xdotool windowclose does); the toolkit does
// not notice, and the program would run on without a window. The receiver
// compares the id with its window's current one: the toolkit's own
// re-creation of a window destroys the old id too.
class WindowDestroyWatcher : public QObject {
    Q_OBJECT
public:
    explicit WindowDestroyWatcher(QObject* parent = nullptr);
    ~WindowDestroyWatcher() override;

signals:
    void windowDestroyed(std::uint64_t windowId);

private:
    struct Filter;
    Filter* m_filter = nullptr;
};

}  // namespace kestrin::platform
