#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Network traffic of single processes: the bytes their TCP connections sent (as
// acknowledged by the peer) and received. Asking the system for every TCP socket at
// once costs a walk of its whole socket table, however few sockets there are, so that
// is done only when a process asked about holds sockets it did not hold before (and
// every thirty refreshes, for sockets that were not yet connected when first seen); the
// sockets already known are asked for one by one.
class ProcessNetworkMeter {
public:
    explicit ProcessNetworkMeter(SysPaths paths = {});
    ~ProcessNetworkMeter();
    ProcessNetworkMeter(const ProcessNetworkMeter&) = delete;
    ProcessNetworkMeter& operator=(const ProcessNetworkMeter&) = delete;

    // Starts a refresh. False when the kernel cannot be asked; Bytes then answers
    // nothing until a later Collect succeeds.
    bool Collect();

    // Past this many sockets asked for one by one in a refresh, the rest of it reads
    // every socket at once instead. 0: always at once. Unset, the limit follows the
    // number of sockets on the machine, where the two ways cost the same.
    void SetLookupLimit(std::size_t sockets);

    // Bytes moved by the process's sockets since it was first asked about, as a counter
    // that never goes down: a closed socket keeps what it moved until its last reading,
    // a new one adds what it moved since it was opened. Empty when the process's open
    // files cannot be read (no access, ended) or the last Collect failed.
    std::optional<std::uint64_t> Bytes(std::uint32_t pid);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace kestrin::platform
