#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/binary_file.h"
#include "formats/byte_order.h"
#include "formats/write_behind.h"

// Writing a new file so that it never replaces another one and never poses as complete before it is.
//
// The bytes go to a temporary file beside the target (same folder, so the final rename stays on one file
// system): ".<target name>.<process id>.<6 hex digits>.part", created with O_EXCL and held under an open file
// description lock (F_OFD_SETLK) while it is written. A target name too long for that is cut (at a character
// boundary) in the temporary name, which then stays within the file system's 255 bytes. commit() gives it the
// target's name with a rename that never replaces a file; until then the target name is untouched. A file
// that is not committed (an error, an abandoned write, an exception that unwinds past the owner) is removed
// by discard() or by the destructor, so no half-written file is ever left under the target's name.
//
// A killed process leaves its hidden ".part" file (and a replacement that waited for its rename, see
// replacementPathBeside). The next NewFile made in the same folder removes those leftovers: regular files of
// exactly our naming whose process id names no running process and that no one holds locked. The process
// id alone is not enough where several programs share a folder from different process id namespaces
// (containers, sandboxes), so the lock decides too.
namespace moraven {

// Renames `from` to `to` without ever replacing an existing `to`: renameat2 with RENAME_NOREPLACE; where
// the file system lacks that flag, a hard link then an unlink of `from`; where it also lacks hard links
// (FAT, exFAT), a check that `to` is free right before a plain rename (the one case with a small window in
// which another program could take the name). Throws FileError: AlreadyExists when `to` exists.
void renameWithoutReplacing(const std::string& from, const std::string& to);

// The start of the temporary file names of a NewFile for `target`: the target's folder, ".", its name (cut
// to fit, see above) and "."; the process id, "." and 6 hex digits and ".part" follow.
std::string temporaryNamePrefix(const std::string& target);

// A free hidden name beside `target` under which a file that is to replace `target` is written and waits for
// replaceWithFlushedFile: ".<target name>.<process id>.<6 hex digits>.moraven-new" (the name cut as for
// the temporary files). Nothing is created; FileError when the folder cannot be looked into.
std::string replacementPathBeside(const std::string& target);

// Removes the leftovers of killed writers in `folder` (see above): hidden ".part" files and waiting
// replacements of our naming whose process is gone and that no one holds locked. The files of this process
// and of running ones stay. Best effort: what cannot be listed, opened or removed stays.
void removeStaleLeftovers(const std::string& folder);

// The one deliberate replacement of a file: `from` (a complete new file) is flushed to the disk, then renamed
// over `to`, and the folder is flushed, so that a crash at any point leaves the old `to` or the whole new
// one. Both must be in one folder. Throws FileError (the path named is `to`); `from` is then left to the
// caller.
void replaceWithFlushedFile(const std::string& from, const std::string& to);

// Appends bytes through large buffers, so that the file system sees few big writes, and lets the owner patch
// bytes it already appended (headers whose totals are known only at the end). A full buffer is written by a
// thread of the file's own (WriteBehind, started with the first full buffer) while the owner fills the next,
// so that reading a source and writing the copy overlap; flush(), overwrite() and commit() wait for it.
//
// Not thread-safe: one owner writes. Every I/O failure throws FileError; the file then stays under its
// temporary name until discard() or the destructor removes it.
class NewFile {
  public:
    static constexpr std::size_t kDefaultBufferBytes = std::size_t{4} << 20;

    // Refuses (FileError AlreadyExists) when `targetPath` names anything already; removes the stale
    // leftovers of killed writers in its folder, then creates the temporary file beside it and locks it
    // (FileError when the folder is missing or not writable).
    explicit NewFile(std::string targetPath, std::size_t bufferBytes = kDefaultBufferBytes);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const std::string& targetPath() const { return m_targetPath; }
    const std::string& temporaryPath() const { return m_temporaryPath; }

    // True until commit() or discard(). Appending to a file that is no longer open throws FileError.
    bool isOpen() const { return m_open; }

    // Bytes appended so far: the position at which the next append lands.
    std::uint64_t size() const { return m_flushed + m_buffer.size(); }

    void append(Bytes bytes);
    void appendZeros(std::size_t count);

    // Appends `parts` one after the other (a chunk header, its data, a pad byte).
    void append(std::span<const Bytes> parts);
    // Full buffers waiting for the file or being written, at most.
    static constexpr std::size_t kBuffersInFlight = 2;

    // Rewrites bytes already appended, from `position` on; `position + bytes.size()` must not pass size().
    // Flushes the buffer first; meant for the few header patches of a file, not for every sample.
    void overwrite(std::uint64_t position, Bytes bytes);

    // Writes what is buffered to the file, and waits until every byte appended is there.
    void flush();

    // Flushes, closes and renames the file to the target name without replacing anything. On failure
    // (FileError, AlreadyExists when the target appeared meanwhile) the temporary file is removed.
    void commit();

    // Removes the temporary file; nothing is left on disk. Safe to call at any time, also twice.
    void discard() noexcept;

  private:
    // Hands the full buffer to the writing thread and takes an empty one.
    void handOff();

    std::string m_targetPath;
    std::string m_temporaryPath;
    std::optional<BinaryFile> m_file;  // empty once committed or discarded
    std::unique_ptr<WriteBehind> m_writer;  // writes m_file's buffers; goes before m_file
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_bufferCapacity;
    std::uint64_t m_flushed = 0;
    bool m_open = true;
};

}  // namespace moraven
