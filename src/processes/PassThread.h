#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kestrin {

// Runs one pass of work at a time on its own thread. The work gets a stop flag
// to look at between steps; the owner learns of the end from what the work
// itself hands back. Destruction stops and joins.
class PassThread {
public:
    using Work = std::function<void(const std::atomic<bool>& stop)>;

    PassThread() = default;
    ~PassThread();
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    // Waits for the previous pass (which has handed its result back) and starts one.
    void Start(Work work);
    // Asks the running pass to stop and waits for it.
    void Stop();

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace kestrin
