#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_order.h"
#include "formats/date_time.h"
#include "formats/dvcodes.h"
#include "formats/media_time.h"

// The per-frame log of a DV recording: for each frame its place in the file, its timecode and recording date,
// its picture shape and sound format, how its timecode follows the previous frame's, the scene it starts, and
// how many of its DIF blocks say they are damaged. Everything comes from the frames' packs and block bytes:
// nothing is decoded.
namespace moraven {

class AviDemuxer;

// How a frame's timecode follows the previous frame's.
enum class TimecodeStep : std::uint8_t {
    None,       // the frame has no timecode
    First,      // the first frame with a timecode, or the first after frames without
    Continues,  // one frame after the previous (a drop-frame skip of frames 0 and 1 counts as one)
    Repeats,    // the same as the previous
    Jumps,      // anything else
};

std::string_view timecodeStepName(TimecodeStep step);  // "none", "first", "continues", "repeats", "jumps"

// A timecode as "hh:mm:ss:ff"; empty when absent.
std::string timecodeColonText(const TDvTimecode& timecode);

// How `current` follows `previous` in a recording of `system` (25 frames a second for PAL, 30 for NTSC).
TimecodeStep timecodeStep(const TDvTimecode& previous, const TDvTimecode& current, DvSystem system);

// The damage a frame's own bytes declare.
struct DvBlockDamage {
    std::int32_t video = 0;  // video blocks whose status nibble (STA) is not 0
    std::int32_t audio =
        0;  // audio blocks holding a sample with the error code (0x8000, or 0x800 in 12 bits)
};

// Counts the damaged blocks of `frame` (a whole frame of either system; a shorter one counts what it holds).
DvBlockDamage DvCountDamagedBlocks(Bytes frame);

struct FrameLogEntry {
    std::int64_t frame = 0;  // 0-based
    MediaTime start;         // its time in the file, from the stream's rate
    TDvTimecode timecode;    // absent: hours kDvNoTimecodeHours
    std::optional<DateTime> recorded;
    bool wide = false;            // 16:9
    std::uint32_t soundRate = 0;  // 0: no sound pack
    std::int32_t soundBits = 0;   // 16 or 12; 0: no sound pack
    TimecodeStep step = TimecodeStep::None;
    std::int32_t sceneStarted = 0;  // the number (from 1) of the scene this frame starts, 0 when none
    DvBlockDamage damage;
    bool readable = true;  // false: a sample too short for a DV frame, or one the index could not find
};

struct FrameLog {
    double fps = 0.0;  // the stream's frame rate, 0 when unknown
    std::vector<FrameLogEntry> frames;
};

// Reads the log of the first stream of `demuxer` (the video of a DV type 2 file, the interleaved stream of a
// type 1 file). Scenes start where `moraven --scenes` starts them. Throws std::runtime_error when the file is
// not an AVI with a stream or a frame can no longer be read (FileError on an I/O error); stops between two
// frames when `abort` is set. `progress`, when given, is set to the stream's frame count (`total`) first and
// then counts the frames read (`done`), for another thread to show.
struct FrameLogProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
};
FrameLog readFrameLog(const AviDemuxer& demuxer, const std::atomic<bool>& abort,
                      FrameLogProgress* progress = nullptr);

// One run of continuous recording: frames whose timecodes follow each other within one scene.
struct FrameRun {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The runs of `log`: a new run starts at each scene start and wherever the timecode repeats, jumps, appears
// or disappears.
std::vector<FrameRun> continuousRuns(const FrameLog& log);

}  // namespace moraven
