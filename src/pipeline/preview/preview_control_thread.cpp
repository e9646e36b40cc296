#include "pipeline/preview/preview_control_thread.h"

#include <utility>

namespace moraven {

PreviewControlThread::PreviewControlThread(Tviewdm& preview, Answer answer)
    : m_preview(preview), m_answer(std::move(answer)), m_thread([this] { serve(); }) {}

PreviewControlThread::~PreviewControlThread() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::uint64_t PreviewControlThread::load(PreviewRecord record, int volume) {
    return post(true, [record = std::move(record), volume](Tviewdm& preview) { preview.LoadPreview(record, volume); });
}

std::uint64_t PreviewControlThread::release() {
    return post(false, [](Tviewdm& preview) { preview.ResetPreviewGraph(); });
}

std::uint64_t PreviewControlThread::suspend() {
    return post(false, [](Tviewdm& preview) { preview.SuspendPreview(); });
}

std::uint64_t PreviewControlThread::endSuspend() {
    return post(false, [](Tviewdm& preview) { preview.EndSuspend(); });
}

std::uint64_t PreviewControlThread::post(bool skippable, std::function<void(Tviewdm&)> work) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_lastNumber;
        m_queue.push_back({number, skippable, std::move(work)});
    }
    m_wake.notify_one();
    return number;
}

void PreviewControlThread::serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty()) return;  // closing, nothing left
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        // A newer request decides what the preview ends up showing.
        const bool skip = request.skippable && request.number != m_lastNumber;
        lock.unlock();
        if (!skip) request.work(m_preview);
        if (m_answer) m_answer(request.number, !skip);
        lock.lock();
    }
}

}  // namespace moraven
