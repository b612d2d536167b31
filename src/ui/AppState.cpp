/*
 * Registers the one live AppState in a file-scope pointer, which KestrinApp returns.
 */
#include "ui/AppState.h"

#include <cassert>

namespace kestrin {
namespace {
AppState* g_state = nullptr;
}

AppState& KestrinApp() {
    assert(g_state);
    return *g_state;
}

AppState::AppState() {
    assert(!g_state);
    g_state = this;
}

AppState::~AppState() {
    g_state = nullptr;
}

}  // namespace kestrin
