#include "formats/new_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace moraven {
namespace {

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// Appends fill buffers that another thread writes while the next fills; a block larger than the buffer goes
// to the file directly: whichever way each append takes, the file holds every byte in the order appended, and
// a patch of bytes appended earlier (some of them still on their way) lands in place.
TEST(NewFileTest, AppendsInEveryWayKeepTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::size_t>> appends;  // one entry per append: the sizes of its parts
        std::size_t bufferBytes;
    };
    const std::size_t large = 64 << 10;
    const std::vector<Case> cases = {
        {"small parts only", {{8}, {8, 1000, 1}, {3}}, 4096},
        {"a frame after buffered bytes", {{8}, {8, large, 1}, {8, 7680}}, 1 << 20},
        {"frames one after another", {{8, large + 3, 1}, {8, large, 0}, {8, large * 2}}, 1 << 20},
        {"a large part into a small buffer", {{5000}, {8, large / 2, large / 2}, {100}}, 4096},
        {"many buffers on their way", {{8, 144000, 1}, {8, 144000, 1}, {8, 144000, 1}, {8, 144000, 1}}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string target = dir.file("out.bin");
        NewFile file(target, c.bufferBytes);
        std::vector<std::uint8_t> expected;
        std::uint8_t seed = 1;
        for (const auto& sizes : c.appends) {
            std::vector<std::vector<std::uint8_t>> pieces;
            for (std::size_t size : sizes) pieces.push_back(pattern(size, seed++));
            for (const auto& piece : pieces) expected.insert(expected.end(), piece.begin(), piece.end());
            const std::vector<Bytes> parts(pieces.begin(), pieces.end());
            file.append(parts);
            EXPECT_EQ(file.size(), expected.size());
        }
        const std::vector<std::uint8_t> patch = {0xAA, 0xBB, 0xCC};
        file.overwrite(4, patch);
        std::copy(patch.begin(), patch.end(), expected.begin() + 4);
        file.commit();
        EXPECT_EQ(test::readWholeFile(target), expected);
    }
}

// A write that fails on the writing thread (the file may grow no further) is thrown by the next append or
// flush, and the temporary file goes with the NewFile: nothing is left on disk.
TEST(NewFileTest, AWriteThatFailsBehindTheOwnerIsReportedAndNothingIsLeft) {
    test::TempDir dir;
    const std::string target = dir.file("out.bin");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 256 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string temporary;
    bool thrown = false;
    {
        NewFile file(target, 64 << 10);
        temporary = file.temporaryPath();
        const std::vector<std::uint8_t> block = pattern(100000, 3);
        try {
            for (int i = 0; i < 8; ++i) file.append(Bytes(block));
            file.flush();
        } catch (const FileError& error) {
            thrown = true;
            EXPECT_EQ(error.code(), FileErrorCode::WriteFailed);
        }
        EXPECT_TRUE(std::filesystem::exists(temporary));
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(std::filesystem::exists(target));
}

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::vector<std::string> namesIn(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that names no running process: a child that has ended and been waited for.
pid_t deadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The temporary file carries the writer's process id and stays within the file system's 255 bytes whatever
// the target's name, cutting a long name between characters; the file still gets the whole target name.
TEST(NewFileTest, TheTemporaryNameCarriesTheProcessIdAndFitsTheNameLimit) {
    const std::string e = "\xC3\xA9";  // "é", two bytes
    struct Case {
        const char* what;
        std::string name;
    };
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += e;
    accented += ".avi";  // 254 bytes
    const std::vector<Case> cases{{"short", "clip.avi"},
                                  {"just fits whole", std::string(234, 'a')},
                                  {"cut", std::string(255, 'b')},
                                  {"cut after a character", accented},
                                  {"cut before the character it would split", "x" + accented}};
    const std::string tail = "." + std::to_string(::getpid()) + ".";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.size(), 255u);
        test::TempDir dir;
        const std::string target = dir.file(c.name);
        NewFile file(target, 4096);
        const std::string temporary = nameOf(file.temporaryPath());
        EXPECT_LE(temporary.size(), 255u) << temporary;
        EXPECT_EQ(temporary.front(), '.');
        ASSERT_NE(temporary.rfind(tail), std::string::npos) << temporary;
        EXPECT_EQ(temporary.size() - temporary.rfind(tail), tail.size() + 6 + 5) << temporary;
        EXPECT_EQ(temporary.substr(temporary.size() - 5), ".part");
        const std::string kept = temporary.substr(1, temporary.rfind(tail) - 1);
        EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0) << "the start of the target's name";
        if (kept.size() < c.name.size()) {
            EXPECT_NE(static_cast<unsigned char>(c.name[kept.size()]) & 0xC0u, 0x80u)
                << "never inside a character";
            EXPECT_GE(kept.size(), 230u);
        }
        EXPECT_EQ(file.temporaryPath().rfind(temporaryNamePrefix(target), 0), 0u);
        const std::vector<std::uint8_t> bytes = pattern(5000, 9);
        file.append(Bytes(bytes));
        file.commit();
        EXPECT_EQ(test::readWholeFile(target), bytes);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{c.name});
    }
}

// A new file removes the leftovers of killed writers in its folder: hidden part files and waiting
// replacements of exactly our naming, whose process is gone and which no one holds locked. Everything else
// stays: the files of running processes (this one included), a leftover someone holds locked, names that only
// look alike, folders and links.
TEST(NewFileTest, ANewFileRemovesTheLeftoversOfDeadWritersAndNothingElse) {
    test::TempDir dir;
    const std::string dead = std::to_string(deadProcessId());
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
        enum { File, Folder, Link, LockedFile } kind = File;
    };
    const std::vector<Case> cases{
        {".clip.avi." + dead + ".0a9fe3.part", true},
        {".other name.avi." + dead + ".ffffff.part", true},
        {"..clip.avi.4321.abcdef.moraven-new." + dead + ".123456.part", true},
        {".clip.avi." + dead + ".abc123.moraven-new", true},
        {".clip.avi." + self + ".0a9fe3.part", false},
        {".clip.avi." + parent + ".0a9fe3.part", false},
        {".clip.avi." + parent + ".0a9fe3.moraven-new", false},
        {".clip.avi." + dead + ".0a9fe4.part", false, Case::LockedFile},
        {".clip.avi." + dead + ".0a9fe5.part", false, Case::Folder},
        {".clip.avi." + dead + ".0a9fe6.part", false, Case::Link},
        {"clip.avi." + dead + ".0a9fe3.part", false},      // not hidden
        {"." + dead + ".0a9fe3.part", false},              // no name
        {".clip.avi.0" + dead + ".0a9fe3.part", false},    // a leading zero
        {".clip.avi." + dead + ".0A9FE3.part", false},     // capital digits
        {".clip.avi." + dead + ".0a9fe.part", false},      // 5 digits
        {".clip.avi." + dead + "x.0a9fe3.part", false},    // not a number
        {".clip.avi." + dead + ".0a9fe3.partial", false},  // another mark
        {".clip.avi." + dead + ".0a9fe3.tmp", false},      // another mark
        {".clip.avi.12345678.0a9fe3.part", false},         // beyond any process id
        {".clip.avi.0a9fe3.part", false},                  // no process id (the earlier naming)
        {"clip.avi.moraven-new", false},                   // not hidden, no process id
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.kind == Case::Folder) {
            std::filesystem::create_directory(path);
        } else if (c.kind == Case::Link) {
            std::filesystem::create_symlink(dir.file("clip.avi"), path);
        } else {
            test::writeWholeFile(path, {1, 2, 3});
        }
        if (c.kind == Case::LockedFile) {
            // Held by another open file, as a writer in another process id namespace holds its file.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
            locks.push_back(fd);
        }
    }
    test::writeWholeFile(dir.file("clip.avi"), {4});
    {
        NewFile file(dir.file("new.avi"));
        for (const Case& c : cases)
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.file(c.name))), !c.removed)
                << c.name;
        file.commit();
    }
    for (const int fd : locks) ::close(fd);
}

// A writer killed by SIGKILL (no clean-up runs) leaves its hidden part file; the next new file in the
// folder removes it, and not while the writer still runs.
TEST(NewFileTest, ThePartFileOfAKilledWriterGoesWithTheNextNewFileInItsFolder) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(ready[0]);
        // A block as large as the buffer goes straight to the file: the child starts no thread.
        NewFile file(dir.file("big.avi"), 64 << 10);
        const std::vector<std::uint8_t> block = pattern(1 << 20, 5);
        file.append(Bytes(block));
        const std::string path = file.temporaryPath();
        if (::write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
        ::close(ready[1]);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the writer did not start";
    char buffer[4096];
    const ssize_t count = ::read(ready[0], buffer, sizeof buffer);
    ::close(ready[0]);
    ASSERT_GT(count, 0);
    const std::string partFile(buffer, static_cast<std::size_t>(count));
    EXPECT_EQ(std::filesystem::file_size(partFile), 1u << 20);

    NewFile(dir.file("while running.avi")).discard();
    EXPECT_TRUE(std::filesystem::exists(partFile)) << "the writer runs";

    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::filesystem::exists(partFile)) << "a killed writer leaves its part file";
    NewFile(dir.file("after.avi")).discard();
    EXPECT_FALSE(std::filesystem::exists(partFile));
    EXPECT_TRUE(namesIn(dir).empty());
}

// The one deliberate replacement: the new file takes the old one's name whole, and a missing new file is an
// error that leaves the old one.
TEST(NewFileTest, AFlushedReplacementTakesTheOldFilesNameAndAMissingOneLeavesIt) {
    test::TempDir dir;
    const std::string old = dir.write("out.avi", {1, 2});
    const std::string replacement = replacementPathBeside(old);
    EXPECT_EQ(std::filesystem::path(replacement).parent_path(), dir.path());
    EXPECT_EQ(nameOf(replacement).rfind(".out.avi." + std::to_string(::getpid()) + ".", 0), 0u)
        << replacement;
    EXPECT_FALSE(std::filesystem::exists(replacement));
    EXPECT_THROW(replaceWithFlushedFile(replacement, old), FileError);
    EXPECT_EQ(test::readWholeFile(old), (std::vector<std::uint8_t>{1, 2}));
    test::writeWholeFile(replacement, {3, 4, 5});
    replaceWithFlushedFile(replacement, old);
    EXPECT_EQ(test::readWholeFile(old), (std::vector<std::uint8_t>{3, 4, 5}));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.avi"});
}

}  // namespace
}  // namespace moraven
