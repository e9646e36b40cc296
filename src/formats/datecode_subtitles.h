#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/date_format.h"
#include "formats/frame_log.h"
#include "formats/media_time.h"

// The datecode of a recording as subtitles: one cue per second of recording time, in SRT and WebVTT, for the
// players people watch their copies in. A cue covers the frames that carry one recording second; it ends
// where the date changes or a scene starts. Frames without a date get no cue.
namespace moraven {

// How a cue's text is made: the two lines as the inlay writes them (the patterns of "Format pour Incruster
// Datecode1/2", the recording time moved by `hourShift` hours), an empty line left out, and the frame's
// timecode as a last line when `withTimecode` is set.
struct SubtitleText {
    std::string line1Pattern = "ddddd";
    std::string line2Pattern = "hh:nn:ss";
    std::int32_t hourShift = 0;
    bool withTimecode = false;
    DateFormatLocale locale = englishDateFormatLocale();
};

struct SubtitleCue {
    MediaTime start;
    MediaTime end;
    std::vector<std::string> lines;

    friend bool operator==(const SubtitleCue&, const SubtitleCue&) = default;
};

std::vector<SubtitleCue> datecodeCues(const FrameLog& log, const SubtitleText& text);

// The cues as a SubRip file ("1", "00:00:00,000 --> 00:00:01,000", the lines, an empty line) and as a
// WebVTT file ("WEBVTT", then each cue with "." before the milliseconds). Lines end with "\n".
std::string srtText(const std::vector<SubtitleCue>& cues);
std::string webVttText(const std::vector<SubtitleCue>& cues);

// Where the subtitles of `videoPath` go: beside it, its extension replaced by ".srt" or ".vtt".
std::string subtitlePath(const std::string& videoPath, const char* extension);

}  // namespace moraven
