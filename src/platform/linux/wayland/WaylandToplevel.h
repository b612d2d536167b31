#pragma once

// One window of a compositor's list as WaylandToplevels and its protocols keep it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/wayland/ToplevelOwners.h"
#include "platform/linux/wayland/WaylandToplevels.h"

struct zwlr_foreign_toplevel_handle_v1;
struct org_kde_plasma_window;

namespace kestrin::platform {

// A window's states, one set of bits whatever the protocol said them in.
enum ToplevelState : std::uint32_t {
    kMaximized = 1u << 0,
    kMinimized = 1u << 1,
    kActivated = 1u << 2,
    kFullscreen = 1u << 3,
    kOffTaskbar = 1u << 4,  // not one for a task list
    kFixedSize = 1u << 5,
};

struct WaylandToplevels::Toplevel {
    WaylandToplevels* list = nullptr;
    // The protocol object: one of the two.
    zwlr_foreign_toplevel_handle_v1* wlr = nullptr;
    org_kde_plasma_window* plasma = nullptr;
    std::uint32_t handle = 0;
    bool announced = false;  // its first facts have come whole
    // Facts as of the last commit, and what has come since.
    std::string title;
    std::string appId;
    std::uint32_t states = 0;
    bool hasParent = false;
    std::uint32_t statedPid = 0;  // the PID the compositor gives, where it does
    std::optional<std::string> newTitle;
    std::optional<std::string> newAppId;
    std::optional<std::uint32_t> newStates;
    std::optional<bool> newHasParent;
    std::optional<std::uint32_t> newPid;
    std::uint64_t activatedAt = 0;  // order of its last activation; 0 never
    // Its process, once found.
    ToplevelOwner owner;
    bool wantsOwner = false;
    int ownerFailures = 0;
    std::chrono::steady_clock::time_point nextOwnerTry;
};

}  // namespace kestrin::platform
