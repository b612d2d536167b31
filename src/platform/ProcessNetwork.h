#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Network traffic of single processes: the bytes their TCP connections sent (as
// acknowledged by the peer) and received. One Collect per refresh reads every TCP
// socket of the machine at once; Bytes then finds the sockets a process holds.
class ProcessNetworkMeter {
public:
    explicit ProcessNetworkMeter(SysPaths paths = {});
    ~ProcessNetworkMeter();
    ProcessNetworkMeter(const ProcessNetworkMeter&) = delete;
    ProcessNetworkMeter& operator=(const ProcessNetworkMeter&) = delete;

    // Reads the byte counts of every TCP socket. False when the kernel cannot be asked;
    // Bytes then answers nothing until a later Collect succeeds.
    bool Collect();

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
