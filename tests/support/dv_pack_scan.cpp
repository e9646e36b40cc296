#include "support/dv_pack_scan.h"

#include <algorithm>

namespace moraven::test {

namespace {

constexpr std::size_t kSequenceBytes = 12000;
constexpr std::size_t kBlock = 80;

// The tens digit under `tensMask` and the units nibble, each as its decimal number.
std::string twoDigits(std::uint8_t byte, std::uint8_t tensMask) {
    return std::to_string((byte & tensMask) >> 4) + std::to_string(byte & 0x0F);
}

}  // namespace

std::vector<ScannedPack> scanPacks(std::span<const std::uint8_t> frame,
                                   const std::vector<std::uint8_t>& ids) {
    std::vector<ScannedPack> found;
    const auto take = [&](std::span<const std::uint8_t> sequence, std::size_t at, std::string where) {
        if (std::find(ids.begin(), ids.end(), sequence[at]) == ids.end()) return;
        ScannedPack pack{std::move(where), sequence[at], {}};
        std::copy_n(sequence.begin() + static_cast<std::ptrdiff_t>(at) + 1, 4, pack.bytes.begin());
        found.push_back(std::move(pack));
    };
    for (std::size_t s = 0; s < 12 && (s + 1) * kSequenceBytes <= frame.size(); ++s) {
        const auto sequence = frame.subspan(s * kSequenceBytes, kSequenceBytes);
        const std::string name = "s" + std::to_string(s);
        for (std::size_t b = 0; b < 2; ++b) {
            for (std::size_t k = 0; k < 6; ++k) {
                take(sequence, (1 + b) * kBlock + 3 + k * 8 + 3,
                     "subcode " + name + " b" + std::to_string(b) + " k" + std::to_string(k));
            }
        }
        for (std::size_t b = 0; b < 3; ++b) {
            for (std::size_t p = 0; p < 15; ++p) {
                take(sequence, (3 + b) * kBlock + 3 + p * 5,
                     "VAUX " + name + " b" + std::to_string(b) + " p" + std::to_string(p));
            }
        }
        for (std::size_t a = 0; a < 9; ++a) {
            take(sequence, (6 + 16 * a) * kBlock + 3, "AAUX " + name + " a" + std::to_string(a));
        }
    }
    return found;
}

std::string packDigits(const ScannedPack& pack) {
    const auto& b = pack.bytes;
    switch (pack.id) {
        case 0x62:
        case 0x52:
            return twoDigits(b[3], 0xF0) + "-" + twoDigits(b[2], 0x10) + "-" + twoDigits(b[1], 0x30);
        case 0x63:
        case 0x53:
            return twoDigits(b[3], 0x30) + ":" + twoDigits(b[2], 0x70) + ":" + twoDigits(b[1], 0x70);
        case 0x13:
            return twoDigits(b[3], 0x30) + ":" + twoDigits(b[2], 0x70) + ":" + twoDigits(b[1], 0x70) + ":" +
                   twoDigits(b[0], 0x30);
        default:
            return {};
    }
}

}  // namespace moraven::test
