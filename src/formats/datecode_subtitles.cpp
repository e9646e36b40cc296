#include "formats/datecode_subtitles.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace moraven {

namespace {

// Whole seconds since the epoch of DateTime's day count, so that two frames of one recording second compare
// equal whatever their fraction of a second.
std::int64_t wholeSecond(DateTime date) {
    return static_cast<std::int64_t>(std::floor(date.days() * 86400.0 + 1e-6));
}

std::vector<std::string> cueLines(const FrameLogEntry& frame, const SubtitleText& text) {
    const DateTime shifted(frame.recorded->days() + text.hourShift / 24.0);
    std::vector<std::string> lines;
    for (const std::string& pattern : {text.line1Pattern, text.line2Pattern}) {
        if (pattern.empty()) continue;
        const std::string line = formatDateTime(pattern, shifted, text.locale).value_or("");
        if (!line.empty()) lines.push_back(line);
    }
    if (text.withTimecode && frame.timecode.isPresent()) lines.push_back(timecodeColonText(frame.timecode));
    return lines;
}

// "hh:mm:ss,mmm" (SRT) or "hh:mm:ss.mmm" (WebVTT).
std::string cueTime(MediaTime time, char separator) {
    const std::int64_t ms = std::max<std::int64_t>(
        0, (time.ticks() + MediaTime::kTicksPerMillisecond / 2) / MediaTime::kTicksPerMillisecond);
    char text[48];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 "%c%.3" PRId64, ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60, separator, ms % 1000);
    return text;
}

std::string cuesText(const std::vector<SubtitleCue>& cues, bool webVtt) {
    std::string text = webVtt ? "WEBVTT\n\n" : "";
    const char separator = webVtt ? '.' : ',';
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (!webVtt) text += std::to_string(i + 1) + "\n";
        text += cueTime(cues[i].start, separator) + " --> " + cueTime(cues[i].end, separator) + "\n";
        for (const std::string& line : cues[i].lines) text += line + "\n";
        text += "\n";
    }
    return text;
}

}  // namespace

std::vector<SubtitleCue> datecodeCues(const FrameLog& log, const SubtitleText& text) {
    const MediaTime frameTime = log.fps > 0 ? MediaTime::fromSeconds(1.0 / log.fps) : MediaTime();
    std::vector<SubtitleCue> cues;
    std::int64_t cueSecond = 0;
    bool open = false;
    for (std::size_t i = 0; i < log.frames.size(); ++i) {
        const FrameLogEntry& frame = log.frames[i];
        const MediaTime next = i + 1 < log.frames.size() ? log.frames[i + 1].start : frame.start + frameTime;
        if (!frame.recorded) {
            open = false;
            continue;
        }
        const std::int64_t second = wholeSecond(*frame.recorded);
        if (open && second == cueSecond && frame.sceneStarted == 0) {
            cues.back().end = next;
            continue;
        }
        cues.push_back({frame.start, next, cueLines(frame, text)});
        cueSecond = second;
        open = true;
    }
    return cues;
}

std::string srtText(const std::vector<SubtitleCue>& cues) { return cuesText(cues, false); }

std::string webVttText(const std::vector<SubtitleCue>& cues) { return cuesText(cues, true); }

std::string subtitlePath(const std::string& videoPath, const char* extension) {
    const std::size_t slash = videoPath.rfind('/');
    const std::size_t dot = videoPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? videoPath.substr(0, dot) : videoPath) + extension;
}

}  // namespace moraven
