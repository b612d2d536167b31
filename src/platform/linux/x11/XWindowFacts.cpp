#include "platform/linux/x11/XWindowFacts.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrin::platform {

namespace {

// Longest title read, in 32-bit units (64 KiB).
constexpr std::uint32_t kTitleLongs = 1u << 14;
// WM_NORMAL_HINTS: flags, 4 obsolete fields, minimum and maximum size.
constexpr std::uint32_t kHintsLongs = 9;
constexpr std::uint32_t kMinSizeFlag = 1u << 4;
constexpr std::uint32_t kMaxSizeFlag = 1u << 5;
// WM_STATE values.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
// Longest list of window types or states read.
constexpr std::uint32_t kAtomListLongs = 32;
// Longest WM_CLASS read (1 KiB): instance and class name.
constexpr std::uint32_t kClassLongs = 256;

struct Requests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t wmState;
    xcb_get_property_cookie_t netWmPid;
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
    xcb_get_property_cookie_t normalHints;
    xcb_get_property_cookie_t transientFor;
    xcb_get_property_cookie_t windowType;
    xcb_get_property_cookie_t netWmState;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t protocols;
};

using PropertyReply = XReply<xcb_get_property_reply_t>;

Requests Request(const XConnection& x, xcb_window_t window) {
    xcb_connection_t* c = x.Get();
    const XAtoms& atoms = x.Atoms();
    const auto get = [&](xcb_atom_t property, xcb_atom_t type, std::uint32_t longs) {
        return xcb_get_property(c, 0, window, property, type, 0, longs);
    };
    return Requests{
        xcb_get_window_attributes(c, window),
        get(atoms.wmState, atoms.wmState, 1),
        get(atoms.netWmPid, XCB_ATOM_CARDINAL, 1),
        get(atoms.netWmName, atoms.utf8String, kTitleLongs),
        get(XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleLongs),
        get(XCB_ATOM_WM_NORMAL_HINTS, XCB_GET_PROPERTY_TYPE_ANY, kHintsLongs),
        get(XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1),
        get(atoms.netWmWindowType, XCB_ATOM_ATOM, kAtomListLongs),
        get(atoms.netWmState, XCB_ATOM_ATOM, kAtomListLongs),
        get(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kClassLongs),
        get(atoms.wmProtocols, XCB_ATOM_ATOM, kAtomListLongs),
    };
}

PropertyReply Take(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return TakeReply(xcb_get_property_reply(c, cookie, nullptr));
}

// The first 32-bit value of a property of format 32, when there is one.
std::optional<std::uint32_t> FirstLong(const PropertyReply& reply) {
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::string_view Bytes(const PropertyReply& reply) {
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return lead >= 0xC0 ? 2 : 1;
}

// A title cut at the read limit may end inside a UTF-8 sequence; drop that part.
std::string Utf8Title(const PropertyReply& reply) {
    std::string text(Bytes(reply));
    if (reply->bytes_after == 0) {
        return text;
    }
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead > 0 &&
        text.size() - (lead - 1) < SequenceLength(static_cast<unsigned char>(text[lead - 1]))) {
        text.resize(lead - 1);
    }
    return text;
}

std::optional<std::string> Title(const XConnection& x, const PropertyReply& netWmName,
                                 const PropertyReply& wmName) {
    if (netWmName && netWmName->type == x.Atoms().utf8String && netWmName->format == 8) {
        return Utf8Title(netWmName);
    }
    if (!wmName || wmName->format != 8) {
        return std::nullopt;
    }
    if (wmName->type == x.Atoms().utf8String) {
        return Utf8Title(wmName);
    }
    // STRING is Latin-1; compound text starts out as Latin-1 too.
    return Latin1ToUtf8(Bytes(wmName));
}

// Minimum and maximum size hints that are equal fix the window's size.
bool HasFixedSize(const PropertyReply& hints) {
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) < 36) {
        return false;
    }
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(hints.get()));
    const std::uint32_t both = kMinSizeFlag | kMaxSizeFlag;
    return (value[0] & both) == both && value[5] == value[7] && value[6] == value[8];
}

std::span<const xcb_atom_t> AtomList(const PropertyReply& reply) {
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
        return {};
    }
    return {static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()) / 4)};
}

bool Contains(std::span<const xcb_atom_t> atoms, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// A typed window is one to switch to only as a normal window or a dialog; panels, desktops,
// menus, tooltips, splash screens, toolbars and the like are the toolkits' helpers.
bool HelperType(const XAtoms& atoms, const PropertyReply& windowType) {
    const auto types = AtomList(windowType);
    return !types.empty() && !Contains(types, atoms.typeNormal) &&
           !Contains(types, atoms.typeDialog);
}

// WM_CLASS holds the instance name and the class name, each ending in a zero byte; the
// class names the program. Latin-1 like WM_NAME.
std::string ClassName(const PropertyReply& wmClass) {
    if (!wmClass || wmClass->format != 8 || wmClass->type != XCB_ATOM_STRING) {
        return {};
    }
    std::string_view bytes = Bytes(wmClass);
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
        return {};
    }
    bytes.remove_prefix(end + 1);
    return Latin1ToUtf8(bytes.substr(0, bytes.find('\0')));
}

XWindowFacts Collect(const XConnection& x, xcb_window_t window, const Requests& requests) {
    xcb_connection_t* c = x.Get();
    // Take every reply, even when the window is gone, so that none is left queued.
    auto attributes = TakeReply(xcb_get_window_attributes_reply(c, requests.attributes, nullptr));
    const auto wmState = FirstLong(Take(c, requests.wmState));
    const auto netWmPid = FirstLong(Take(c, requests.netWmPid));
    const auto netWmName = Take(c, requests.netWmName);
    const auto wmName = Take(c, requests.wmName);
    const auto normalHints = Take(c, requests.normalHints);
    const auto transientFor = FirstLong(Take(c, requests.transientFor));
    const auto windowType = Take(c, requests.windowType);
    const auto netWmState = Take(c, requests.netWmState);
    const auto wmClass = Take(c, requests.wmClass);
    const auto protocols = Take(c, requests.protocols);

    XWindowFacts facts;
    if (!attributes) {
        return facts;
    }
    facts.exists = true;
    facts.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    facts.helper = attributes->override_redirect ||
                   attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY ||
                   HelperType(x.Atoms(), windowType) ||
                   Contains(AtomList(netWmState), x.Atoms().stateSkipTaskbar);
    facts.pingable = Contains(AtomList(protocols), x.Atoms().netWmPing);
    TopLevelWindow& w = facts.window;
    w.handle = window;
    w.pid = netWmPid.value_or(0);
    w.title = Title(x, netWmName, wmName).value_or(std::string());
    w.appId = ClassName(wmClass);
    w.visible = wmState == kNormalState || wmState == kIconicState ||
                attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    w.resizable = !attributes->override_redirect && !HasFixedSize(normalHints);
    w.hasParentOrOwner = transientFor.value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE;
    return facts;
}

}  // namespace

std::vector<XWindowFacts> QueryWindowFacts(const XConnection& x,
                                           const std::vector<xcb_window_t>& windows) {
    std::vector<Requests> requests;
    requests.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        requests.push_back(Request(x, window));
    }
    std::vector<XWindowFacts> facts;
    facts.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        facts.push_back(Collect(x, windows[i], requests[i]));
    }
    return facts;
}

}  // namespace kestrin::platform
