#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "formats/avi_demuxer.h"
#include "formats/avi_writer.h"
#include "formats/dvcodes.h"
#include "formats/wave_format.h"
#include "support/dv_avi_file.h"
#include "support/dv_frame_builder.h"
#include "support/external_tools.h"
#include "support/file_size_limit.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace moraven {
namespace {

test::ProgramResult moraven(std::vector<std::string> args) {
    args.insert(args.begin(), MORAVEN_EXECUTABLE);
    return test::runProgram(args);
}

TEST(CommandLineCliTest, WithoutTheLetterHAndWithoutADisplayTheWindowCannotStart) {
    test::ScopedEnvironment environment;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.unset(name);
    test::TempDir dir;
    const std::string clip = dir.write("clip.avi", {'R', 'I', 'F', 'F'});
    // "/home..." style parameters that name an existing folder are paths, not the letters h, o, m, e.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"+dc", clip},
                                                 {"/d", "/c", clip},
                                                 {clip},
                                                 {dir.path().string(), clip},
                                                 {}}) {
        const auto result = moraven(args);
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args.front());
        EXPECT_EQ(result.output, "");
        EXPECT_NE(result.errors.find("no display is available"), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("+hd FILE"), std::string::npos) << result.errors;
    }
    EXPECT_EQ(test::readWholeFile(clip).size(), 4u);
}

TEST(CommandLineCliTest, TheWindowRunsTheLettersOnItsFilesAndClosesAfterC) {
    if (!test::programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir config;
    test::TempDir data;
    test::ScopedEnvironment environment;
    environment.set("MORAVEN_CONFIG_HOME", config.path().string());
    environment.set("XDG_DATA_HOME", data.path().string());
    environment.set("QT_QPA_PLATFORM", "offscreen");
    test::TempDir dir;
    test::DvClipOptions options;
    options.creationTime = "2004-07-15T13:05:09Z";
    const std::string clip = test::makeDvAviWithFfmpeg(dir.path().string(), "clip.avi", options);

    // m: no question (nobody is there to answer one); c: the window closes when the commands are done.
    const auto result = moraven({"+dmc", clip});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip_2004.07.15_01.05.09_pm.avi")));
    EXPECT_FALSE(std::filesystem::exists(clip));
    // The settings were saved when the window closed.
    EXPECT_TRUE(std::filesystem::exists(config.file("registry.reg")));
}

TEST(CommandLineCliTest, HiddenModeRenamesAfterTheDatecodeWithoutAnyDisplay) {
    if (!test::programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir config;
    test::ScopedEnvironment environment;
    environment.set("MORAVEN_CONFIG_HOME", config.path().string());  // no registry file: the defaults
    test::TempDir data;
    environment.set("XDG_DATA_HOME", data.path().string());  // the Send To entry of a first run
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    test::TempDir dir;
    test::DvClipOptions options;
    options.creationTime = "2004-07-15T13:05:09Z";
    const std::string clip = test::makeDvAviWithFfmpeg(dir.path().string(), "clip.avi", options);
    dir.write("clip.scn", {1, 2, 3});
    const std::string notes = dir.write("notes.txt", {'n'});

    const auto result = moraven({"+hd", clip, notes, dir.file("missing.avi")});
    // The missing file is told and fails the run; the others are done all the same.
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              "moraven: Cannot use the file " + dir.file("missing.avi") + ": the file does not exist\n");
    // "Format pour Ajouter Datecode" at its default, yyyy.mm.dd_hh.nn.ss_am/pm.
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip_2004.07.15_01.05.09_pm.avi")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip_2004.07.15_01.05.09_pm.scn")));
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_TRUE(std::filesystem::exists(notes));

    // Run again on the renamed file with the letter given twice: two more datecodes.
    const auto twice = moraven({"/hd", dir.file("clip_2004.07.15_01.05.09_pm.avi"), "+d"});
    EXPECT_EQ(twice.exitCode, 0) << twice.errors;
    EXPECT_TRUE(std::filesystem::exists(
        dir.file("clip_2004.07.15_01.05.09_pm_2004.07.15_01.05.09_pm_2004.07.15_01.05.09_pm.avi")));
    // The shortened name is free again: "Shorten the name" brings the file back to its first name.
    const auto shortened = moraven(
        {"+hq", dir.file("clip_2004.07.15_01.05.09_pm_2004.07.15_01.05.09_pm_2004.07.15_01.05.09_pm.avi")});
    EXPECT_EQ(shortened.exitCode, 0) << shortened.errors;
    EXPECT_TRUE(std::filesystem::exists(clip));
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip.scn")));
}

TEST(CommandLineCliTest, LetterEMovesWritableFilesToTheTrashAndReportsThoseItCannotMove) {
    test::TempDir config;
    test::TempDir data;
    test::ScopedEnvironment environment;
    environment.set("MORAVEN_CONFIG_HOME", config.path().string());
    environment.set("XDG_DATA_HOME", data.path().string());
    test::TempDir dir;
    const std::string clip = dir.write("clip.avi", {'R', 'I', 'F', 'F'});
    const std::string kept = dir.write("kept.avi", {'R', 'I', 'F', 'F'});
    std::filesystem::permissions(kept, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    const auto result = moraven({"+he", clip, kept});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_TRUE(std::filesystem::exists(data.file("Trash/files/clip.avi")));
    EXPECT_TRUE(std::filesystem::exists(kept));  // a read-only file is not offered for deletion

    // No trash can be made under a regular file: the file stays, the failure is told, the status is 1.
    const std::string again = dir.write("again.avi", {'R', 'I', 'F', 'F'});
    environment.set("XDG_DATA_HOME", data.write("not-a-folder", {'x'}) + "/share");
    const auto refused = moraven({"+he", again});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("Impossible to delete " + again), std::string::npos) << refused.errors;
    EXPECT_TRUE(std::filesystem::exists(again));
}

// Hidden mode starts and ends as the window does: the Send To entry follows "Sendto", the settings are saved
// when "Sauver préférences en quittant" is set (a first run writes the defaults), and the list becomes the
// default playlist when "Sauver Liste en quittant" is set.
TEST(CommandLineCliTest, HiddenModeStartsAndEndsAsTheWindowDoes) {
    test::TempDir config;
    test::TempDir data;
    test::TempDir playlists;
    test::ScopedEnvironment environment;
    environment.set("MORAVEN_CONFIG_HOME", config.path().string());
    environment.set("XDG_DATA_HOME", data.path().string());
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    test::TempDir dir;
    const std::string clip = dir.write("clip.avi", {'R', 'I', 'F', 'F'});
    const std::string entry = data.file("applications/Moraven.desktop");
    const std::string registry = config.file("registry.reg");
    const auto readText = [](const std::string& path) {
        const auto bytes = test::readWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    };

    // A first run: the defaults are saved, with "Sendto" on and its entry made.
    const auto first = moraven({"+h", clip});
    EXPECT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    ASSERT_TRUE(std::filesystem::exists(registry));
    const std::string saved = readText(registry);
    EXPECT_NE(saved.find("\"Sendto\"=dword:00000001"), std::string::npos) << saved;
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(playlists.file("PlayList.txt")));

    // "Sendto" off, the list saved at the end into our playlist folder, the settings not saved.
    std::string changed =
        std::regex_replace(saved, std::regex("\"Sendto\"=dword:0000000."), "\"Sendto\"=dword:00000000");
    changed = std::regex_replace(changed, std::regex("\"Sauver Liste en quittant\"=dword:0000000."),
                                 "\"Sauver Liste en quittant\"=dword:00000001");
    changed = std::regex_replace(changed, std::regex("(\"Sauver pr[^\"\n]* en quittant\")=dword:0000000."),
                                 "$1=dword:00000000");
    changed = std::regex_replace(changed, std::regex("\"Dossier des PlayList\"=\"[^\n]*"),
                                 "\"Dossier des PlayList\"=\"" + playlists.path().string() + "/\"");
    ASSERT_NE(changed, saved);
    {
        std::ofstream out(registry, std::ios::binary | std::ios::trunc);
        out << changed;
    }
    const auto second = moraven({"+h", clip});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(second.errors, "");
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(readText(registry), changed) << "the settings are not saved when the setting says so";
    const std::string playlist = readText(playlists.file("PlayList.txt"));
    EXPECT_NE(playlist.find("     " + clip + "\r\n"), std::string::npos) << playlist;
}

// Hidden mode over a folder of its own, with the default settings, no display and a trash of its own.
class HiddenModeCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_environment.set("MORAVEN_CONFIG_HOME", m_config.path().string());
        m_environment.set("XDG_DATA_HOME", data.path().string());
        m_environment.unset("DISPLAY");
        m_environment.unset("WAYLAND_DISPLAY");
    }

    // A DV type 2 file of 20 frames recorded on 15 July 2004 at 13:05:09, PAL unless told otherwise.
    std::string dvClip(const std::string& name, DvSystem system = DvSystem::Pal625) {
        test::DvFrameBuilder frame(system);
        frame.recDate(0, 2004, 7, 15, 13, 5, 9).timecode(0, 1, 2, 3, 4);
        const std::string path = dir.file(name);
        test::DvAviOptions options;
        options.system = system;
        test::writeDvAvi(
            path, 20, [&](std::size_t) -> const std::vector<std::uint8_t>& { return frame.bytes(); },
            options);
        return path;
    }

    // Stores these settings (REGEDIT4 value lines) in the registry file; the others keep their defaults.
    void storeSettings(const std::string& values) {
        std::ofstream(m_config.file("registry.reg"))
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velloran\\Moraven]\n" << values;
    }

    // The names in the folder.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
    test::TempDir data;

private:
    test::TempDir m_config;
    test::ScopedEnvironment m_environment;
};

TEST_F(HiddenModeCliTest, AMissingPathIsToldAndNeverReadAsLetters) {
    const std::string clip = dir.write("clip.avi", {'R', 'I', 'F', 'F'});
    const std::string archive = dir.file("archive");  // holds "e": once read as "send to the trash"
    const auto result = moraven({"+h", clip, archive});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "moraven: Cannot use the file " + archive + ": the file does not exist\n");
    EXPECT_TRUE(std::filesystem::exists(clip));
    EXPECT_FALSE(std::filesystem::exists(data.file("Trash/files/clip.avi")));
}

TEST_F(HiddenModeCliTest, ACapitalExtensionRenamesTheFileAskedForAndNoOther) {
    const std::string clip = dvClip("CLIP.AVI");
    const std::string other = dir.write("CLIP.avi", {'R', 'I', 'F', 'F'});
    const auto result = moraven({"+hd", clip});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("CLIP_2004.07.15_01.05.09_pm.avi")));
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_EQ(test::readWholeFile(other).size(), 4u);
}

TEST_F(HiddenModeCliTest, AFileWithoutARecordingDateKeepsItsNameAndDates) {
    const std::string other = dir.write("other.avi", {'R', 'I', 'F', 'F'});
    const std::string broken = dir.write("broken.avi", {'n', 'o', 'p', 'e'});
    const auto before = std::filesystem::last_write_time(other) - std::chrono::hours(24 * 1000);
    std::filesystem::last_write_time(other, before);
    const auto result = moraven({"+hdrb", other, broken});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // Nothing done is said, and is no failure.
    EXPECT_EQ(result.errors, "moraven: \"Add the datecode\" applies to none of the 2 files given\n"
                             "moraven: \"Modify the filedate\" applies to none of the 2 files given\n"
                             "moraven: \"Rename\" applies to none of the 2 files given\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_EQ(std::filesystem::last_write_time(other), before);
}

TEST_F(HiddenModeCliTest, ARenameThatFailsIsToldWithItsReason) {
    // With the datecode the name passes 255 bytes. Written under a short name first: the writer's
    // temporary name is longer than the file's.
    const std::string clip = dir.file(std::string(240, 'c') + ".avi");
    std::filesystem::rename(dvClip("short.avi"), clip);
    const auto result = moraven({"+hd", clip});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors.rfind("moraven: Cannot rename " + clip + " to ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find("File name too long"), std::string::npos) << result.errors;
    EXPECT_TRUE(std::filesystem::exists(clip));
}

TEST_F(HiddenModeCliTest, ConversionsWriteTheirOutputsBesideTheSourceAndKeepItsPacks) {
    const std::string clip = dvClip("clip.avi");
    const auto before = test::readWholeFile(clip);
    const auto type1 = moraven({"+h1w", clip});
    EXPECT_EQ(type1.exitCode, 0) << type1.errors;
    EXPECT_EQ(type1.errors, "");
    EXPECT_EQ(test::readWholeFile(clip), before) << "the source is never changed";
    AviDemuxer converted(dir.file("clip_type1.avi"));
    ASSERT_NE(converted.firstStream(AviStreamKind::Interleaved), nullptr);
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(converted.readSample(0, 19, frame));
    EXPECT_EQ(DvFindRecDate(frame).date, (TDvRecDate{2004, 7, 15, 13, 5, 9}));
    // "w" runs on every file of the list, the type 1 output that "1" added included.
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip.wav")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip_type1.wav")));

    // Again: the outputs exist, hidden mode asks nothing and replaces them, leaving nothing else behind.
    const auto again = moraven({"+h12", clip, dir.file("clip_type1.avi")});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(std::filesystem::exists(dir.file("clip_type1_type2.avi")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);
}

// Ctrl+C while a file is being written: the conversion ends as Esc ends it, the output is a whole AVI file
// under its own name whose picture and sound end together, nothing is left behind, no further file is started,
// and the status is the shell's 130.
TEST_F(HiddenModeCliTest, AnInterruptionClosesTheFileBeingWrittenWhole) {
    if (!test::programAvailable("ffmpeg") || !test::programAvailable("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    test::DvClipOptions options;
    options.frames = 250;
    const std::string first = test::makeDvAviWithFfmpeg(dir.path().string(), "first.avi", options);
    const std::string second = dir.file("second.avi");
    std::filesystem::copy_file(first, second);
    const auto result = test::runProgram({MORAVEN_EXECUTABLE, "+hi", first, second}, [this](pid_t pid) {
        // Once the first output holds a few frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path(), error)) {
                if (entry.path().filename().string().find("first_in") != std::string::npos &&
                    entry.file_size(error) > 1'000'000) {
                    ::kill(pid, SIGINT);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(result.exitCode, 130) << result.errors;
    EXPECT_NE(result.errors.find("interrupted"), std::string::npos) << result.errors;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first.avi", "first_in.avi", "second.avi"}));
    const auto probe = test::runProgram({"ffprobe", "-v", "warning", "-show_entries", "stream=nb_frames", "-of",
                                         "csv=p=0", dir.file("first_in.avi")});
    EXPECT_EQ(probe.errors, "");
    int frames = 0;
    int samples = 0;
    ASSERT_EQ(std::sscanf(probe.output.c_str(), "%d %d", &frames, &samples), 2) << probe.output;
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, options.frames);
    EXPECT_NEAR(samples, frames * 1920, 1920) << frames << " frames";
}

// The conversions that decode and encode pictures write their file beside each input they apply to, of the
// system and shape ffprobe then reads; the others leave a file alone and say that they do not apply to it, and a
// file that cannot be read is told.
TEST_F(HiddenModeCliTest, TheReencodingLettersWriteTheirConvertedFiles) {
    if (!test::programAvailable("ffmpeg") || !test::programAvailable("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const std::string pal = dvClip("pal.avi");
    const std::string ntsc = dvClip("ntsc.avi", DvSystem::Ntsc525);
    const std::string mjpeg = dir.file("other.avi");
    ASSERT_EQ(test::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t",
                                "0.4", "-c:v", "mjpeg", mjpeg})
                  .exitCode,
              0);
    const std::string broken = dir.write("broken.avi", {'R', 'I', 'F', 'F'});
    struct Case {
        const char* letters;
        std::string file;
        const char* written;  // empty: the command does not apply to the file
        const char* probed;   // the written file's video as ffprobe reads it
    };
    for (const Case& c : {Case{"+hn", pal, "pal_ntsc.avi", "dvvideo,720,480"},
                          Case{"+hp", ntsc, "ntsc_pal.avi", "dvvideo,720,576"},
                          Case{"+hi", pal, "pal_in.avi", "dvvideo,720,576"},
                          Case{"+hi", ntsc, "ntsc_in.avi", "dvvideo,720,480"},
                          Case{"+hg", mjpeg, "other_dvtype2.avi", "dvvideo,720,576"},
                          Case{"+hn", ntsc, "", ""}, Case{"+hp", pal, "", ""}, Case{"+hg", pal, "", ""}}) {
        SCOPED_TRACE(std::string(c.letters) + " " + c.file);
        const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        const auto result = moraven({c.letters, c.file});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.output, "");
        const auto after = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        if (*c.written == 0) {
            EXPECT_NE(result.errors.find("\" does not apply to " + c.file + "\n"), std::string::npos)
                << result.errors;
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(after, before + 1);
        const auto probe = test::runProgram({"ffprobe", "-v", "warning", "-select_streams", "v:0", "-show_entries",
                                             "stream=codec_name,width,height", "-of", "csv=p=0", dir.file(c.written)});
        EXPECT_EQ(probe.errors, "");
        EXPECT_EQ(probe.output, std::string(c.probed) + "\n");
    }
    const auto result = moraven({"+hg", broken});
    EXPECT_EQ(result.exitCode, 1);
    const std::string told = "moraven: Cannot convert " + broken + ": ";
    EXPECT_EQ(result.errors.rfind(told, 0), 0u) << "[" << result.errors << "]";
    EXPECT_FALSE(std::filesystem::exists(dir.file("broken_dvtype2.avi")));
}

// A type 1 recording converted to PAL reads as PAL (its DV information block names the frames written): it
// converts back to NTSC whole, and converting it to PAL again does not apply.
TEST_F(HiddenModeCliTest, AType1RecordingConvertsToPalAndBackWhole) {
    if (!test::programAvailable("ffmpeg") || !test::programAvailable("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    test::DvClipOptions options;
    options.ntsc = true;
    options.frames = 30;
    const std::string clip = test::makeDvAviWithFfmpeg(dir.path().string(), "ntsc.avi", options);
    ASSERT_EQ(moraven({"+h1", clip}).exitCode, 0);
    const auto toPal = moraven({"+hp", dir.file("ntsc_type1.avi")});
    ASSERT_EQ(toPal.exitCode, 0) << toPal.errors;
    const std::string pal = dir.file("ntsc_type1_pal.avi");
    const auto info = moraven({"--info", pal});
    EXPECT_NE(info.output.find("Image          : 720 x 576 (Pal 4x3)\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Fps            : 25\n"), std::string::npos) << info.output;
    const auto again = moraven({"+hp", pal});
    EXPECT_NE(again.errors.find("\" does not apply to " + pal + "\n"), std::string::npos) << again.errors;
    const auto back = moraven({"+hn", pal});
    ASSERT_EQ(back.exitCode, 0) << back.errors;
    EXPECT_EQ(back.errors, "");
    const auto frames = test::runProgram({"ffprobe", "-v", "warning", "-count_frames", "-select_streams",
                                          "v:0", "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                          "csv=p=0", dir.file("ntsc_type1_pal_ntsc.avi")});
    EXPECT_EQ(frames.errors, "");
    EXPECT_EQ(frames.output, "720,480,30\n");
}

// Tape captures hold damaged frames: a frame of the other system and a zeroed one neither stop a conversion
// nor fail the run; each conversion names them in one warning. A capture cut short still converts.
TEST_F(HiddenModeCliTest, DamagedAndCutShortRecordingsConvertWithOneWarning) {
    if (!test::programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    test::DvFrameBuilder good(DvSystem::Pal625);
    good.recDate(0, 2004, 7, 15, 13, 5, 9).timecode(0, 1, 2, 3, 4);
    test::DvFrameBuilder other(DvSystem::Ntsc525);
    other.recDate(0, 2004, 7, 15, 13, 5, 9);
    const std::vector<std::uint8_t> zeroed(kDvPalFrameBytes, 0);
    const std::string damaged = dir.file("damaged.avi");
    test::writeDvAvi(damaged, 20, [&](std::size_t i) -> const std::vector<std::uint8_t>& {
        return i == 5 ? other.bytes() : (i == 9 ? zeroed : good.bytes());
    });
    const std::string cut = dvClip("cut.avi");
    {
        const AviDemuxer demuxer(cut);
        const AviSample last = demuxer.streams().front().samples.back();
        std::filesystem::resize_file(cut, last.offset + last.size / 2);
    }
    struct Case {
        const char* letters;
        std::string file;
        const char* written;
        std::string warning;  // on standard error after "moraven: " and the output's path
    };
    const std::string twoReplaced = "2 frames could not be decoded and were replaced";
    const std::string truncated = "the file is truncated: 19 of 20 frames could be read";
    for (const Case& c : {Case{"+hn", damaged, "damaged_ntsc.avi", twoReplaced},
                          Case{"+hi", damaged, "damaged_in.avi", twoReplaced},
                          Case{"+h1", damaged, "damaged_type1.avi", twoReplaced},
                          Case{"+hn", cut, "cut_ntsc.avi", truncated},
                          Case{"+hi", cut, "cut_in.avi", truncated}}) {
        SCOPED_TRACE(std::string(c.letters) + " " + c.file);
        const auto result = moraven({c.letters, c.file});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.errors, "moraven: " + dir.file(c.written) + ": " + c.warning + "\n");
        const AviDemuxer written(dir.file(c.written));
        ASSERT_FALSE(written.streams().empty());
        EXPECT_GE(written.streams().front().sampleCount(), 19u);
    }
}

// Told before anything runs: no file is written beside the folder to find out at the end.
TEST_F(HiddenModeCliTest, AnOutputNameTakenByAFolderIsToldBeforeTheConversionAndFailsTheRun) {
    const std::string clip = dvClip("clip.avi");
    std::filesystem::create_directory(dir.file("clip_type1.avi"));  // a folder where the output goes
    const auto result = moraven({"+h1", clip});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors,
              "moraven: Cannot convert " + clip + ": " + dir.file("clip_type1.avi") + " is a folder\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("clip_type1.avi")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"clip.avi", "clip_type1.avi"}));
}

TEST_F(HiddenModeCliTest, AMissingConversionFolderLeavesTheOutputsBesideTheirSource) {
    const std::string clip = dvClip("clip.avi");
    const std::string gone = dir.file("gone");
    storeSettings("\"Sauver dans le m\xC3\xAAme dossier\"=dword:00000000\n"
                  "\"Dossier pour Sauver\"=\"" + gone + "/\"\n");
    const auto result = moraven({"+h1w", clip});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_FALSE(std::filesystem::exists(gone));
    // "w" took the type 1 copy, which the list had added, as well.
    const std::vector<std::string> written{"clip.avi", "clip.wav", "clip_type1.avi", "clip_type1.wav"};
    EXPECT_EQ(entries(), written);
    if (!test::programAvailable("ffprobe")) GTEST_SKIP() << "ffprobe is needed to read the outputs";
    // Read by another program: the type 1 copy beside its source holds every frame, the WAV file its sound.
    struct Probe {
        const char* name;
        const char* fields;
        const char* read;
    };
    for (const Probe& p : {Probe{"clip_type1.avi", "stream=codec_name,nb_read_packets", "dvvideo,20\n"},
                           Probe{"clip.wav", "stream=codec_name,sample_rate", "pcm_s16le,48000\n"}}) {
        const auto probe =
            test::runProgram({"ffprobe", "-v", "warning", "-count_packets", "-select_streams", "0",
                              "-show_entries", p.fields, "-of", "csv=p=0", dir.file(p.name)});
        EXPECT_EQ(probe.errors, "") << p.name;
        EXPECT_EQ(probe.output, p.read) << p.name;
    }
}

// A write that fails (here a file size limit, as a full disk does) is told with the output's name, never
// with the hidden file the writer was filling, and nothing is left behind.
TEST_F(HiddenModeCliTest, AWriteThatFailsIsToldWithTheOutputsName) {
    const std::string clip = dvClip("clip.avi");
    test::ProgramResult result;
    {
        const test::FileSizeLimit limit(256 * 1024);  // the settings fit; 20 DV frames do not
        ASSERT_TRUE(limit.ok());
        result = moraven({"+h1", clip});
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors.rfind("moraven: Cannot convert " + clip + ": ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(dir.file("clip_type1.avi") + ": writing failed"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find(".part"), std::string::npos) << result.errors;
    EXPECT_EQ(entries(), std::vector<std::string>{"clip.avi"});
}

// A sound of 0 samples a second makes no WAV file: refused, and the run fails.
TEST_F(HiddenModeCliTest, TheSoundOfAFileWithoutASamplingRateIsRefused) {
    const std::string clip = dir.file("norate.avi");
    {
        test::DvFrameBuilder frame;
        WaveFormat noRate = WaveFormat::pcm(2, 48000, 16);
        noRate.samplesPerSecond = 0;
        AviWriter writer(clip);
        const auto dvInfo = test::defaultDvInfoBlock(DvSystem::Pal625);
        writer.addVideoStream(AviVideoFormat::dv(DvSystem::Pal625, dvInfo));
        writer.addAudioStream(noRate);
        for (int i = 0; i < 5; ++i) {
            writer.writeSample(0, frame.bytes());
            writer.writeSample(1, std::vector<std::uint8_t>(7680, 0));
        }
        writer.close();
    }
    const auto result = moraven({"+hw", clip});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "moraven: Cannot convert " + clip + ": the sound of " + clip +
                                 " has a sampling rate of 0 Hz: no WAV file can be made of it\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"norate.avi"});
}

// Whether `name` is a writer's hidden temporary file for the file `output` (or for the hidden file beside it
// that is to replace it).
bool isPartFileOf(const std::string& name, const std::string& output) {
    return name.front() == '.' && name.find(output + ".") != std::string::npos && name.size() > 5 &&
           name.substr(name.size() - 5) == ".part";
}

// Runs moraven with `args` and calls `signal` on it once a hidden file beside `output` (the writer's
// temporary file) holds more than a megabyte; gives up after a minute.
test::ProgramResult moravenSignalledWhileWriting(const std::vector<std::string>& args,
                                                 const std::string& output, int signal) {
    std::vector<std::string> command = args;
    command.insert(command.begin(), MORAVEN_EXECUTABLE);
    const std::filesystem::path target(output);
    const std::string name = target.filename().string();
    return test::runProgram(command, [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
                if (isPartFileOf(entry.path().filename().string(), name) &&
                    entry.file_size(error) > 1'000'000) {
                    ::kill(pid, signal);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

// Ctrl+C while a complete output is being replaced: the old output is kept byte for byte, the partial new
// file goes, standard error says so, and the status is 130.
TEST_F(HiddenModeCliTest, AnInterruptedReplacementKeepsTheCompleteOutput) {
    if (!test::programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    test::DvClipOptions options;
    options.frames = 250;
    const std::string clip = test::makeDvAviWithFfmpeg(dir.path().string(), "clip.avi", options);
    const std::string output = dir.file("clip_in.avi");
    const auto whole = moraven({"+hi", clip});
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;
    const auto complete = test::readWholeFile(output);

    const auto result = moravenSignalledWhileWriting({"+hi", clip}, output, SIGINT);
    EXPECT_EQ(result.exitCode, 130) << result.errors;
    EXPECT_NE(result.errors.find("moraven: " + output +
                                 ": the conversion was interrupted; the existing file stays as it was"),
              std::string::npos)
        << result.errors;
    EXPECT_TRUE(test::readWholeFile(output) == complete) << "the complete output is kept";
    EXPECT_EQ(entries(), (std::vector<std::string>{"clip.avi", "clip_in.avi"}));
}

// A conversion killed with SIGKILL (no clean-up runs) leaves its hidden part file, as large as the output
// was; the next conversion into the folder removes it. The same with an old output being replaced, which
// stays.
TEST_F(HiddenModeCliTest, ThePartFileOfAKilledConversionGoesWithTheNextConversion) {
    if (!test::programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    test::DvClipOptions options;
    options.frames = 250;
    const std::string clip = test::makeDvAviWithFfmpeg(dir.path().string(), "clip.avi", options);
    const std::string output = dir.file("clip_in.avi");
    for (const bool oldOutput : {false, true}) {
        SCOPED_TRACE(oldOutput ? "replacing" : "new");
        if (oldOutput) dir.write("clip_in.avi", {'o', 'l', 'd'});
        const auto killed = moravenSignalledWhileWriting({"+hi", clip}, output, SIGKILL);
        ASSERT_EQ(killed.exitCode, -1) << "killed: " << killed.errors;
        std::vector<std::string> names = entries();
        const auto hidden = std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return isPartFileOf(name, "clip_in.avi");
        });
        EXPECT_EQ(hidden, 1) << "the killed run's part file";
        const auto next = moraven({"+hw", clip});
        EXPECT_EQ(next.exitCode, 0) << next.errors;
        const std::vector<std::string> expected =
            oldOutput ? std::vector<std::string>{"clip.avi", "clip.wav", "clip_in.avi"}
                      : std::vector<std::string>{"clip.avi", "clip.wav"};
        EXPECT_EQ(entries(), expected);
        if (oldOutput) {
            EXPECT_EQ(test::readWholeFile(output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        }
        std::filesystem::remove(dir.file("clip.wav"));
    }
}

// The new output reaches the disk (fsync) before it takes the old output's name, and the folder after, so
// that a crash leaves the old file or the whole new one: read from the system calls, with strace.
TEST_F(HiddenModeCliTest, TheNewOutputIsOnTheDiskBeforeItReplacesTheOldOne) {
    if (test::runProgram({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is needed";
    const std::string clip = dvClip("clip.avi");
    const std::string output = dir.write("clip_type1.avi", {'o', 'l', 'd'});
    const test::TempDir traces;
    const std::string trace = traces.file("calls");
    // LeakSanitizer cannot work under ptrace: a sanitizer build runs the traced program without it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
    const auto result = test::runProgram({"env", asanOptions, "strace", "-f", "-y", "-qq", "-e", "signal=none",
                                          "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace,
                                          MORAVEN_EXECUTABLE, "+h1", clip});
    if (result.exitCode != 0 && result.errors.find("strace:") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << result.errors;
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(entries(), (std::vector<std::string>{"clip.avi", "clip_type1.avi"}));
    const auto bytes = test::readWholeFile(trace);
    std::vector<std::string> calls;
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte != '\n') {
            line += static_cast<char>(byte);
            continue;
        }
        calls.push_back(line);
        line.clear();
    }
    // The last rename onto the output, from the hidden file the conversion wrote.
    const std::regex replacement("rename(at2?)?\\(.*\"(" + dir.path().string() +
                                 "/\\.clip_type1\\.avi\\.[0-9]+\\.[0-9a-f]{6}\\.moraven-new)\".*\"" + output +
                                 "\".*= 0$");
    std::size_t renamed = calls.size();
    std::string newFile;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        std::smatch match;
        if (std::regex_search(calls[i], match, replacement)) {
            renamed = i;
            newFile = match[2];
        }
    }
    ASSERT_LT(renamed, calls.size()) << "no rename onto the output in:\n"
                                     << std::string(bytes.begin(), bytes.end());
    const auto flushed = [&](const std::string& path, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (calls[i].find("fsync(") != std::string::npos &&
                calls[i].find("<" + path + ">)") != std::string::npos &&
                calls[i].find("= 0") != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(flushed(newFile, 0, renamed)) << "the new file before its rename";
    EXPECT_TRUE(flushed(dir.path().string(), renamed + 1, calls.size())) << "the folder after it";
}

}  // namespace
}  // namespace moraven
