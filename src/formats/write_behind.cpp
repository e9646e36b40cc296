#include "formats/write_behind.h"

#include <algorithm>
#include <utility>

namespace moraven {

WriteBehind::WriteBehind(BinaryFile& file, std::size_t depth)
    : m_file(file), m_depth(std::max<std::size_t>(depth, 1)), m_thread([this] { writeLoop(); }) {}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void WriteBehind::rethrowFailure() const {
    if (m_failure) std::rethrow_exception(m_failure);
}

void WriteBehind::submit(std::uint64_t offset, std::vector<std::uint8_t>& bytes) {
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [this] { return m_failure || m_pending.size() < m_depth; });
    rethrowFailure();
    m_pending.push_back({offset, std::move(bytes)});
    bytes = {};
    lock.unlock();
    m_wake.notify_one();
}

std::vector<std::uint8_t> WriteBehind::freeBuffer() {
    std::lock_guard lock(m_mutex);
    if (m_free.empty()) return {};
    std::vector<std::uint8_t> buffer = std::move(m_free.back());
    m_free.pop_back();
    buffer.clear();
    return buffer;
}

void WriteBehind::drain() {
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [this] { return m_failure || m_pending.empty(); });
    rethrowFailure();
}

void WriteBehind::writeLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (!m_pending.empty() && !m_failure); });
        if (m_stop) return;
        Pending& next = m_pending.front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_file.seek(static_cast<std::int64_t>(next.offset));
            m_file.write(Bytes(next.bytes));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            // Nothing after a failed write is written: the file is abandoned by its owner.
            m_failure = failure;
        } else {
            m_free.push_back(std::move(next.bytes));
            m_pending.pop_front();
        }
        m_progress.notify_all();
    }
}

}  // namespace moraven
