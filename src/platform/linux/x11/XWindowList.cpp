#include "platform/linux/x11/XWindowList.h"

#include <xcb/res.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XWindowFacts.h"

namespace kestrin::platform {

namespace {

using PidByClient = std::unordered_map<std::uint32_t, std::uint32_t>;

// Longest property read, in 32-bit units; far beyond any real stacking list or title.
constexpr std::uint32_t kMaxPropertyLongs = 1u << 16;

std::optional<xcb_res_query_client_ids_cookie_t> RequestClientPids(const XConnection& x) {
    if (!x.HasClientIds()) {
        return std::nullopt;
    }
    // Client 0 asks for every client at once.
    const xcb_res_client_id_spec_t spec{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(x.Get(), 1, &spec);
}

PidByClient CollectClientPids(const XConnection& x,
                              std::optional<xcb_res_query_client_ids_cookie_t> cookie) {
    PidByClient pids;
    if (!cookie) {
        return pids;
    }
    auto reply = TakeReply(xcb_res_query_client_ids_reply(x.Get(), *cookie, nullptr));
    if (!reply) {
        return pids;
    }
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        const xcb_res_client_id_value_t* id = it.data;
        if ((id->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(id) >= 1) {
            pids[x.ClientBase(id->spec.client)] = *xcb_res_client_id_value_value(id);
        }
    }
    return pids;
}

std::vector<xcb_window_t> Reversed(const xcb_window_t* windows, int count) {
    std::vector<xcb_window_t> list(windows, windows + std::max(count, 0));
    std::reverse(list.begin(), list.end());
    return list;
}

struct RootFacts {
    bool hasWindowManager = false;  // it publishes its stacking list
    bool managesClients = false;    // it publishes a client list of either kind
    std::vector<xcb_window_t> clientsTopFirst;
    std::vector<xcb_window_t> childrenTopFirst;
    std::unordered_set<xcb_window_t> managed;  // the window manager's clients
    PidByClient pidByClient;
};

// The windows of a list property of the root; empty when it is not there.
std::vector<xcb_window_t> WindowList(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                     bool* present = nullptr) {
    auto reply = TakeReply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) {
        return {};
    }
    if (present != nullptr) {
        *present = true;
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_get_property_cookie_t RequestCheck(const XConnection& x, xcb_window_t window) {
    return xcb_get_property(x.Get(), 0, window, x.Atoms().supportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
}

std::optional<xcb_window_t> CheckWindow(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const std::vector<xcb_window_t> windows = WindowList(c, cookie);
    return windows.empty() ? std::nullopt : std::optional(windows.front());
}

// Whether the window manager the root names is gone: its check window no longer exists
// or no longer names itself. A manager that exits leaves its client lists on the root, so
// they are believed only while it runs. `known` is the check window last seen alive
// (its cookie sent with the root's requests); it becomes the one seen now, or 0.
bool ManagerGone(const XConnection& x, xcb_get_property_cookie_t rootCookie,
                 std::optional<xcb_get_property_cookie_t> knownCookie, std::uint32_t& known) {
    xcb_connection_t* c = x.Get();
    const std::optional<xcb_window_t> named = CheckWindow(c, rootCookie);
    std::optional<xcb_window_t> self;
    if (knownCookie) {
        self = CheckWindow(c, *knownCookie);
    }
    if (!named) {
        known = 0;
        return false;  // none announced: the lists, if any, stand on their own
    }
    if (*named != known) {
        self = CheckWindow(c, RequestCheck(x, *named));  // another manager since
    }
    const bool gone = self != named;
    known = gone ? 0 : *named;
    return gone;
}

// First round trip: what the root knows, plus every client's PID.
RootFacts QueryRoot(const XConnection& x, std::uint32_t& managerCheck) {
    xcb_connection_t* c = x.Get();
    const auto checkCookie = RequestCheck(x, x.Root());
    std::optional<xcb_get_property_cookie_t> knownCheckCookie;
    if (managerCheck != 0) {
        knownCheckCookie = RequestCheck(x, managerCheck);
    }
    const auto stackingCookie = xcb_get_property(c, 0, x.Root(), x.Atoms().clientListStacking,
                                                 XCB_ATOM_WINDOW, 0, kMaxPropertyLongs);
    const auto clientsCookie = xcb_get_property(c, 0, x.Root(), x.Atoms().clientList,
                                                XCB_ATOM_WINDOW, 0, kMaxPropertyLongs);
    const auto treeCookie = xcb_query_tree(c, x.Root());
    const auto pidsCookie = RequestClientPids(x);

    RootFacts facts;
    std::vector<xcb_window_t> stacking = WindowList(c, stackingCookie, &facts.hasWindowManager);
    bool hasClientList = false;
    std::vector<xcb_window_t> clients = WindowList(c, clientsCookie, &hasClientList);
    if (ManagerGone(x, checkCookie, knownCheckCookie, managerCheck)) {
        facts.hasWindowManager = hasClientList = false;
        stacking.clear();
        clients.clear();
    }
    facts.managesClients = facts.hasWindowManager || hasClientList;
    // The client list names the managed windows; its stacking twin stands in for it.
    const std::vector<xcb_window_t>& managed = hasClientList ? clients : stacking;
    facts.managed.insert(managed.begin(), managed.end());
    std::reverse(stacking.begin(), stacking.end());
    facts.clientsTopFirst = std::move(stacking);
    auto tree = TakeReply(xcb_query_tree_reply(c, treeCookie, nullptr));
    if (tree) {
        facts.childrenTopFirst = Reversed(xcb_query_tree_children(tree.get()),
                                          xcb_query_tree_children_length(tree.get()));
    }
    facts.pidByClient = CollectClientPids(x, pidsCookie);
    return facts;
}

// Every window worth asking about, each once: the managed clients, then the root's children.
std::vector<xcb_window_t> Candidates(const RootFacts& root) {
    std::vector<xcb_window_t> all = root.clientsTopFirst;
    std::unordered_set<xcb_window_t> seen(all.begin(), all.end());
    for (const xcb_window_t child : root.childrenTopFirst) {
        if (seen.insert(child).second) {
            all.push_back(child);
        }
    }
    return all;
}

// Window manager: its stacking list, then the windows it does not manage because they
// are not mapped. Without one: the root's children as the server stacks them.
bool Listed(const RootFacts& root, const XWindowFacts& facts, std::size_t index) {
    if (!facts.exists) {
        return false;
    }
    return !root.hasWindowManager || index < root.clientsTopFirst.size() || !facts.mapped;
}

// A window the user can see and switch to: a client of the window manager when one runs,
// else a shown or minimised window with a title; never a helper.
bool Switchable(const RootFacts& root, const XWindowFacts& facts) {
    if (facts.helper) {
        return false;
    }
    if (root.managesClients) {
        return root.managed.contains(facts.window.handle);
    }
    // A window minimised without a window manager is unmapped but keeps the iconic
    // state it was given, so it can be switched back to.
    return (facts.viewable || facts.window.visible) && !facts.window.title.empty();
}

TopLevelWindow ToTopLevelWindow(const XConnection& x, const RootFacts& root,
                                const XWindowFacts& facts) {
    TopLevelWindow window = facts.window;
    window.switchable = Switchable(root, facts);
    const auto owner = root.pidByClient.find(x.ClientBase(window.handle));
    if (owner != root.pidByClient.end() && owner->second != 0) {
        window.pid = owner->second;
    }
    return window;
}

struct ClientResources {
    std::uint32_t pid;
    xcb_res_query_client_resources_cookie_t cookie;
};

void AddResourceCounts(const XAtoms& atoms, const xcb_res_query_client_resources_reply_t& reply,
                       GuiResources& counts) {
    const std::array gdiTypes = {atoms.pixmap,   atoms.gc,      atoms.font,    atoms.cursor,
                                 atoms.colormap, atoms.picture, atoms.glyphSet};
    for (auto it = xcb_res_query_client_resources_types_iterator(&reply); it.rem > 0;
         xcb_res_type_next(&it)) {
        const xcb_atom_t type = it.data->resource_type;
        if (type == atoms.window) {
            counts.userObjects += it.data->count;
        } else if (std::find(gdiTypes.begin(), gdiTypes.end(), type) != gdiTypes.end()) {
            counts.gdiObjects += it.data->count;
        }
    }
}

}  // namespace

XWindowList::XWindowList(std::string display) : m_display(std::move(display)) {}

XWindowList::~XWindowList() = default;

XConnection* XWindowList::Connected() {
    if (m_connection && m_connection->Broken()) {
        m_connection.reset();
    }
    if (!m_connection) {
        m_connection = XConnection::Open(m_display);
        m_managerCheck = 0;
        m_pings = XWindowPings();
    }
    return m_connection.get();
}

std::vector<TopLevelWindow> XWindowList::Snapshot() {
    const XConnection* x = Connected();
    if (x == nullptr) {
        return {};
    }
    if (m_pingsWanted && !m_pings.Listening()) {
        m_pings.Listen(*x, true);
    }
    const RootFacts root = QueryRoot(*x, m_managerCheck);
    const std::vector<xcb_window_t> candidates = Candidates(root);
    const std::vector<XWindowFacts> facts = QueryWindowFacts(*x, candidates);

    std::vector<TopLevelWindow> windows;
    std::vector<bool> pingable;
    windows.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (Listed(root, facts[i], i)) {
            windows.push_back(ToTopLevelWindow(*x, root, facts[i]));
            pingable.push_back(facts[i].pingable);
        }
    }
    m_pings.Update(*x, windows, pingable, XWindowPings::Clock::now());
    return windows;
}

void XWindowList::PingWindows(bool on) {
    m_pingsWanted = on;
    // Listening starts with the next snapshot, which reads what comes; it stops at once,
    // so nothing queues up for a list no longer shown.
    if (!on && m_connection && m_pings.Listening()) {
        m_pings.Listen(*m_connection, false);
    }
}

std::vector<GuiResources> XWindowList::ResourceCounts(std::span<const std::uint32_t> pids) {
    std::vector<GuiResources> counts(pids.size());
    const XConnection* x = Connected();
    if (x == nullptr) {
        return counts;
    }
    const PidByClient clients = CollectClientPids(*x, RequestClientPids(*x));
    const std::unordered_set<std::uint32_t> wanted(pids.begin(), pids.end());
    std::vector<ClientResources> requests;
    for (const auto& [client, pid] : clients) {
        if (pid != 0 && wanted.contains(pid)) {
            requests.push_back({pid, xcb_res_query_client_resources(x->Get(), client)});
        }
    }
    std::unordered_map<std::uint32_t, GuiResources> byPid;
    for (const ClientResources& request : requests) {
        auto reply =
            TakeReply(xcb_res_query_client_resources_reply(x->Get(), request.cookie, nullptr));
        if (reply) {
            AddResourceCounts(x->Atoms(), *reply, byPid[request.pid]);
        }
    }
    for (std::size_t i = 0; i < pids.size(); ++i) {
        counts[i] = byPid[pids[i]];
    }
    return counts;
}

}  // namespace kestrin::platform
