#include "ui/preview_player.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "formats/scene_file.h"
#include "pipeline/media_framework_module.h"
#include "pipeline/preview/tviewdm.h"
#include "settings/preferences.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "ui/action_icons.h"
#include "ui/info_panel.h"
#include "ui/video_surface.h"

namespace moraven {
namespace {

using namespace std::chrono_literals;

// Whether this process has `path` open.
bool holdsOpen(const std::string& path) {
    const std::filesystem::path wanted = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == wanted) return true;
    }
    return false;
}

// The panel and its player as the main window makes them, on clips made by ffmpeg (a moving picture, a
// recording date and a timecode in every frame).
class PreviewPlayerTest : public ::testing::Test {
protected:
    PreviewPlayerTest() : actions(windowActions()) {
        muteAction.setObjectName(QStringLiteral("avMute"));
        playAction.setObjectName(QStringLiteral("avPlayStop"));
        settings.formatPourAfficherDatecode = "dd/mm/yyyy hh:nn:ss";
        panel = std::make_unique<TBaseFrame>(settings);
        panel->show();
        makePlayer(nullptr);
    }
    // The player on `framework` (null: the codec module).
    void makePlayer(const MediaFramework* framework) {
        player.reset();
        PreviewPlayer::Hooks hooks;
        hooks.actionsChanged = [this] { ++actionChanges; };
        hooks.setVolumeGauge = [this](int percent) { gauge = percent; };
        hooks.setVolumePanelShown = [this](bool shown) { volumePanelShown = shown; };
        hooks.windowActions = [this] { return QList<QAction*>{&muteAction, &playAction}; };
        player = std::make_unique<PreviewPlayer>(*panel, settings, englishDateFormatLocale(), actions, hooks,
                                                 framework);
    }
    // Runs the event loop until the play action's caption is `wanted`, within a generous bound.
    bool waitForCaption(const char* wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (caption("avPlayStop") != wanted && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        return caption("avPlayStop") == wanted;
    }
    // Runs the event loop until the player's loads and releases are done, within a generous bound.
    bool waitUntilIdle() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (player->busy() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(2ms);
        }
        return !player->busy();
    }
    ~PreviewPlayerTest() override {
        player.reset();
        panel.reset();
    }

    std::string clip(const std::string& name, test::DvClipOptions options) {
        return test::makeDvAviWithFfmpeg(dir.path().string(), name, options);
    }
    // A clip made by ffmpeg, loaded and shown.
    void loadClip(const std::string& name, const test::DvClipOptions& options) {
        load(clip(name, options));
        settle();
    }
    void load(const std::string& path) {
        record = std::make_unique<TAfficherFichier>(path);
        panel->ShowFile(*record);
        player->load(*record);
        ASSERT_TRUE(waitUntilIdle());
    }
    // Runs the action, waits until the frame is shown, and lets both timers do their work.
    void act(const char* name) {
        ASSERT_TRUE(player->runAction(name)) << name;
        settle();
    }
    void settle() {
        ASSERT_TRUE(waitUntilIdle());
        if (player->preview().State() == GraphState::Paused) player->preview().WaitUntilPaused(2s);
        QApplication::processEvents();
        player->updateNow();
    }
    std::string text(const char* label) const { return panel->findChild<QLabel*>(label)->text().toStdString(); }
    std::string caption(const char* name) { return actions.find(name)->caption; }
    // Whether `action` shows `icon` (drawn alike at the tool bars' size).
    static bool shows(const QAction& action, const QIcon& icon) {
        return action.icon().pixmap(25, 25).toImage() == icon.pixmap(25, 25).toImage();
    }

    test::TempDir dir;
    Settings settings;
    ActionList actions;
    int actionChanges = 0;
    int gauge = -1;
    bool volumePanelShown = true;
    // The main window's actions that show the player's state in their icons.
    QAction muteAction{QStringLiteral("mute")};
    QAction playAction{QStringLiteral("play")};
    std::unique_ptr<TBaseFrame> panel;
    std::unique_ptr<PreviewPlayer> player;
    std::unique_ptr<TAfficherFichier> record;
};

TEST_F(PreviewPlayerTest, TheLabelsFollowTheFrameOnScreenThroughStepsAndMoves) {
    test::DvClipOptions options;
    options.frames = 60;
    options.timecode = "01:02:03:04";
    load(clip("pal.avi", options));
    ASSERT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Video);
    settle();
    // The first picture reaches the surface as an event of the window's thread, which may come after the pause.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!panel->videoSurface().hasPicture() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(panel->videoSurface().hasPicture());
    EXPECT_EQ(caption("avPlayStop"), "Play");
    EXPECT_EQ(text("labDatecode"), "15/07/2004 13:05:09");

    struct Step {
        const char* action;
        const char* timecode;
        const char* position;
    };
    const Step steps[] = {
        {nullptr, "01.02.03.04", "0:00:00:00"},
        {"avanceLow", "01.02.03.05", "0:00:00:01"},
        {"avanceLow", "01.02.03.06", "0:00:00:02"},
        {"reculeLow", "01.02.03.05", "0:00:00:01"},
        {"avanceMedium", "01.02.04.05", "0:00:01:01"},
        {"ReculeMedium", "01.02.03.05", "0:00:00:01"},
        {"reculeLow", "01.02.03.04", "0:00:00:00"},
        {"reculeLow", "01.02.03.04", "0:00:00:00"},  // kept at the start
        {"avAvanceFin", "01.02.05.13", "0:00:02:09"},  // the last frame, 59
        {"avReculeDebut", "01.02.03.04", "0:00:00:00"},
        {"avanceHigh", "01.02.05.13", "0:00:02:09"},  // a minute forward stops at the end
    };
    for (const Step& step : steps) {
        if (step.action) act(step.action);
        EXPECT_EQ(text("LabTimecode"), step.timecode) << (step.action ? step.action : "load");
        // The position, then the length of the 60 frames.
        EXPECT_EQ(text("labTimeStamp"), std::string(step.position) + " / 0:00:02:10")
            << (step.action ? step.action : "load");
    }
    EXPECT_EQ(panel->findChild<QSlider*>("tb")->value(), 1000 * 59 / 60);
}

TEST_F(PreviewPlayerTest, AnNtscStepMovesExactlyOneFrame) {
    test::DvClipOptions options;
    options.ntsc = true;
    options.frames = 40;
    options.timecode = "00:00:10:00";
    loadClip("ntsc.avi", options);
    for (int frame = 1; frame <= 32; ++frame) {
        act("avanceLow");
        char expected[16];
        std::snprintf(expected, sizeof expected, "00.00.%.2d.%.2d", 10 + frame / 30, frame % 30);
        ASSERT_EQ(text("LabTimecode"), expected) << "step " << frame;
    }
    for (int frame = 31; frame >= 0; --frame) {
        act("reculeLow");
        char expected[16];
        std::snprintf(expected, sizeof expected, "00.00.%.2d.%.2d", 10 + frame / 30, frame % 30);
        ASSERT_EQ(text("LabTimecode"), expected) << "back to " << frame << " pos " << player->preview().Position() << " shown " << panel->videoSurface().shownStart().ticks();
    }
}

TEST_F(PreviewPlayerTest, ScenesMovesLandOnEachScenesFirstFrame) {
    test::DvClipOptions options;
    options.frames = 60;
    options.timecode = "00:00:00:00";
    const std::string path = clip("scenes.avi", options);
    {
        const auto scene = [](std::int32_t start, std::int32_t end) {
            TSceneInfo info;
            info.StartFrame = start;
            info.EndFrame = end;
            return info;
        };
        SceneFileWriter writer;
        ASSERT_TRUE(writer.OpenScenes(SceneVideo{path, 25.0, {}, "00.00.00.00"}));
        writer.WriteScene(scene(0, 19));
        writer.WriteScene(scene(20, 44));
        writer.WriteScene(scene(45, 59));
        writer.CloseScenes();
    }
    load(path);
    settle();
    const std::pair<const char*, const char*> moves[] = {
        {"AvanceScene", "00.00.00.20"}, {"AvanceScene", "00.00.01.20"}, {"AvanceScene", "00.00.02.09"},
        {"ReculeScene", "00.00.01.20"}, {"ReculeScene", "00.00.00.20"}, {"ReculeScene", "00.00.00.00"},
    };
    for (const auto& [action, timecode] : moves) {
        act(action);
        EXPECT_EQ(text("LabTimecode"), timecode) << action;
    }

    // Without a scene file nothing moves.
    loadClip("plain.avi", options);
    act("AvanceScene");
    EXPECT_EQ(text("LabTimecode"), "00.00.00.00");
}

TEST_F(PreviewPlayerTest, PlayingToTheEndComesBackPausedOnTheFirstFrame) {
    test::DvClipOptions options;
    options.frames = 8;
    loadClip("short.avi", options);
    act("avPlayStop");
    EXPECT_EQ(caption("avPlayStop"), "Pause");
    waitForCaption("Play");
    settle();
    EXPECT_EQ(caption("avPlayStop"), "Play");
    EXPECT_EQ(player->preview().State(), GraphState::Paused);
    EXPECT_EQ(player->preview().Position(), 0);
    EXPECT_EQ(text("LabTimecode"), "01.02.03.04");
}

TEST_F(PreviewPlayerTest, VolumeAndMuteFollowTheSettingsWithinTheirRange) {
    settings.volume = 10000;
    settings.isMuteOn = false;
    act("afIncVolume");
    EXPECT_EQ(settings.volume, 10000);
    EXPECT_EQ(gauge, 100);
    act("afDecVolume");
    EXPECT_EQ(settings.volume, 9000);
    EXPECT_EQ(player->preview().Volume(), 9000);

    ASSERT_FALSE(muteIcon(true).pixmap(25, 25).toImage() == muteIcon(false).pixmap(25, 25).toImage());
    act("avMute");
    EXPECT_TRUE(settings.isMuteOn);
    EXPECT_EQ(player->preview().Volume(), 0);
    EXPECT_EQ(caption("avMute"), "Sound on");
    EXPECT_TRUE(shows(muteAction, muteIcon(true)));  // the button shows that the sound is off
    EXPECT_FALSE(volumePanelShown);
    act("afIncVolume");  // the level and gauge change, the sound stays off
    EXPECT_EQ(settings.volume, 10000);
    EXPECT_EQ(gauge, 100);
    EXPECT_EQ(player->preview().Volume(), 0);
    act("avMute");
    EXPECT_FALSE(settings.isMuteOn);
    EXPECT_EQ(player->preview().Volume(), 10000);
    EXPECT_EQ(caption("avMute"), "Sound off");
    EXPECT_EQ(actions.find("avMute")->hint, "Sound is On.\r\nClick to turn the sound Off.");
    EXPECT_TRUE(volumePanelShown);
    EXPECT_TRUE(shows(muteAction, muteIcon(false)));
}

TEST_F(PreviewPlayerTest, ThePlayButtonShowsPauseWhilePlaying) {
    test::DvClipOptions options;
    options.frames = 50;
    loadClip("play.avi", options);
    act("avPlayStop");
    ASSERT_EQ(caption("avPlayStop"), "Pause");
    EXPECT_TRUE(shows(playAction, playIcon(true)));
    act("avPlayStop");
    ASSERT_EQ(caption("avPlayStop"), "Play");
    EXPECT_TRUE(shows(playAction, playIcon(false)));
}

TEST_F(PreviewPlayerTest, ADragOnTheTrackBarShowsThePicturesTheWheelStepsSecondsADoubleClickGoesFullScreen) {
    test::DvClipOptions options;
    options.frames = 100;
    options.timecode = "00:00:00:00";
    loadClip("drag.avi", options);
    // Each place of the handle is shown while it is held; letting go keeps the last.
    emit panel->positionBarTaken();
    struct Drag {
        int value;
        const char* timecode;
    };
    const Drag drags[] = {{200, "00.00.00.20"}, {800, "00.00.03.05"}, {450, "00.00.01.20"}};
    for (const Drag& drag : drags) {
        emit panel->positionBarMoved(drag.value);
        settle();
        EXPECT_EQ(text("LabTimecode"), drag.timecode) << drag.value;
    }
    emit panel->positionBarSet(450);
    settle();
    EXPECT_EQ(text("LabTimecode"), "00.00.01.20");

    // A notch of the wheel is a second, forward or back, kept within the file.
    const std::pair<int, const char*> turns[] = {
        {1, "00.00.02.20"}, {-2, "00.00.00.20"}, {-3, "00.00.00.00"}};
    for (const auto& [steps, timecode] : turns) {
        emit panel->positionBarWheeled(steps);
        settle();
        EXPECT_EQ(text("LabTimecode"), timecode) << steps;
    }

    VideoSurface& surface = panel->videoSurface();
    emit panel->pictureDoubleClicked();
    EXPECT_TRUE(panel->videoFullScreen());
    EXPECT_TRUE(surface.isWindow());
    EXPECT_EQ(caption("avFullscreen"), "Quit fullscreen");
    emit panel->fullScreenLeaveRequested();
    EXPECT_FALSE(panel->videoFullScreen());
}

TEST_F(PreviewPlayerTest, FullScreenAndBackKeepsThePanelsPlace) {
    test::DvClipOptions options;
    options.wide = true;
    loadClip("wide.avi", options);
    VideoSurface& surface = panel->videoSurface();
    const QRect inPanel = surface.geometry();
    EXPECT_EQ(inPanel.size(), QSize(240, 135));  // 16:9 shown 16:9
    act("avFullscreen");
    EXPECT_TRUE(surface.isWindow());
    EXPECT_EQ(surface.geometry().size(), surface.screen()->geometry().size());
    EXPECT_EQ(caption("avFullscreen"), "Quit fullscreen");
    emit panel->fullScreenLeaveRequested();  // Esc
    QApplication::processEvents();
    EXPECT_FALSE(surface.isWindow());
    EXPECT_EQ(surface.parentWidget(), panel.get());
    EXPECT_EQ(surface.geometry(), inPanel);
    EXPECT_EQ(caption("avFullscreen"), "Fullscreen");
}

TEST_F(PreviewPlayerTest, AClickOnThePictureMovesTheInlayOnlyWhileTheSlidersShow) {
    test::DvClipOptions options;
    loadClip("click.avi", options);
    settings.incrustPositionX = settings.incrustPositionY = 920;
    settings.incrustSlidersVisible = false;
    emit panel->pictureClicked(60, 45, 240, 180);
    EXPECT_EQ(settings.incrustPositionX, 920);

    settings.incrustSlidersVisible = true;
    emit panel->pictureClicked(60, 45, 240, 180);
    EXPECT_EQ(settings.incrustPositionX, 250);
    EXPECT_EQ(settings.incrustPositionY, 250);
    EXPECT_EQ(panel->findChild<QSlider*>("incrustHorz")->value(), 250);
    EXPECT_EQ(panel->findChild<QSlider*>("incrustVert")->value(), 750);
    settle();
    EXPECT_EQ(player->preview().State(), GraphState::Paused);  // drawn again, still paused
}

TEST_F(PreviewPlayerTest, TheTrackBarMovesThePlayerWhenLetGoAndDraggingTheInlayPlaysSilently) {
    test::DvClipOptions options;
    options.frames = 50;
    options.timecode = "00:00:00:00";
    loadClip("bar.avi", options);
    emit panel->positionBarTaken();
    emit panel->positionBarSet(500);  // 500 x 50 / 1000: frame 25
    settle();
    EXPECT_EQ(text("LabTimecode"), "00.00.01.00");
    EXPECT_EQ(panel->findChild<QSlider*>("tb")->value(), 500);

    settings.volume = 7000;
    settings.isMuteOn = false;
    emit panel->inlaySliderPressed();
    EXPECT_EQ(player->preview().State(), GraphState::Running);
    EXPECT_EQ(player->preview().Volume(), 0);
    emit panel->inlaySliderReleased();
    EXPECT_EQ(player->preview().State(), GraphState::Paused);
    EXPECT_EQ(player->preview().Volume(), 7000);
    EXPECT_EQ(caption("avPlayStop"), "Play");
}

TEST_F(PreviewPlayerTest, AnInlayChangeDrawsTheSameFrameAgain) {
    test::DvClipOptions options;
    options.frames = 40;
    loadClip("redraw.avi", options);
    act("avanceMedium");
    ASSERT_EQ(text("LabTimecode"), "01.02.04.04");
    for (int i = 0; i < 3; ++i) {
        player->redraw();
        settle();
        EXPECT_EQ(text("LabTimecode"), "01.02.04.04");
        EXPECT_EQ(text("labTimeStamp"), "0:00:01:00 / 0:00:01:15");
        EXPECT_EQ(panel->videoSurface().shownStart().ticks(), 25 * 400'000);
    }
}

TEST_F(PreviewPlayerTest, ASuspendedPlayerLetsTheFileGoAndShowsItAgainAfterwards) {
    test::DvClipOptions options;
    const std::string path = clip("held.avi", options);
    load(path);
    settle();
    ASSERT_TRUE(holdsOpen(path));
    player->suspend();
    EXPECT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Message);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(holdsOpen(path));
    EXPECT_EQ(player->preview().PreviewStatus(), kPreviewInterrupted);
    // The command renames the file; the list shows it again under its new name.
    const std::string renamed = dir.file("renamed.avi");
    std::filesystem::rename(path, renamed);
    player->endSuspend();
    load(renamed);
    EXPECT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Video);
    EXPECT_TRUE(holdsOpen(renamed));
}

// The codec module, except that the pictures' conversion for the screen breaks down from a given call on
// (counted over every converter made).
class BreakingFramework final : public MediaFramework {
public:
    explicit BreakingFramework(const MediaFramework& real) : m_real(real) {}
    MediaFrameworkVersions versions() const override { return m_real.versions(); }
    std::unique_ptr<DvVideoDecoder> createDvVideoDecoder(std::string* error) const override {
        return m_real.createDvVideoDecoder(error);
    }
    std::unique_ptr<DvVideoEncoder> createDvVideoEncoder(DvSystem system, bool wide, std::string* error) const override {
        return m_real.createDvVideoEncoder(system, wide, error);
    }
    std::unique_ptr<VideoDecoder> createVideoDecoder(const CodecStreamInfo& stream, std::string* error) const override {
        return m_real.createVideoDecoder(stream, error);
    }
    std::unique_ptr<AudioDecoder> createAudioDecoder(const CodecStreamInfo& stream, std::string* error) const override {
        return m_real.createAudioDecoder(stream, error);
    }
    std::unique_ptr<PictureConformer> createPictureConformer(const PictureFormat& target,
                                                             std::string* error) const override {
        return m_real.createPictureConformer(target, error);
    }
    std::unique_ptr<Resampler> createResampler(PcmFormat from, PcmFormat to, std::string* error) const override {
        return m_real.createResampler(from, to, error);
    }
    std::unique_ptr<BgrConverter> createBgrConverter(std::string* error) const override {
        auto real = m_real.createBgrConverter(error);
        if (!real) return nullptr;
        return std::make_unique<Converter>(std::move(real), *this);
    }

    // Conversions from the `count`-th after the ones made so far on throw.
    void breakAfter(int count) { m_breakAt = m_calls.load() + count; }
    void mend() { m_breakAt = std::numeric_limits<int>::max(); }

private:
    class Converter final : public BgrConverter {
    public:
        Converter(std::unique_ptr<BgrConverter> real, const BreakingFramework& owner)
            : m_real(std::move(real)), m_owner(owner) {}
        bool convert(const PictureFormat& format, Bytes picture, std::vector<std::uint8_t>& bgr) override {
            if (m_owner.m_calls.fetch_add(1) + 1 >= m_owner.m_breakAt.load()) {
                throw std::runtime_error("the picture converter broke down");
            }
            return m_real->convert(format, picture, bgr);
        }

    private:
        std::unique_ptr<BgrConverter> m_real;
        const BreakingFramework& m_owner;
    };

    const MediaFramework& m_real;
    mutable std::atomic<int> m_calls{0};
    std::atomic<int> m_breakAt{std::numeric_limits<int>::max()};
};

TEST_F(PreviewPlayerTest, AStageThatFailsWhilePlayingShowsWhyAndPlayTriesTheFileAgain) {
    const MediaFramework* real = loadMediaFramework().framework;
    ASSERT_NE(real, nullptr);
    BreakingFramework breaking(*real);
    makePlayer(&breaking);
    test::DvClipOptions options;
    options.frames = 50;
    loadClip("breaks.avi", options);
    ASSERT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Video);
    breaking.breakAfter(3);
    act("avPlayStop");
    EXPECT_EQ(caption("avPlayStop"), "Pause");
    ASSERT_TRUE(waitForCaption("Play"));
    EXPECT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Message);
    const QString message = panel->findChild<QTextEdit*>("reBaseFrame")->toPlainText();
    EXPECT_TRUE(message.contains("The playback stopped")) << message.toStdString();
    EXPECT_TRUE(message.contains("the picture converter broke down")) << message.toStdString();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(player->preview().State(), GraphState::Stopped);
    // Play loads the file again and plays it from its start.
    breaking.mend();
    ASSERT_TRUE(player->runAction("avPlayStop"));
    ASSERT_TRUE(waitForCaption("Pause"));
    EXPECT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Video);
    EXPECT_EQ(player->preview().State(), GraphState::Running);
}

// Files chosen one after the other faster than they load (a key held down in the list): the window does not
// wait, only the last file is loaded, and a step asked meanwhile is done on it once it is shown.
TEST_F(PreviewPlayerTest, WhileFilesLoadTheWindowGoesOnAndAStepAskedMeanwhileIsDone) {
    test::DvClipOptions options;
    const std::string first = clip("first.avi", options);
    const std::string second = clip("second.avi", options);
    const std::string last = clip("last.avi", options);
    std::vector<std::unique_ptr<TAfficherFichier>> records;
    for (const std::string& path : {first, second, last}) {
        records.push_back(std::make_unique<TAfficherFichier>(path));
        panel->ShowFile(*records.back());
        player->load(*records.back());
    }
    EXPECT_TRUE(player->busy());
    ASSERT_TRUE(player->runAction("avanceLow"));
    ASSERT_TRUE(waitUntilIdle());
    settle();
    EXPECT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Video);
    EXPECT_EQ(player->preview().Position(), 1);
    // The step is carried out by the streaming thread and its picture reaches the surface as an event of the
    // window's thread: wait for it rather than for one round of events.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (panel->videoSurface().shownStart().ticks() != 400'000 && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(panel->videoSurface().shownStart().ticks(), 400'000);
    EXPECT_TRUE(holdsOpen(last));
    EXPECT_FALSE(holdsOpen(first));
    EXPECT_FALSE(holdsOpen(second));
}

TEST_F(PreviewPlayerTest, AFileThatIsNoAviShowsItsMessageAndTheActionsDoNothing) {
    const std::string path = dir.file("notes.avi");
    std::ofstream(path) << "not a video at all";
    load(path);
    EXPECT_EQ(panel->displayMode(), TBaseFrame::DisplayMode::Message);
    act("avanceLow");
    act("avPlayStop");
    EXPECT_EQ(player->preview().State(), GraphState::Stopped);
}

}  // namespace
}  // namespace moraven
