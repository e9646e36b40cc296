#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "pipeline/preview/tviewdm.h"

// The preview's control thread: the slow requests of the player (loading a file, letting it go) run here, one
// after the other in the order asked, so that the window's thread never waits while a graph is built, a file's
// index read, or the sound device opened or closed (a sound server may take seconds to answer).
//
// Each request returns at once with its number; when it has been carried out, or skipped, the answer handler
// gets that number on this thread (the caller marshals it). A load that a newer request follows before it
// begins is skipped: only the newest file the user chose is built (scrolling through the list asks for
// many). Releases are never skipped, so a file that a command is about to rewrite is always let go.
//
// Handing over: while a request is queued or running, this thread is the preview's control thread and the
// caller must not call the preview's control members (the readers any thread may call, and the inlay's
// setters, stay open). Once the answer of its latest request has reached the caller, the preview is the
// caller's again: the queue's lock orders everything the thread did before that answer.
//
// The destructor carries out what is still queued (a load overtaken by a newer request is skipped as ever) and
// joins the thread: whoever closes asks for a release last.
namespace moraven {

class PreviewControlThread {
public:
    using Answer = std::function<void(std::uint64_t request, bool carriedOut)>;

    PreviewControlThread(Tviewdm& preview, Answer answer);
    ~PreviewControlThread();
    PreviewControlThread(const PreviewControlThread&) = delete;
    PreviewControlThread& operator=(const PreviewControlThread&) = delete;

    // Tviewdm::LoadPreview(record, volume): the file shown paused on its first frame.
    std::uint64_t load(PreviewRecord record, int volume);
    // Tviewdm::ResetPreviewGraph(): the graph stopped and emptied, the file and the sound device let go.
    std::uint64_t release();
    // Tviewdm::SuspendPreview() and EndSuspend(): a command works on the file meanwhile.
    std::uint64_t suspend();
    std::uint64_t endSuspend();

private:
    struct Request {
        std::uint64_t number = 0;
        bool skippable = false;
        std::function<void(Tviewdm&)> work;
    };

    std::uint64_t post(bool skippable, std::function<void(Tviewdm&)> work);
    void serve();

    Tviewdm& m_preview;
    Answer m_answer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;        // under m_mutex
    std::uint64_t m_lastNumber = 0;     // under m_mutex: the newest request's number
    bool m_closing = false;             // under m_mutex
    std::thread m_thread;
};

}  // namespace moraven
