#include "formats/datecode_subtitles.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace moraven {
namespace {

MediaTime ms(std::int64_t milliseconds) {
    return MediaTime::fromTicks(milliseconds * MediaTime::kTicksPerMillisecond);
}

DateTime at(int hour, int minute, int second, int year = 2004) {
    return *encodeDateTime({year, 7, 15, hour, minute, second, 0});
}

// 60 PAL frames: 13:05:09 for frames 0-9 (the recording starts late in that second), 13:05:10 for 10-34,
// 13:05:11 for 35-49, no date for 50-54, then a new scene from frame 55 on, still in 13:05:11 of another day.
FrameLog sampleLog() {
    FrameLog log;
    log.fps = 25.0;
    for (int i = 0; i < 60; ++i) {
        FrameLogEntry frame;
        frame.frame = i;
        frame.start = ms(40 * i);
        frame.timecode =
            TDvTimecode{1, 2, static_cast<std::uint8_t>(3 + i / 25), static_cast<std::uint8_t>(i % 25)};
        if (i < 10)
            frame.recorded = at(13, 5, 9);
        else if (i < 35)
            frame.recorded = at(13, 5, 10);
        else if (i < 50)
            frame.recorded = at(13, 5, 11);
        else if (i >= 55)
            frame.recorded = at(13, 5, 11, 2006);
        frame.sceneStarted = i == 0 ? 1 : i == 55 ? 2 : 0;
        log.frames.push_back(frame);
    }
    return log;
}

TEST(DatecodeSubtitlesTest, OneCuePerRecordingSecondEndingWhereTheDateChangesOrAScenesStarts) {
    SubtitleText text;
    text.line1Pattern = "yyyy-mm-dd";
    text.line2Pattern = "hh:nn:ss";
    const std::vector<SubtitleCue> cues = datecodeCues(sampleLog(), text);
    const std::vector<SubtitleCue> expected = {
        {ms(0), ms(400), {"2004-07-15", "13:05:09"}},
        {ms(400), ms(1400), {"2004-07-15", "13:05:10"}},
        {ms(1400), ms(2000), {"2004-07-15", "13:05:11"}},
        {ms(2200), ms(2400), {"2006-07-15", "13:05:11"}},
    };
    EXPECT_EQ(cues, expected);
}

TEST(DatecodeSubtitlesTest, TheLinesFollowTheInlaysPatternsShiftAndTheTimecodeOnRequest) {
    SubtitleText text;
    text.line1Pattern = "";
    text.line2Pattern = "hh.nn";
    text.hourShift = -2;
    text.withTimecode = true;
    const std::vector<SubtitleCue> cues = datecodeCues(sampleLog(), text);
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_EQ(cues[1].lines, (std::vector<std::string>{"11.05", "01:02:03:10"}));
}

TEST(DatecodeSubtitlesTest, SubRipAndWebVttWriteTheCuesInTheirOwnForms) {
    const std::vector<SubtitleCue> cues = {
        {ms(0), ms(400), {"15/07/2004", "13:05:09"}},
        {ms(3'723'400), ms(3'724'001), {"one line"}},
    };
    EXPECT_EQ(srtText(cues),
              "1\n00:00:00,000 --> 00:00:00,400\n15/07/2004\n13:05:09\n\n"
              "2\n01:02:03,400 --> 01:02:04,001\none line\n\n");
    EXPECT_EQ(webVttText(cues),
              "WEBVTT\n\n00:00:00.000 --> 00:00:00.400\n15/07/2004\n13:05:09\n\n"
              "01:02:03.400 --> 01:02:04.001\none line\n\n");
    EXPECT_EQ(srtText({}), "");
    EXPECT_EQ(webVttText({}), "WEBVTT\n\n");
}

TEST(DatecodeSubtitlesTest, TheFilesGoBesideTheVideo) {
    EXPECT_EQ(subtitlePath("/v/clip.avi", ".srt"), "/v/clip.srt");
    EXPECT_EQ(subtitlePath("/v.d/clip", ".vtt"), "/v.d/clip.vtt");
    EXPECT_EQ(subtitlePath("/v/.hidden", ".srt"), "/v/.hidden.srt");
    EXPECT_EQ(subtitlePath("clip.avi", ".srt"), "clip.srt");
}

}  // namespace
}  // namespace moraven
