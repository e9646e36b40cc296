#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A byte-level reader of the stream formats of an AVI file for tests, written apart from formats/ so that it
// judges what the writer wrote: it walks RIFF "AVI ", LIST "hdrl" and each LIST "strl", taking the
// stream header's type and handler and the "strf" bytes. Bounded by the file's first megabyte.
namespace moraven::test {

struct ScannedStreamFormat {
    std::string type;     // fccType, "iavs", "vids", "auds"
    std::string handler;  // fccHandler
    std::vector<std::uint8_t> strf;
};

// The streams in header order; empty when the file is no AVI or cannot be read.
std::vector<ScannedStreamFormat> scanStreamFormats(const std::string& path);

// The eight words of the DV information block of a stream: the whole strf of "iavs", the 32 bytes after
// the bitmap header (biSize bytes) of "vids"; nothing when the format holds none.
std::optional<std::array<std::uint32_t, 8>> dvInfoWordsOf(const ScannedStreamFormat& stream);

// The words of the DV information block of the first video stream as ffprobe reads it: its extradata, the
// 32 bytes after the bitmap header of a DV type 2 stream (ffprobe shows none for "iavs"); empty when ffprobe
// shows no extradata.
std::vector<std::uint32_t> extradataWordsByFfprobe(const std::string& path);

}  // namespace moraven::test
