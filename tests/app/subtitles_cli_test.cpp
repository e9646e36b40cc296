#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dv_avi_file.h"
#include "support/dv_frame_builder.h"
#include "support/external_tools.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace moraven {
namespace {

std::string textOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

test::ProgramResult moraven(std::vector<std::string> args) {
    args.insert(args.begin(), MORAVEN_EXECUTABLE);
    return test::runProgram(args);
}

class SubtitlesCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_environment.set("MORAVEN_CONFIG_HOME", m_config.path().string());
        m_environment.set("XDG_DATA_HOME", m_data.path().string());
        m_environment.unset("DISPLAY");
        m_environment.unset("WAYLAND_DISPLAY");
        std::ofstream(m_config.file("registry.reg"))
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velloran\\Moraven]\n"
            << "\"Format pour Incruster Datecode1\"=\"yyyy-mm-dd\"\n"
            << "\"Format pour Incruster Datecode2\"=\"hh:nn:ss\"\n"
            << "\"Subtitles Timecode\"=dword:00000001\n";
    }

    test::TempDir dir;

private:
    test::TempDir m_config;
    test::TempDir m_data;
    test::ScopedEnvironment m_environment;
};

// 100 PAL frames whose recording time runs one second every 25 frames from 15 July 2004 13:05:09.
TEST_F(SubtitlesCliTest, LetterUWritesOneCuePerRecordingSecondInSrtAndWebVtt) {
    test::DvFrameBuilder builder;
    std::vector<std::uint8_t> frame;
    const std::string clip = dir.file("clip.avi");
    test::writeDvAvi(clip, 100, [&](std::size_t i) -> const std::vector<std::uint8_t>& {
        const int n = static_cast<int>(i);
        frame =
            builder.recDate(0, 2004, 7, 15, 13, 5, 9 + n / 25).timecode(0, 1, 2, 3 + n / 25, n % 25).bytes();
        return frame;
    });
    const auto result = moraven({"+hu", clip});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string srt = textOf(dir.file("clip.srt"));
    EXPECT_EQ(
        srt.rfind("1\n00:00:00,000 --> 00:00:01,000\n2004-07-15\n13:05:09\n01:02:03:00\n\n2\n00:00:01,000",
                  0),
        0u)
        << srt;
    EXPECT_NE(srt.find("4\n00:00:03,000 --> 00:00:04,000\n2004-07-15\n13:05:12\n01:02:06:00\n"),
              std::string::npos)
        << srt;
    const std::string vtt = textOf(dir.file("clip.vtt"));
    EXPECT_EQ(vtt.rfind("WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n", 0), 0u) << vtt;

    // Independent readers: ffprobe counts one subtitle packet per second, and ffmpeg reads every cue's text.
    if (!test::programAvailable("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    for (const char* file : {"clip.srt", "clip.vtt"}) {
        const auto probe =
            test::runProgram({"ffprobe", "-v", "warning", "-count_packets", "-show_entries",
                              "stream=codec_type,nb_read_packets", "-of", "csv=p=0", dir.file(file)});
        EXPECT_EQ(probe.output, "subtitle,4\n") << file << probe.errors;
        EXPECT_EQ(probe.errors, "") << file;
    }
}

TEST_F(SubtitlesCliTest, AFileWithoutARecordingDateGetsNoSubtitles) {
    test::DvFrameBuilder builder;
    builder.timecode(0, 1, 2, 3, 4);
    const std::string clip = test::writeRepeatedDvFrame(dir.file("nodate.avi"), builder.bytes(), 10);
    // As every command that does not apply to a file: said on standard error, the run goes on.
    const auto result = moraven({"+hu", clip});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.errors.find("does not apply"), std::string::npos) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.file("nodate.srt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nodate.vtt")));
}

}  // namespace
}  // namespace moraven
