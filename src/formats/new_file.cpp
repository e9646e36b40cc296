#include "formats/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "formats/process_owner.h"

namespace moraven {

namespace {

FileErrorCode renameErrorCode(int error) { return fileErrorCodeFor(error, FileErrorCode::WriteFailed); }


// lstat: a dangling symbolic link still takes the name. A name that cannot be looked up (no permission to
// search the folder) is an error of its own, not a taken name.
bool nameIsTaken(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    const int error = errno;
    if (error == ENOENT) return false;
    throw FileError(renameErrorCode(error), path, error);
}

// The file system's longest name, in bytes.
constexpr std::size_t kNameMax = NAME_MAX;
// The ends of a writer's temporary file and of a replacement waiting for its rename.
constexpr std::string_view kPartMark = ".part";
constexpr std::string_view kReplacementMark = ".moraven-new";
// Between the name and the mark: ".", a process id of up to 7 digits (Linux's largest is 4194304), "." and
// the random tag's hex digits.
constexpr std::size_t kTagDigits = 6;
constexpr std::size_t kTagBytes = 1 + 7 + 1 + kTagDigits;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<folder>.<name cut to fit>." for a temporary name ending with `mark`. The cut never splits a UTF-8
// character, so that the name stays valid where the file system insists (exFAT, NTFS).
std::string hiddenPrefix(const std::string& target, std::string_view mark) {
    std::string name = nameOf(target);
    const std::size_t room = kNameMax - 1 - kTagBytes - mark.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) --cut;
        name.resize(cut);
    }
    return folderOf(target) + "." + name + ".";
}

// "<pid>.<6 hex digits><mark>": the process id and a random tag.
std::string randomTail(std::mt19937& random, std::string_view mark) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag(kTagDigits, '0');
    for (char& c : tag) c = kHex[random() & 15u];
    return std::to_string(::getpid()) + "." + tag + std::string(mark);
}

std::mt19937 seededRandom() {
    std::random_device seed;
    return std::mt19937(seed());
}

// The process id in a leftover's name ".<name>.<pid>.<6 hex digits><mark>" for one of our marks; nothing
// when the name is not of exactly that form (a leading zero, capital hex digits, an empty name).
std::optional<pid_t> ownerOfLeftover(std::string_view name) {
    if (name.empty() || name.front() != '.') return std::nullopt;
    std::string_view rest;
    for (const std::string_view mark : {kPartMark, kReplacementMark}) {
        if (name.size() > mark.size() && name.substr(name.size() - mark.size()) == mark) {
            rest = name.substr(0, name.size() - mark.size());
            break;
        }
    }
    if (rest.size() < kTagDigits + 1) return std::nullopt;
    const std::string_view tag = rest.substr(rest.size() - kTagDigits);
    if (!std::all_of(tag.begin(), tag.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    rest.remove_suffix(kTagDigits);
    if (rest.back() != '.') return std::nullopt;
    rest.remove_suffix(1);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view digits = rest.substr(dot + 1);
    // The name before the process id: at least one byte after the leading dot.
    if (dot < 2 || digits.empty() || digits.size() > 7 || digits.front() == '0') return std::nullopt;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    return static_cast<pid_t>(pid);
}

// Whether anyone holds a lock on the regular file `name` in the folder `folderFd`; a file that cannot be
// opened counts as held (it is not ours to judge). Answers while holding a read lock of its own, through
// `probe`, which the caller closes after removing the file, so that no writer can take it meanwhile.
bool heldByAnother(int folderFd, const char* name, int& probe) {
    probe = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return true;
    struct stat info {};
    if (::fstat(probe, &info) != 0 || !S_ISREG(info.st_mode)) return true;
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    const int taken = ::fcntl(probe, F_OFD_SETLK, &whole);
    // A file system without locks cannot tell: the process id alone decides there.
    return taken != 0 && errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP;
}

// The temporary file for `target`, created under a new random name and locked. Refuses a taken target name
// first, so that the caller learns it before writing anything; removes the folder's stale leftovers.
BinaryFile createTemporaryBeside(const std::string& target, std::string& temporaryPath) {
    if (nameIsTaken(target)) throw FileError(FileErrorCode::AlreadyExists, target, EEXIST);
    removeStaleLeftovers(folderOf(target));
    const std::string prefix = hiddenPrefix(target, kPartMark);
    std::mt19937 random = seededRandom();
    for (int attempt = 0;; ++attempt) {
        temporaryPath = prefix + randomTail(random, kPartMark);
        try {
            BinaryFile file = BinaryFile::createNew(temporaryPath);
            file.lockExclusively();
            // Another program's clean-up could have taken the file for a leftover between its creation and
            // the lock (only where it cannot see this process): then it is gone, and a new name is tried.
            if (file.stillAtItsPath() || attempt >= 100) return file;
        } catch (const FileError& error) {
            if (error.code() != FileErrorCode::AlreadyExists || attempt >= 100) throw;
        }
    }
}

}  // namespace

void renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
        throw FileError(renameErrorCode(error), to, error);
    }
    // The file system does not know RENAME_NOREPLACE. A hard link fails when the name is taken, atomically.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return;
    }
    error = errno;
    if (error != EPERM && error != ENOTSUP && error != EMLINK) {
        throw FileError(renameErrorCode(error), to, error);
    }
    // Neither the flag nor hard links (FAT, exFAT): check the name right before a plain rename. Another
    // program could take the name between the two calls; nothing narrower exists on these file systems.
    if (nameIsTaken(to)) throw FileError(FileErrorCode::AlreadyExists, to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        throw FileError(renameErrorCode(error), to, error);
    }
}

std::string temporaryNamePrefix(const std::string& target) { return hiddenPrefix(target, kPartMark); }

std::string replacementPathBeside(const std::string& target) {
    const std::string prefix = hiddenPrefix(target, kReplacementMark);
    std::mt19937 random = seededRandom();
    for (int attempt = 0;; ++attempt) {
        std::string candidate = prefix + randomTail(random, kReplacementMark);
        if (!nameIsTaken(candidate) || attempt >= 100) return candidate;
    }
}

void removeStaleLeftovers(const std::string& folder) {
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::optional<pid_t> owner = ownerOfLeftover(entry->d_name);
        if (!owner || *owner == self) continue;
        if (!processHasEnded(*owner)) continue;
        int probe = -1;
        if (!heldByAnother(folderFd, entry->d_name, probe)) ::unlinkat(folderFd, entry->d_name, 0);
        if (probe >= 0) ::close(probe);
    }
    ::closedir(listing);  // closes folderFd too
}

void replaceWithFlushedFile(const std::string& from, const std::string& to) {
    const auto fail = [&to](int error) {
        throw FileError(fileErrorCodeFor(error, FileErrorCode::WriteFailed), to, error);
    };
    const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(errno);
    // The bytes reach the disk before the name moves: a crash right after the rename finds them there.
    const int flushed = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (flushed != 0) fail(flushed);
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno);
    const std::string folder = folderOf(to);
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

NewFile::NewFile(std::string targetPath, std::size_t bufferBytes)
    : m_targetPath(std::move(targetPath)),
      m_file(createTemporaryBeside(m_targetPath, m_temporaryPath)),
      m_bufferCapacity(std::max<std::size_t>(bufferBytes, 4096)) {
    m_buffer.reserve(m_bufferCapacity);
}

NewFile::~NewFile() { discard(); }

void NewFile::flush() {
    if (!m_open) throw FileError(FileErrorCode::WriteFailed, m_targetPath, 0);
    if (!m_buffer.empty()) handOff();
    if (m_writer) m_writer->drain();
}

void NewFile::handOff() {
    if (!m_writer) m_writer = std::make_unique<WriteBehind>(*m_file, kBuffersInFlight);
    const std::uint64_t offset = m_flushed;
    m_flushed += m_buffer.size();
    m_writer->submit(offset, m_buffer);
    m_buffer = m_writer->freeBuffer();
    m_buffer.reserve(m_bufferCapacity);
}

void NewFile::append(Bytes bytes) {
    if (!m_open) throw FileError(FileErrorCode::WriteFailed, m_targetPath, 0);
    while (!bytes.empty()) {
        if (m_buffer.empty() && bytes.size() >= m_bufferCapacity) {
            // A block at least as big as the buffer goes straight to the file: copying it gains nothing.
            flush();
            m_file->seek(static_cast<std::int64_t>(m_flushed));
            m_file->write(bytes);
            m_flushed += bytes.size();
            return;
        }
        const std::size_t room = m_bufferCapacity - m_buffer.size();
        const std::size_t count = std::min(room, bytes.size());
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        bytes = bytes.subspan(count);
        if (m_buffer.size() == m_bufferCapacity) handOff();
    }
}

void NewFile::append(std::span<const Bytes> parts) {
    for (const Bytes& part : parts) append(part);
}

void NewFile::appendZeros(std::size_t count) {
    static constexpr std::uint8_t kZeros[4096] = {};
    while (count > 0) {
        const std::size_t n = std::min(count, sizeof kZeros);
        append(Bytes(kZeros, n));
        count -= n;
    }
}

void NewFile::overwrite(std::uint64_t position, Bytes bytes) {
    if (!m_open) throw FileError(FileErrorCode::WriteFailed, m_targetPath, 0);
    flush();
    m_file->seek(static_cast<std::int64_t>(position));
    m_file->write(bytes);
}

void NewFile::commit() {
    if (!m_open) throw FileError(FileErrorCode::WriteFailed, m_targetPath, 0);
    try {
        flush();
        m_writer.reset();
        m_file.reset();
        renameWithoutReplacing(m_temporaryPath, m_targetPath);
    } catch (...) {
        discard();
        throw;
    }
    m_open = false;
}

void NewFile::discard() noexcept {
    if (!m_open) return;
    m_open = false;
    m_buffer.clear();
    m_writer.reset();
    m_file.reset();
    ::unlink(m_temporaryPath.c_str());
}

}  // namespace moraven
