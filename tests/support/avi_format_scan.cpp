#include "support/avi_format_scan.h"

#include <algorithm>
#include <fstream>

#include "support/external_tools.h"

namespace moraven::test {

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string code(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Calls `visit(id, dataStart, dataSize)` for each chunk in [begin, end), stopping at a chunk that
// overruns it.
template <typename Visit>
void walk(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, Visit visit) {
    std::size_t at = begin;
    while (end - at >= 8 && at < end) {
        const std::uint32_t size = le32(bytes, at + 4);
        if (size > end - at - 8) return;
        visit(code(bytes, at), at + 8, static_cast<std::size_t>(size));
        at += 8 + size + (size & 1);
    }
}

}  // namespace

std::vector<ScannedStreamFormat> scanStreamFormats(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    bytes.resize(1 << 20);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    std::vector<ScannedStreamFormat> streams;
    if (bytes.size() < 12 || code(bytes, 0) != "RIFF" || code(bytes, 8) != "AVI ") return streams;
    walk(bytes, 12, bytes.size(), [&](const std::string& id, std::size_t data, std::size_t size) {
        if (id != "LIST" || size < 4 || code(bytes, data) != "hdrl") return;
        walk(bytes, data + 4, data + size,
             [&](const std::string& listId, std::size_t list, std::size_t listSize) {
                 if (listId != "LIST" || listSize < 4 || code(bytes, list) != "strl") return;
                 ScannedStreamFormat stream;
                 walk(bytes, list + 4, list + listSize,
                      [&](const std::string& chunk, std::size_t at, std::size_t n) {
                          if (chunk == "strh" && n >= 8) {
                              stream.type = code(bytes, at);
                              stream.handler = code(bytes, at + 4);
                          } else if (chunk == "strf") {
                              stream.strf.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
                          }
                      });
                 streams.push_back(std::move(stream));
             });
    });
    return streams;
}

std::optional<std::array<std::uint32_t, 8>> dvInfoWordsOf(const ScannedStreamFormat& stream) {
    std::size_t at = 0;
    if (stream.type == "vids") {
        if (stream.strf.size() < 40) return std::nullopt;
        at = le32(stream.strf, 0);
    } else if (stream.type != "iavs") {
        return std::nullopt;
    }
    if (at > stream.strf.size() || stream.strf.size() - at < 32) return std::nullopt;
    std::array<std::uint32_t, 8> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = le32(stream.strf, at + 4 * i);
    return words;
}

std::vector<std::uint32_t> extradataWordsByFfprobe(const std::string& path) {
    const std::string dump =
        runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-show_data", path})
            .output;
    std::vector<std::uint8_t> bytes;
    const std::size_t start = dump.find("extradata=\n");
    if (start == std::string::npos) return {};
    std::size_t line = start + 11;
    // Lines "00000000: 5800 e080 3fcf a0ff ...  X...?..." until a line that is no dump line.
    while (dump.size() - line > 10 && dump.compare(line + 8, 2, ": ") == 0) {
        const std::size_t end = std::min(dump.find('\n', line), dump.size());
        for (std::size_t at = line + 10; at + 4 <= end && dump[at] != ' '; at += 5) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(dump.substr(at, 2), nullptr, 16)));
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(dump.substr(at + 2, 2), nullptr, 16)));
        }
        line = std::min(end + 1, dump.size());
    }
    std::vector<std::uint32_t> words;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) words.push_back(le32(bytes, at));
    return words;
}

}  // namespace moraven::test
