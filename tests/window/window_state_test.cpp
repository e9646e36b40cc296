#include "window/window_state.h"

#include <gtest/gtest.h>

#include "window/info_texts.h"

namespace moraven {
namespace {

TEST(WindowStateTest, TheDesignClientSizeFollowsWhatIsShown) {
    struct Case {
        bool listShown;
        bool placeholderShown;
        bool settingsShown;
        bool aboutShown;
        bool loadedOnce;
        ClientSize size;
    };
    const Case cases[] = {
        {false, true, false, false, false, {kClientColumnWidth, kClientDesignHeight}},  // at start
        {true, false, false, false, true, {kClientWithListWidth, kClientLoadedHeight}},
        {false, false, false, false, true, {kClientColumnWidth, kClientLoadedHeight}},  // list cut off
        {true, false, true, false, true, {kClientSettingsWidth, kClientLoadedHeight}},
        {true, false, false, true, true, {kClientAboutWidth, kClientLoadedHeight}},
        {true, true, false, false, true, {kClientColumnWidth, kClientLoadedHeight}},     // emptied list
        {false, true, true, false, false, {kClientSettingsWidth, kClientDesignHeight}},  // a panel first
    };
    for (const Case& c : cases) {
        WindowState state;
        state.listShown = c.listShown;
        state.placeholderShown = c.placeholderShown;
        state.settingsPanelShown = c.settingsShown;
        state.aboutPanelShown = c.aboutShown;
        EXPECT_EQ(DesignClientSize(state, c.loadedOnce), c.size)
            << c.listShown << c.placeholderShown << c.settingsShown << c.aboutShown << c.loadedOnce;
    }
}

TEST(WindowStateTest, ARestoredPlaceIsKeptOnTheScreenItOverlapsMost) {
    // A 1280 x 900 desktop with a panel of 28 pixels at the top, as seen at a scale factor of 1 and of 2,
    // and a second screen at the right.
    const WindowRect single[] = {{0, 28, 1280, 872}};
    const WindowRect scaled[] = {{0, 14, 640, 436}};
    const WindowRect twoScreens[] = {{0, 0, 1280, 900}, {1280, 0, 800, 600}};
    const ClientSize smallest{580, 480};
    struct Case {
        const char* what;
        WindowRect place;
        const WindowRect* screens;
        int count;
        WindowRect kept;
    };
    const Case cases[] = {
        {"inside: unchanged", {100, 100, 600, 500}, single, 1, {100, 100, 600, 500}},
        {"under the top panel: moved down", {100, 0, 600, 500}, single, 1, {100, 28, 600, 500}},
        {"off the right and bottom edges", {1000, 800, 600, 500}, single, 1, {680, 400, 600, 500}},
        {"far off at the left and top", {-5000, -5000, 600, 500}, single, 1, {0, 28, 600, 500}},
        {"larger than the area: as large as it", {50, 50, 2000, 1000}, single, 1, {0, 28, 1280, 872}},
        // Saved at scale 1, restored at scale 2: the place is mostly off the halved screen.
        {"scale 2: the smallest height kept, its top at the area's",
         {400, 300, 600, 500},
         scaled,
         1,
         {40, 14, 600, 480}},
        {"on the second screen", {1500, 100, 600, 500}, twoScreens, 2, {1480, 100, 600, 500}},
        {"mostly on the first screen", {900, 100, 600, 500}, twoScreens, 2, {680, 100, 600, 500}},
        {"the second screen gone: on the primary one",
         {1500, 100, 600, 500},
         twoScreens,
         1,
         {680, 100, 600, 500}},
        {"on no screen: the primary one", {5000, 5000, 600, 500}, twoScreens, 2, {680, 400, 600, 500}},
        {"no screen at all: as saved", {5000, 5000, 600, 500}, nullptr, 0, {5000, 5000, 600, 500}},
        {"smaller than the smallest size: grown", {100, 100, 300, 200}, single, 1, {100, 100, 580, 480}},
        {"sums beyond 32 bits", {2147483000, 2147483000, 600, 500}, single, 1, {680, 400, 600, 500}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampWindowPlace(c.place, c.screens, c.count, smallest), c.kept) << c.what;
    }
}

TEST(WindowStateTest, TheExtraRoomGoesToThePictureAtItsShapeAndTheRestToTheList) {
    struct Case {
        const char* what;
        int extraWidth;
        int extraHeight;
        bool listShown;
        int shapeWidth;
        int shapeHeight;
        ClientGrowth growth;
    };
    const Case cases[] = {
        {"design size", 0, 0, true, 4, 3, {0, 0, 0}},
        {"only wider: all to the list", 300, 0, true, 4, 3, {0, 300, 0}},
        {"higher by 60: the 4:3 picture wants 80 more", 300, 60, true, 4, 3, {80, 220, 60}},
        {"16:9 at 240 high wants 427 - 240", 300, 60, true, 16, 9, {187, 113, 60}},
        {"16:9 with too little width: the column takes all", 100, 60, true, 16, 9, {100, 0, 60}},
        {"only higher: the picture is held by the width", 0, 200, true, 4, 3, {0, 0, 200}},
        {"no list: the column takes all", 300, 60, false, 4, 3, {300, 0, 60}},
        {"no shape known: as 4:3", 300, 60, true, 0, 0, {80, 220, 60}},
        {"narrower than the design: nothing", -40, -10, true, 4, 3, {0, 0, 0}},
        {"DV 720 x 540", 500, 180, true, 720, 540, {240, 260, 180}},
        {"huge shape numbers", 500, 180, true, 2000000000, 1500000000, {240, 260, 180}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShareClientGrowth(c.extraWidth, c.extraHeight, c.listShown, c.shapeWidth, c.shapeHeight,
                                    kPictureAreaWidth, kPictureAreaHeight),
                  c.growth)
            << c.what;
    }
}

// The shared room and the picture's layout together: at every client size, the picture keeps its shape and
// fills its area in one direction, and the column and the list add up to the client's width.
TEST(WindowStateTest, ThePictureKeepsItsShapeAtEverySize) {
    const std::pair<int, int> shapes[] = {{720, 540}, {720, 405}};
    for (const auto& [shapeWidth, shapeHeight] : shapes) {
        for (int width = kClientWithListWidth; width <= 1900; width += 97) {
            for (int height = kClientLoadedHeight; height <= 1000; height += 61) {
                const ClientGrowth growth =
                    ShareClientGrowth(width - kClientWithListWidth, height - kClientLoadedHeight, true,
                                      shapeWidth, shapeHeight, kPictureAreaWidth, kPictureAreaHeight);
                EXPECT_EQ(growth.columnExtra + growth.listExtra, width - kClientWithListWidth);
                const int areaWidth = kPictureAreaWidth + growth.columnExtra;
                const int areaHeight = kPictureAreaHeight + growth.heightExtra;
                const auto layout = VideoAreaLayoutFor(shapeWidth, shapeHeight, 186, areaWidth, areaHeight,
                                                       kPanelColumnWidth + growth.columnExtra);
                ASSERT_TRUE(layout.has_value());
                const PanelRect& video = layout->video;
                EXPECT_TRUE(video.width == areaWidth || video.height == areaHeight) << width << "x" << height;
                EXPECT_LE(video.width, areaWidth);
                EXPECT_LE(video.height, areaHeight);
                // Shape within a pixel of rounding.
                EXPECT_NEAR(static_cast<double>(video.width) * shapeHeight / shapeWidth, video.height, 1.0)
                    << width << "x" << height;
            }
        }
    }
}

}  // namespace
}  // namespace moraven
