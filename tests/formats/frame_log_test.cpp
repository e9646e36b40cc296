#include "formats/frame_log.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/avi_demuxer.h"
#include "support/dv_avi_file.h"
#include "support/dv_frame_builder.h"
#include "support/temp_dir.h"

namespace moraven {
namespace {

using test::DvFrameBuilder;

TEST(FrameLogTest, TimecodeStepsFollowEachSystemsCount) {
    const auto tc = [](int h, int m, int s, int f) {
        return TDvTimecode{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                           static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f)};
    };
    struct Case {
        const char* name;
        TDvTimecode previous, current;
        DvSystem system;
        TimecodeStep step;
    };
    const Case cases[] = {
        {"PAL into the next second", tc(0, 0, 0, 24), tc(0, 0, 1, 0), DvSystem::Pal625,
         TimecodeStep::Continues},
        {"PAL frame 25 is no PAL frame", tc(0, 0, 0, 24), tc(0, 0, 0, 25), DvSystem::Pal625,
         TimecodeStep::Jumps},
        {"NTSC into the next hour", tc(0, 59, 59, 29), tc(1, 0, 0, 0), DvSystem::Ntsc525,
         TimecodeStep::Continues},
        {"NTSC drop-frame skips 0 and 1", tc(0, 0, 59, 29), tc(0, 1, 0, 2), DvSystem::Ntsc525,
         TimecodeStep::Continues},
        {"NTSC every tenth minute keeps them", tc(0, 9, 59, 29), tc(0, 10, 0, 0), DvSystem::Ntsc525,
         TimecodeStep::Continues},
        {"NTSC no skip in the tenth minute", tc(0, 9, 59, 29), tc(0, 10, 0, 2), DvSystem::Ntsc525,
         TimecodeStep::Jumps},
        {"PAL knows no drop-frame", tc(0, 0, 59, 24), tc(0, 1, 0, 2), DvSystem::Pal625, TimecodeStep::Jumps},
        {"the same again", tc(1, 2, 3, 4), tc(1, 2, 3, 4), DvSystem::Pal625, TimecodeStep::Repeats},
        {"backwards", tc(1, 2, 3, 4), tc(1, 2, 3, 3), DvSystem::Pal625, TimecodeStep::Jumps},
        {"after none", TDvTimecode{}, tc(1, 2, 3, 4), DvSystem::Pal625, TimecodeStep::First},
        {"none", tc(1, 2, 3, 4), TDvTimecode{}, DvSystem::Pal625, TimecodeStep::None},
    };
    for (const Case& c : cases) EXPECT_EQ(timecodeStep(c.previous, c.current, c.system), c.step) << c.name;
}

TEST(FrameLogTest, CountsTheBlocksAFrameMarksAsDamaged) {
    for (const DvSystem system : {DvSystem::Pal625, DvSystem::Ntsc525}) {
        for (const int quantisation : {0x00, 0x11}) {  // 48 kHz 16 bits, 32 kHz 12 bits
            SCOPED_TRACE(static_cast<int>(system) * 100 + quantisation);
            DvFrameBuilder builder(system);
            builder.audioSource(static_cast<std::uint8_t>(quantisation));
            std::vector<std::uint8_t> frame = builder.bytes();
            EXPECT_EQ(DvCountDamagedBlocks(frame).video, 0);
            EXPECT_EQ(DvCountDamagedBlocks(frame).audio, 0);
            // Three video blocks of the last sequence say they were concealed; two audio blocks hold an error
            // sample, one at the first sample, one at the last.
            const int last = builder.sequenceCount() - 1;
            for (std::size_t block : {7, 8, 30}) frame[DvFrameBuilder::at(last, block * 80 + 3)] |= 0x70;
            frame[DvFrameBuilder::audioBlockAt(0, 4) + 8] = 0x80;
            if (quantisation == 0x00) {
                frame[DvFrameBuilder::audioBlockAt(last, 8) + 78] = 0x80;
            } else {
                frame[DvFrameBuilder::audioBlockAt(last, 8) + 77] =
                    0x80;  // the second sample of the last three bytes
            }
            const DvBlockDamage damage = DvCountDamagedBlocks(frame);
            EXPECT_EQ(damage.video, 3);
            EXPECT_EQ(damage.audio, 2);
        }
    }
}

// A PAL file of two recordings: 40 frames from 15 July 2004 13:05:09 (timecode 01:02:03:04 on, frame 10
// repeating frame 9's timecode, frame 20 damaged), then 30 frames in 16:9 from 12 March 2006 15:46:37
// (timecode 05:06:07:08 on).
TEST(FrameLogTest, EveryFrameGivesItsPacksStepSceneAndDamage) {
    test::TempDir dir;
    DvFrameBuilder first;
    first.recDate(0, 2004, 7, 15, 13, 5, 9).audioSource(0x00);
    DvFrameBuilder second;
    second.recDate(0, 2006, 3, 12, 15, 46, 37).sourceControl(0, 2).audioSource(0x08);  // 44.1 kHz
    std::vector<std::uint8_t> frame;
    const std::string path = dir.file("two.avi");
    test::writeDvAvi(path, 70, [&](std::size_t i) -> const std::vector<std::uint8_t>& {
        if (i < 40) {
            const int n = 4 + static_cast<int>(i == 10 ? 9 : i);
            frame = first.timecode(0, 1, 2, 3 + n / 25, n % 25).bytes();
            if (i == 20) frame[DvFrameBuilder::at(0, 7 * 80 + 3)] |= 0x40;
        } else {
            const int n = 8 + static_cast<int>(i - 40);
            frame = second.timecode(0, 5, 6, 7 + n / 25, n % 25).bytes();
        }
        return frame;
    });

    const std::atomic<bool> noAbort{false};
    const FrameLog log = readFrameLog(AviDemuxer(path), noAbort);
    ASSERT_EQ(log.frames.size(), 70u);
    EXPECT_EQ(log.fps, 25.0);

    const FrameLogEntry& start = log.frames[0];
    EXPECT_EQ(start.step, TimecodeStep::First);
    EXPECT_EQ(start.sceneStarted, 1);
    EXPECT_EQ(start.timecode, (TDvTimecode{1, 2, 3, 4}));
    ASSERT_TRUE(start.recorded);
    EXPECT_EQ(*start.recorded, *encodeDateTime({2004, 7, 15, 13, 5, 9, 0}));
    EXPECT_FALSE(start.wide);
    EXPECT_EQ(start.soundRate, 48000u);
    EXPECT_EQ(start.soundBits, 16);

    EXPECT_EQ(log.frames[9].step, TimecodeStep::Continues);
    EXPECT_EQ(log.frames[10].step, TimecodeStep::Repeats);
    EXPECT_EQ(log.frames[11].step, TimecodeStep::Jumps);
    EXPECT_EQ(log.frames[20].damage.video, 1);
    EXPECT_EQ(log.frames[21].damage.video, 0);
    EXPECT_EQ(log.frames[39].start, MediaTime::fromTicks(39 * 400'000));

    const FrameLogEntry& later = log.frames[40];
    EXPECT_EQ(later.step, TimecodeStep::Jumps);
    EXPECT_EQ(later.sceneStarted, 2);
    EXPECT_TRUE(later.wide);
    EXPECT_EQ(later.soundRate, 44100u);
    for (const FrameLogEntry& entry : log.frames) {
        if (entry.frame != 0 && entry.frame != 40) {
            EXPECT_EQ(entry.sceneStarted, 0) << entry.frame;
        }
    }

    const std::vector<FrameRun> runs = continuousRuns(log);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].last, 9);
    EXPECT_EQ(runs[1].first, 10);
    EXPECT_EQ(runs[1].last, 10);
    EXPECT_EQ(runs[2].first, 11);
    EXPECT_EQ(runs[2].last, 39);
    EXPECT_EQ(runs[3].first, 40);
    EXPECT_EQ(runs[3].last, 69);
}

TEST(FrameLogTest, AFileThatIsNoAviIsRefused) {
    test::TempDir dir;
    const std::string path = dir.write("notes.avi", {'n', 'o', 't', 'e', 's'});
    const std::atomic<bool> noAbort{false};
    EXPECT_THROW(readFrameLog(AviDemuxer(path), noAbort), std::runtime_error);
}

}  // namespace
}  // namespace moraven
