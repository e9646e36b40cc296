#include "formats/frame_log.h"

#include <cstdio>
#include <stdexcept>

#include "formats/avi_demuxer.h"
#include "formats/avi_headers.h"
#include "formats/dv_audio.h"
#include "formats/dv_frame_analysis.h"
#include "formats/dv_video_segments.h"
#include "formats/scene_scan.h"

namespace moraven {

namespace {

constexpr std::uint8_t kAudioSection = 3;
constexpr std::uint8_t kVideoSection = 4;
// An audio block: 3 ID bytes, the 5-byte AAUX pack, then 72 bytes of samples.
constexpr std::size_t kAudioDataStart = 8;

bool holdsAudioErrorCode(const std::uint8_t* block, std::int32_t bits) {
    if (bits == 12) {
        // Two 12-bit samples in three bytes: their upper eight bits, then both lower nibbles.
        for (std::size_t i = kAudioDataStart; i + 3 <= kDvBlockBytes; i += 3) {
            if (block[i] == 0x80 && (block[i + 2] >> 4) == 0) return true;
            if (block[i + 1] == 0x80 && (block[i + 2] & 0x0F) == 0) return true;
        }
        return false;
    }
    for (std::size_t i = kAudioDataStart; i + 2 <= kDvBlockBytes; i += 2) {
        if (block[i] == 0x80 && block[i + 1] == 0x00) return true;
    }
    return false;
}

// The frames of a timecode counted from 00:00:00:00 at `rate` frames a second, without drop-frame.
std::int64_t frameCount(const TDvTimecode& t, int rate) {
    return ((std::int64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * rate + t.frames;
}

}  // namespace

TimecodeStep timecodeStep(const TDvTimecode& previous, const TDvTimecode& current, DvSystem system) {
    if (!current.isPresent()) return TimecodeStep::None;
    if (!previous.isPresent()) return TimecodeStep::First;
    if (previous == current) return TimecodeStep::Repeats;
    const int rate = static_cast<int>(DvTimecodeFramesPerSecond(system));
    if (current.frames >= rate) return TimecodeStep::Jumps;  // no frame of this system
    const std::int64_t gap = frameCount(current, rate) - frameCount(previous, rate);
    if (gap == 1) return TimecodeStep::Continues;
    // 29.97 frames a second: drop-frame timecode skips frames 0 and 1 at the start of each minute except
    // every tenth.
    if (system == DvSystem::Ntsc525 && gap == 3 && current.seconds == 0 && current.frames == 2 &&
        current.minutes % 10 != 0) {
        return TimecodeStep::Continues;
    }
    return TimecodeStep::Jumps;
}

namespace {

// Takes the starts of the scenes the scene scan writes, in their order.
class SceneStarts final : public TSceneWriter {
public:
    const std::string& name() const override { return m_name; }
    bool OpenScenes(const SceneVideo&) override { return true; }
    void WriteScene(const TSceneInfo& scene) override { starts.push_back(scene.StartFrame); }
    void CloseScenes() override {}

    std::vector<std::int32_t> starts;

private:
    std::string m_name = "FrameLogScenes";
};

}  // namespace

std::string timecodeColonText(const TDvTimecode& t) {
    if (!t.isPresent()) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d:%.2d", t.hours, t.minutes, t.seconds, t.frames);
    return text;
}

std::string_view timecodeStepName(TimecodeStep step) {
    switch (step) {
        case TimecodeStep::None:
            return "none";
        case TimecodeStep::First:
            return "first";
        case TimecodeStep::Continues:
            return "continues";
        case TimecodeStep::Repeats:
            return "repeats";
        case TimecodeStep::Jumps:
            return "jumps";
    }
    return "none";
}

DvBlockDamage DvCountDamagedBlocks(Bytes frame) {
    DvBlockDamage damage;
    const std::optional<DvAudioFormat> sound = DvReadAudioFormat(frame);
    const std::int32_t bits = sound && sound->quantization == DvSampleQuantization::NonLinear12 ? 12 : 16;
    for (std::size_t at = 0; at + kDvBlockBytes <= frame.size(); at += kDvBlockBytes) {
        const std::uint8_t* block = frame.data() + at;
        const std::uint8_t section = block[0] >> 5;
        if (section == kVideoSection && (block[3] >> 4) != 0) ++damage.video;
        if (section == kAudioSection && holdsAudioErrorCode(block, bits)) ++damage.audio;
    }
    return damage;
}

FrameLog readFrameLog(const AviDemuxer& demuxer, const std::atomic<bool>& abort, FrameLogProgress* progress) {
    const std::string& path = demuxer.path();
    if (!demuxer.isAvi() || demuxer.streamCount() == 0) {
        throw std::runtime_error(path + (demuxer.isAvi() ? " has no stream" : " is not an AVI file"));
    }
    const AviStream& stream = demuxer.streams().front();
    const AviRate rate = stream.header.rateFraction();
    FrameLog log;
    if (rate.valid()) log.fps = static_cast<double>(rate.numerator) / rate.denominator;
    const std::size_t count = stream.sampleCount();
    log.frames.reserve(count);
    if (progress) progress->total.store(static_cast<std::int64_t>(count), std::memory_order_relaxed);

    SceneStarts starts;
    const SceneVideo video{path, log.fps, DateTime(), ""};
    DateTime previousDate;
    SceneCutter cutter(starts, video, "yyyy", englishDateFormatLocale(), previousDate);

    demuxer.willReadInOrder();
    std::vector<std::uint8_t> frame;
    TDvTimecode previousTimecode;
    for (std::size_t index = 0; index < count; ++index) {
        if (abort.load(std::memory_order_relaxed)) break;
        FrameLogEntry entry;
        entry.frame = static_cast<std::int64_t>(index);
        entry.start = aviTicks(index, rate);
        const std::uint64_t refused = demuxer.refusedSamples();
        Bytes bytes;
        if (stream.samples[index].size >= kDvMinFrameBytes && demuxer.readSample(0, index, frame)) {
            bytes = frame;
        } else if (demuxer.refusedSamples() == refused && stream.samples[index].size >= kDvMinFrameBytes) {
            throw std::runtime_error(path + ": frame " + std::to_string(index) + " can no longer be read");
        }
        entry.readable = !bytes.empty();
        if (entry.readable) {
            entry.timecode = DvFindTimecode(bytes);
            entry.recorded = dvRecDateTime(DvFindRecDate(bytes).date);
            entry.wide = DvIs16x9(bytes);
            if (const auto sound = DvReadAudioFormat(bytes)) {
                entry.soundRate = sound->sampleRate;
                entry.soundBits = sound->quantization == DvSampleQuantization::NonLinear12 ? 12 : 16;
            }
            entry.damage = DvCountDamagedBlocks(bytes);
            entry.step = timecodeStep(previousTimecode, entry.timecode, DvSystemOf(bytes));
        }
        previousTimecode = entry.timecode;
        cutter.frame(bytes, index == 0 ? 0 : static_cast<std::int64_t>(index) - 1);
        log.frames.push_back(entry);
        if (progress) progress->done.store(static_cast<std::int64_t>(index) + 1, std::memory_order_relaxed);
    }
    if (!log.frames.empty()) cutter.finish(static_cast<std::int64_t>(log.frames.size()) - 1);
    std::int32_t number = 0;
    for (const std::int32_t start : starts.starts) {
        if (start >= 0 && static_cast<std::size_t>(start) < log.frames.size()) {
            log.frames[static_cast<std::size_t>(start)].sceneStarted = ++number;
        }
    }
    return log;
}

std::vector<FrameRun> continuousRuns(const FrameLog& log) {
    std::vector<FrameRun> runs;
    for (const FrameLogEntry& entry : log.frames) {
        const bool continues =
            !runs.empty() && entry.sceneStarted == 0 &&
            (entry.step == TimecodeStep::Continues ||
             (entry.step == TimecodeStep::None &&
              !log.frames[static_cast<std::size_t>(entry.frame - 1)].timecode.isPresent()));
        if (continues) {
            runs.back().last = entry.frame;
        } else {
            runs.push_back({entry.frame, entry.frame});
        }
    }
    return runs;
}

}  // namespace moraven
