#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/binary_file.h"

// Writes filled buffers to a file on a thread of its own, so that the owner goes on filling the next buffer
// (reading the next frames) while the last one goes to the file: a copy conversion reads and writes at once
// instead of in turn.
//
// The owner submits a buffer with the offset it belongs at and takes another from freeBuffer() (those already
// written come back, their capacity kept). At most `depth` buffers wait or are being written; submit() waits
// while that many do. The first write that fails is kept: it is thrown (as the FileError it was) by the next
// submit() or drain(), and nothing more is written. drain() returns once everything submitted is in the file;
// only then may the owner use the file itself again (a header patch, the final rename). The destructor stops
// the thread; what was still waiting is dropped.
//
// Threads: the owner's members on one thread; the file belongs to the writing thread between submit() and
// drain().
namespace moraven {

class WriteBehind {
public:
    WriteBehind(BinaryFile& file, std::size_t depth);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues `bytes` to be written at `offset` (`bytes` is taken; it comes back empty).
    void submit(std::uint64_t offset, std::vector<std::uint8_t>& bytes);
    // An empty buffer, with the capacity of one already written when there is one.
    std::vector<std::uint8_t> freeBuffer();
    // Waits until every buffer submitted is written; throws the failure of one that could not be.
    void drain();

private:
    struct Pending {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };

    void writeLoop();
    // Throws the kept failure, `lock` held.
    void rethrowFailure() const;

    BinaryFile& m_file;
    const std::size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_wake;       // the writing thread: work or stop
    std::condition_variable m_progress;   // the owner: a buffer written, or a failure
    std::deque<Pending> m_pending;        // under m_mutex; the front is being written
    std::vector<std::vector<std::uint8_t>> m_free;  // under m_mutex
    bool m_stop = false;                  // under m_mutex
    std::exception_ptr m_failure;         // under m_mutex
    std::thread m_thread;
};

}  // namespace moraven
