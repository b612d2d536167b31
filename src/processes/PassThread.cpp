#include "processes/PassThread.h"

namespace kestrin {

PassThread::~PassThread() {
    Stop();
}

void PassThread::Start(Work work) {
    if (m_thread.joinable())
        m_thread.join();
    m_stop.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this, work = std::move(work)] { work(m_stop); });
}

void PassThread::Stop() {
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace kestrin
