#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::platform::test {

// What a test window carries; built with chained setters, e.g. Spec().Named("A").Unmapped().
struct TestWindowSpec {
    std::optional<std::string> wmName;     // sent as Latin-1 STRING
    std::optional<std::string> netWmName;  // UTF-8
    std::optional<std::uint32_t> netWmPid;
    // Minimum and maximum width and height in WM_NORMAL_HINTS.
    std::optional<std::array<std::uint32_t, 4>> sizeLimits;
    bool mapped = true;
    bool overrideRedirect = false;
    bool inputOnly = false;
    std::optional<std::string> windowType;  // atom name, e.g. "_NET_WM_WINDOW_TYPE_DOCK"
    bool skipTaskbar = false;
    xcb_window_t transientFor = XCB_WINDOW_NONE;
    std::optional<std::string> wmClass;  // WM_CLASS bytes as given: "instance\0Class\0"
    bool pingable = false;               // _NET_WM_PING in WM_PROTOCOLS

    TestWindowSpec& Named(std::string name) { return Set(wmName, std::move(name)); }
    TestWindowSpec& NetNamed(std::string name) { return Set(netWmName, std::move(name)); }
    TestWindowSpec& Pid(std::uint32_t pid) { return Set(netWmPid, pid); }
    TestWindowSpec& SizeLimits(std::uint32_t minWidth, std::uint32_t minHeight,
                               std::uint32_t maxWidth, std::uint32_t maxHeight) {
        return Set(sizeLimits, std::array{minWidth, minHeight, maxWidth, maxHeight});
    }
    TestWindowSpec& Unmapped() { return Set(mapped, false); }
    TestWindowSpec& OverrideRedirect() { return Set(overrideRedirect, true); }
    TestWindowSpec& InputOnly() { return Set(inputOnly, true); }
    TestWindowSpec& Typed(std::string type) { return Set(windowType, std::move(type)); }
    TestWindowSpec& SkipTaskbar() { return Set(skipTaskbar, true); }
    TestWindowSpec& TransientFor(xcb_window_t owner) { return Set(transientFor, owner); }
    TestWindowSpec& Classed(std::string bytes) { return Set(wmClass, std::move(bytes)); }
    TestWindowSpec& Pingable() { return Set(pingable, true); }

private:
    template <typename Field, typename Value>
    TestWindowSpec& Set(Field& field, Value value) {
        field = std::move(value);
        return *this;
    }
};

inline TestWindowSpec Spec() {
    return {};
}

// A second X client inside the test process that makes windows for the snapshot to find.
class XTestClient {
public:
    explicit XTestClient(const std::string& display);
    ~XTestClient();
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool IsConnected() const;
    xcb_window_t Root() const { return m_root; }
    xcb_window_t CreateWindow(const TestWindowSpec& spec);
    void Raise(xcb_window_t window);
    void Destroy(xcb_window_t window);
    xcb_pixmap_t CreatePixmap();
    void SetWindows(xcb_window_t window, const std::string& property,
                    const std::vector<xcb_window_t>& value);
    void SetWmState(xcb_window_t window, std::uint32_t state);
    // Waits until the server has handled every request sent so far.
    void Sync();
    // Reads the pings that came for this client's windows and sends back to the root those
    // for `answer` (as a program does), those for `forget` with the window field cleared
    // (as older programs do); the others are held, and answered once their window is in
    // `answer`. Those for `answerAsQt` go back for the root's own structure events, as
    // the Qt toolkit sends them, not for its children's. Counts every ping per window.
    void AnswerPings(const std::vector<xcb_window_t>& answer,
                     const std::vector<xcb_window_t>& forget = {},
                     const std::vector<xcb_window_t>& answerAsQt = {});
    int PingsFor(xcb_window_t window) const;

private:
    xcb_atom_t Atom(const std::string& name);
    void SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                     std::uint32_t count, const void* data);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::uint8_t m_depth = 0;
    std::vector<std::pair<xcb_window_t, int>> m_pings;
    std::vector<xcb_client_message_event_t> m_held;
};

}  // namespace kestrin::platform::test
