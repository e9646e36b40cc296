#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dv_avi_file.h"
#include "support/dv_frame_builder.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"

namespace moraven {
namespace {

test::ProgramResult moraven(std::vector<std::string> args) {
    args.insert(args.begin(), MORAVEN_EXECUTABLE);
    return test::runProgram(args);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// 40 PAL frames from 15 July 2004 13:05:09 with timecode 01:02:03:04 on, then 30 from 12 March 2006
// 15:46:37 with timecode 05:06:07:08 on.
std::string twoRecordings(const test::TempDir& dir, const std::string& name) {
    test::DvFrameBuilder first;
    first.recDate(0, 2004, 7, 15, 13, 5, 9);
    test::DvFrameBuilder second;
    second.recDate(0, 2006, 3, 12, 15, 46, 37);
    std::vector<std::uint8_t> frame;
    const std::string path = dir.file(name);
    test::writeDvAvi(path, 70, [&](std::size_t i) -> const std::vector<std::uint8_t>& {
        const int n = static_cast<int>(i < 40 ? 4 + i : 8 + i - 40);
        frame = (i < 40 ? first.timecode(0, 1, 2, 3 + n / 25, n % 25)
                        : second.timecode(0, 5, 6, 7 + n / 25, n % 25))
                    .bytes();
        return frame;
    });
    return path;
}

TEST(FramesCommandTest, TheTerminalGetsOneLinePerRunAndTheMachineFormsEveryFrame) {
    test::TempDir dir;
    const std::string path = twoRecordings(dir, "clip.avi");

    const auto runs = moraven({"--frames", path});
    EXPECT_EQ(runs.exitCode, 0) << runs.errors;
    EXPECT_EQ(runs.output,
              "// ***   " + path +
                  "   ***\n"
                  "frames 0-39 (40), scene 1: 2004-07-15 13:05:09, timecode "
                  "01:02:03:04 to 01:02:04:18\n"
                  "frames 40-69 (30), scene 2: 2006-03-12 15:46:37, timecode "
                  "05:06:07:08 to 05:06:08:12\n");

    const auto csv = moraven({"--frames", "--csv", path});
    EXPECT_EQ(csv.exitCode, 0) << csv.errors;
    EXPECT_EQ(count(csv.output, "\n"), 71u);
    EXPECT_NE(csv.output.find("\n" + path + ",40,1.600,05:06:07:08,2006-03-12 15:46:37,0,,,jumps,2,0,0\n"),
              std::string::npos)
        << csv.output.substr(0, 400);

    const auto json = moraven({"--frames", "--json", path});
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_EQ(count(json.output, "{\"frame\": "), 70u);
    EXPECT_NE(json.output.find(
                  "{\"frame\": 0, \"time\": 0.000, \"timecode\": \"01:02:03:04\", \"recorded\": "
                  "\"2004-07-15 13:05:09\", \"wide\": false, \"soundRate\": null, \"soundBits\": null, "
                  "\"timecodeStep\": \"first\", \"sceneStarted\": 1"),
              std::string::npos)
        << json.output.substr(0, 400);
    // An independent JSON reader takes it whole.
    const std::string saved =
        dir.write("frames.json", std::vector<std::uint8_t>(json.output.begin(), json.output.end()));
    const auto parsed = test::runProgram(
        {"python3", "-c", "import json,sys; d=json.load(open(sys.argv[1])); print(len(d[0]['frames']))",
         saved});
    EXPECT_EQ(parsed.output, "70\n") << parsed.errors;
}

TEST(FramesCommandTest, AFileThatCannotBeReadIsToldAndTheOthersStillPrinted) {
    test::TempDir dir;
    const std::string good = twoRecordings(dir, "good.avi");
    const auto result = moraven({"--frames", dir.file("missing.avi"), good});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("missing.avi"), std::string::npos) << result.errors;
    EXPECT_NE(result.output.find("frames 40-69 (30)"), std::string::npos) << result.output;
    EXPECT_EQ(moraven({"--frames"}).exitCode, 2);
    EXPECT_EQ(moraven({"--frames", "--csv"}).exitCode, 2);
}

}  // namespace
}  // namespace moraven
