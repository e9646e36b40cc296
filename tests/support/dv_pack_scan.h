#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A byte-level reader of the packs of DV frames for tests, written apart from formats/dvcodes so that it
// judges what the program writes instead of agreeing with it: it walks every DIF sequence of a frame (as
// many whole ones as the buffer holds), every VAUX pack slot, every subcode sync block and every audio
// block's AAUX pack slot.
namespace moraven::test {

struct ScannedPack {
    std::string where;  // "VAUX s3 b0 p2", "subcode s11 b1 k4", "AAUX s2 a3"
    std::uint8_t id = 0;
    std::array<std::uint8_t, 4> bytes{};  // pack bytes 1 to 4
};

// Every pack of the frame whose id is one of `ids`, in frame order.
std::vector<ScannedPack> scanPacks(std::span<const std::uint8_t> frame, const std::vector<std::uint8_t>& ids);

// The digits of a recording date pack (0x62, 0x52) as "YY-MM-DD", of a recording time pack (0x63, 0x53) as
// "hh:mm:ss", of a timecode pack (0x13) as "hh:mm:ss:ff"; the digits under their IEC 61834 masks.
std::string packDigits(const ScannedPack& pack);

}  // namespace moraven::test
