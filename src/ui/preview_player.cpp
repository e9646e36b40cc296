#include "ui/preview_player.h"

#include <array>
#include <utility>
#include <string_view>

#include <QAction>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "formats/scene_file.h"
#include "pipeline/preview/preview_control_thread.h"
#include "pipeline/preview/tviewdm.h"
#include "ui/action_icons.h"
#include "ui/info_panel.h"
#include "ui/qt_audio_output.h"
#include "ui/ui_text.h"
#include "ui/video_surface.h"

namespace moraven {

namespace {

constexpr int kTimerMilliseconds = 40;

constexpr std::array<std::string_view, 15> kPlayerActions{
    "avPlayStop",    "avanceLow",   "reculeLow",   "avanceMedium", "ReculeMedium",
    "avanceHigh",    "ReculeHigh",  "avAvanceFin", "avReculeDebut", "AvanceScene",
    "ReculeScene",   "avFullscreen", "avMute",     "afIncVolume",  "afDecVolume"};


}  // namespace

PreviewPlayer::PreviewPlayer(TBaseFrame& panel, Settings& settings, const DateFormatLocale& locale,
                             ActionList& actions, Hooks hooks, const MediaFramework* framework, QObject* parent)
    : QObject(parent),
      m_panel(panel),
      m_settings(settings),
      m_locale(locale),
      m_actions(actions),
      m_hooks(std::move(hooks)),
      m_audio(std::make_unique<QtAudioOutput>()),
      m_preview(std::make_unique<Tviewdm>(panel.videoSurface(), *m_audio, framework)),
      m_setters(std::make_unique<SuperposerSetters>(m_preview->Superposer())),
      m_positionText(QStringLiteral("0:00:00:00")) {
    m_computeTimer = new QTimer(this);
    m_computeTimer->setInterval(kTimerMilliseconds);
    connect(m_computeTimer, &QTimer::timeout, this, &PreviewPlayer::computeTexts);
    m_copyTimer = new QTimer(this);
    m_copyTimer->setInterval(kTimerMilliseconds);
    connect(m_copyTimer, &QTimer::timeout, this, &PreviewPlayer::copyTexts);

    // The graph's notices come on its streaming thread; the player acts on them on its own.
    QPointer<PreviewPlayer> self(this);
    m_preview->setNoticeHandler([self](GraphNotice notice) {
        QMetaObject::invokeMethod(
            self.data(), [self, notice] { if (self) self->onNotice(notice); }, Qt::QueuedConnection);
    });
    m_control = std::make_unique<PreviewControlThread>(*m_preview, [self](std::uint64_t, bool) {
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->onAnswer(); }, Qt::QueuedConnection);
    });

    connect(&m_panel, &TBaseFrame::positionBarTaken, this, &PreviewPlayer::stopTimers);
    connect(&m_panel, &TBaseFrame::positionBarSet, this, &PreviewPlayer::onPositionBarSet);
    connect(&m_panel, &TBaseFrame::positionBarMoved, this, &PreviewPlayer::onPositionBarDragged);
    connect(&m_panel, &TBaseFrame::positionBarWheeled, this, &PreviewPlayer::onPositionBarWheeled);
    connect(&m_panel, &TBaseFrame::pictureDoubleClicked, this, [this] {
        if (m_hasFile && !busy() && m_panel.displayMode() == TBaseFrame::DisplayMode::Video)
            toggleFullScreen();
    });
    connect(&m_panel, &TBaseFrame::inlayPositionChanged, this,
            [this](int x, int y) { setInlayPosition(x, y); });
    connect(&m_panel, &TBaseFrame::inlaySliderPressed, this, &PreviewPlayer::onInlaySliderPressed);
    connect(&m_panel, &TBaseFrame::inlaySliderReleased, this, &PreviewPlayer::onInlaySliderReleased);
    connect(&m_panel, &TBaseFrame::pictureClicked, this, &PreviewPlayer::onPictureClicked);
    connect(&m_panel, &TBaseFrame::fullScreenLeaveRequested, this, [this] {
        if (m_panel.videoFullScreen()) toggleFullScreen();
    });
}

PreviewPlayer::~PreviewPlayer() { shutDown(); }

void PreviewPlayer::shutDown() {
    stopTimers();
    if (m_panel.videoFullScreen()) m_panel.setVideoFullScreen(false);
    // The control thread lets the file go and ends (loads still queued are skipped); the streaming thread
    // ends with it, before the handler goes: it may be handing a notice to the handler right now.
    if (m_control) {
        m_control->release();
        m_control.reset();
        m_requestsOut = 0;
    }
    m_preview->ResetPreviewGraph();
    m_preview->setNoticeHandler({});
}

bool PreviewPlayer::isPlayerAction(const std::string& name) {
    for (std::string_view action : kPlayerActions) {
        if (action == name) return true;
    }
    return false;
}

// ---- files ----

void PreviewPlayer::applyInlaySettings() {
    ApplyInlaySettings(*m_setters, m_settings, m_hasFile ? m_fileFrameRate : 0.0, m_locale, m_settings.isIncrustOn,
                       InlayEnabledAt::AfterStyles);
}

void PreviewPlayer::load(const TAfficherFichier& record) {
    stopTimers();
    m_hasFile = true;
    m_failed = false;
    m_isDv = record.IsDv();
    m_fileFrameRate = record.Fps();
    m_playFps = m_fileFrameRate;
    m_path = record.FullPath();
    m_hasScenes = record.HasScenes();
    m_sliderValue = 0;
    m_playPosition = 0;
    m_playDuration = 0;
    applyInlaySettings();

    m_record = PreviewRecord{};
    m_record.path = m_path;
    m_record.isDv = m_isDv;
    m_record.hasPicture = record.ImageText() != "N/A";
    m_record.soundKnown = record.AudioText() != "N/A";
    m_record.frameRate = m_fileFrameRate;
    requestLoad();
}

void PreviewPlayer::requestLoad() {
    m_waitingAction.reset();
    m_waitingFrame.reset();
    m_latestIsLoad = true;
    ask([record = m_record, volume = playingVolume()](PreviewControlThread& control) { control.load(record, volume); });
}

void PreviewPlayer::ask(const std::function<void(PreviewControlThread&)>& request) {
    // After shutDown() nothing is asked any more.
    if (!m_control) return;
    ++m_requestsOut;
    request(*m_control);
}

void PreviewPlayer::onAnswer() {
    if (m_requestsOut > 0) --m_requestsOut;
    // Only the newest request's answer tells what the preview shows; the earlier ones were overtaken.
    if (busy() || !m_latestIsLoad || !m_hasFile) return;
    finishLoad();
}

void PreviewPlayer::finishLoad() {
    const PreviewShow& show = m_preview->LastShow();
    if (show.frameRateCleared) m_playFps = 0;
    switch (show.mode) {
        case PreviewMode::Video:
            m_panel.ShowVideoMode();
            break;
        case PreviewMode::Audio:
            m_panel.ShowAudioMode(show.message);
            break;
        case PreviewMode::Message:
            m_panel.ShowMessageMode(show.message);
            return;
    }
    // The volume may have changed while the file loaded.
    m_preview->SetVolume(playingVolume());
    setPlayCaption("Play");
    // A stage that could not start failed the load; its notice came while the player was busy.
    if (!m_preview->Error().empty() && m_preview->State() == GraphState::Stopped) {
        onGraphFailed();
        return;
    }
    // The first frame is on its way: the labels follow it when the Paused notice comes, and every 40 ms.
    updateNow();
    startTimers();
    if (const auto frame = std::exchange(m_waitingFrame, std::nullopt)) showFrame(*frame);
    if (const auto action = std::exchange(m_waitingAction, std::nullopt)) runAction(*action);
}

void PreviewPlayer::clear() {
    stopTimers();
    m_hasFile = false;
    m_failed = false;
    m_latestIsLoad = false;
    ask(&PreviewControlThread::release);
    setPlayCaption("Play");
}

void PreviewPlayer::suspend() {
    stopTimers();
    if (m_panel.videoFullScreen()) toggleFullScreen();
    m_latestIsLoad = false;
    ask(&PreviewControlThread::suspend);
    m_panel.ShowMessageMode(kPreviewInterrupted);
}

void PreviewPlayer::endSuspend() {
    ask(&PreviewControlThread::endSuspend);
}

void PreviewPlayer::showMessageMode(int number) {
    stopTimers();
    m_latestIsLoad = false;
    ask(&PreviewControlThread::suspend);
    m_panel.ShowMessageMode(number);
    ask(&PreviewControlThread::endSuspend);
}

// ---- timers ----

void PreviewPlayer::startTimers() {
    m_computeTimer->start();
    m_copyTimer->start();
}

void PreviewPlayer::stopTimers() {
    m_computeTimer->stop();
    m_copyTimer->stop();
}

void PreviewPlayer::computeTexts() {
    if (busy()) return;
    // The frame on screen is known to the scene detection only while a DV file is in the graph.
    std::optional<DvFrameFacts> shown;
    if (m_isDv && m_preview->State() != GraphState::Stopped && m_preview->VideoConnected()) {
        shown = m_preview->SceneDetect().analysis().ShownEntry();
    }
    m_frameTexts = FrameLabelTextsOf(shown, m_settings.formatPourAfficherDatecode, m_locale);
    if (m_preview->State() != GraphState::Stopped || m_preview->VideoConnected() || m_preview->AudioConnected()) {
        const std::int64_t duration = m_preview->Duration();
        const std::int64_t position = m_preview->Position();
        if (const auto value = PlaySliderValue(position, duration)) {
            m_sliderValue = *value;
            m_playPosition = position;
            m_playDuration = duration;
        }
    }
    m_positionText =
        QString::fromStdString(PlayPositionAndDurationText(m_playPosition, m_playDuration, m_playFps));
}

void PreviewPlayer::copyTexts() { m_panel.setPlayTexts(m_frameTexts, m_sliderValue, m_positionText); }

void PreviewPlayer::updateNow() {
    computeTexts();
    copyTexts();
}

// ---- actions ----

bool PreviewPlayer::runAction(const std::string& name) {
    if (!isPlayerAction(name)) return false;
    if (name == "afIncVolume" || name == "afDecVolume") {
        changeVolume(name == "afIncVolume");
        return true;
    }
    if (name == "avMute") {
        toggleMute();
        return true;
    }
    if (name == "avFullscreen") {
        toggleFullScreen();
        return true;
    }
    if (!hasFile()) {
        // Play after a failed playback tries the file again from its start.
        if (name == "avPlayStop" && m_failed && !busy()) {
            m_hasFile = true;
            m_failed = false;
            requestLoad();
            m_waitingAction = name;
        }
        return true;
    }
    if (busy()) {
        // Done once the file is loaded: a key pressed right after choosing a file is not lost.
        m_waitingAction = name;
        return true;
    }
    if (name == "avPlayStop") {
        playStop();
    } else if (name == "avanceLow" || name == "reculeLow") {
        const std::int64_t step = FrameStepDuration(m_fileFrameRate);
        stepBy(name == "avanceLow" ? step : -step);
    } else if (name == "avanceMedium" || name == "ReculeMedium") {
        stepBy(name == "avanceMedium" ? kMediumStepDuration : -kMediumStepDuration);
    } else if (name == "avanceHigh" || name == "ReculeHigh") {
        stepBy(name == "avanceHigh" ? kHighStepDuration : -kHighStepDuration);
    } else if (name == "avAvanceFin") {
        seekToFrame(m_preview->Duration());
    } else if (name == "avReculeDebut") {
        seekToFrame(0);
    } else if (name == "AvanceScene" || name == "ReculeScene") {
        moveToScene(name == "AvanceScene");
    }
    return true;
}

void PreviewPlayer::setPlayCaption(const char* caption) {
    Action* action = m_actions.find("avPlayStop");
    if (!action || action->caption == caption) return;
    action->caption = caption;
    // The caption says what the action does next: "Pause" while playing.
    setActionIcon("avPlayStop", playIcon(action->caption == "Pause"));
    if (m_hooks.actionsChanged) m_hooks.actionsChanged();
}

void PreviewPlayer::setActionIcon(const char* name, const QIcon& icon) {
    if (!m_hooks.windowActions) return;
    for (QAction* action : m_hooks.windowActions()) {
        if (action->objectName() == QLatin1String(name)) action->setIcon(icon);
    }
}

void PreviewPlayer::playStop() {
    switch (m_preview->State()) {
        case GraphState::Running:
            // The graph holds the frame on screen, the sound device and the codecs as they are.
            m_preview->Pause();
            setPlayCaption("Play");
            break;
        case GraphState::Paused:
            m_preview->Run();
            setPlayCaption("Pause");
            break;
        case GraphState::Stopped:
            break;
    }
}

void PreviewPlayer::onNotice(GraphNotice notice) {
    // While busy, the notice is of a graph being replaced; the answer of the load looks at the new one.
    if (!m_hasFile || busy()) return;
    if (notice == GraphNotice::Failed) {
        // Taken in any state: a stage that cannot start fails before the graph leaves the stopped one.
        onGraphFailed();
    } else if (m_preview->State() != GraphState::Stopped) {
        if (notice == GraphNotice::Complete) {
            onGraphComplete();
        } else {
            // The frame of a load, step, seek or pause is on screen: the labels follow it at once.
            updateNow();
        }
    }
}

void PreviewPlayer::onGraphComplete() {
    // A move asked after the end was reached plays on from there: this end is over.
    if (!m_preview->PreviewGraph().isComplete()) return;
    // Paused first, then moved: a move while running would play on from the start for a moment.
    m_preview->Pause();
    m_preview->SetPosition(0);
    setPlayCaption("Play");
    updateNow();
}

void PreviewPlayer::onGraphFailed() {
    const std::string reason = m_preview->Error();
    // The notice of a graph that has been started again since (the next file): nothing failed any more.
    if (reason.empty()) return;
    stopTimers();
    if (m_panel.videoFullScreen()) toggleFullScreen();
    // The graph has ended: the stages let go of the file and the sound device.
    m_hasFile = false;
    m_failed = true;
    m_latestIsLoad = false;
    ask(&PreviewControlThread::release);
    m_panel.ShowPlaybackFailure(reason);
    setPlayCaption("Play");
}

void PreviewPlayer::stepBy(std::int64_t delta) {
    m_preview->SeekBy(delta);
    // The position is the step's at once; the frame's own texts follow with the Paused notice.
    computeTexts();
}

void PreviewPlayer::seekToFrame(std::int64_t frame) {
    if (const auto value = m_preview->SeekToFrame(frame)) {
        m_sliderValue = *value;
    }
    computeTexts();
    copyTexts();
}

void PreviewPlayer::showFrame(std::int64_t frame) {
    if (m_hasFile && busy()) {
        m_waitingFrame = frame;
        return;
    }
    if (!m_hasFile || m_preview->State() == GraphState::Stopped || !m_preview->VideoConnected()) return;
    if (m_preview->PauseAtPosition()) setPlayCaption("Play");
    m_preview->PreviewGraph().setTimeFormat(TimeFormat::Frame);
    seekToFrame(frame);
}

void PreviewPlayer::moveToScene(bool next) {
    if (!m_hasScenes) return;
    if (m_preview->PauseAtPosition()) setPlayCaption("Play");
    m_preview->PreviewGraph().setTimeFormat(TimeFormat::Frame);
    const std::int64_t current = m_preview->Position();
    const auto scenes = readSceneFile(sceneFilePath(m_path));
    if (!scenes) return;
    seekToFrame(next ? NextSceneFrame(scenes->boundaries, current, m_preview->Duration())
                     : PreviousSceneFrame(scenes->boundaries, current));
}

void PreviewPlayer::toggleFullScreen() {
    const bool fullScreen = !m_panel.videoFullScreen();
    m_panel.setVideoFullScreen(fullScreen, m_hooks.windowActions ? m_hooks.windowActions() : QList<QAction*>{});
    if (Action* action = m_actions.find("avFullscreen")) {
        action->caption = fullScreen ? "Quit fullscreen" : "Fullscreen";
        if (m_hooks.actionsChanged) m_hooks.actionsChanged();
    }
}

int PreviewPlayer::playingVolume() const { return m_settings.isMuteOn ? 0 : m_settings.volume; }

void PreviewPlayer::applyMuteSetting() {
    Action* action = m_actions.find("avMute");
    const bool muted = m_settings.isMuteOn;
    if (action) {
        action->hint = muted ? "Sound is Off.\r\nClick to turn the sound On." : "Sound is On.\r\nClick to turn the sound Off.";
        action->caption = muted ? "Sound on" : "Sound off";
        action->imageIndex = muted ? 19 : 20;
    }
    setActionIcon("avMute", muteIcon(muted));
    if (!busy()) m_preview->SetVolume(playingVolume());
    if (m_hooks.setVolumePanelShown) m_hooks.setVolumePanelShown(!muted);
    if (m_hooks.setVolumeGauge) m_hooks.setVolumeGauge(m_settings.volume / 100);
    if (m_hooks.actionsChanged) m_hooks.actionsChanged();
}

void PreviewPlayer::toggleMute() {
    m_settings.isMuteOn = !m_settings.isMuteOn;
    applyMuteSetting();
}

void PreviewPlayer::changeVolume(bool up) {
    m_settings.volume = SteppedVolume(m_settings.volume, up);
    if (!m_settings.isMuteOn && !busy()) m_preview->SetVolume(m_settings.volume);
    if (m_hooks.setVolumeGauge) m_hooks.setVolumeGauge(m_settings.volume / 100);
}

// ---- position bar, inlay ----

void PreviewPlayer::onPositionBarSet(int value) {
    if (busy()) return;  // the timers start again when the file is loaded
    if (m_hasFile && (m_preview->VideoConnected() || m_preview->AudioConnected())) {
        m_preview->SetPosition(PlaySliderTarget(value, m_preview->Duration()));
        computeTexts();
    }
    if (m_hasFile && m_panel.displayMode() != TBaseFrame::DisplayMode::Message) startTimers();
}

void PreviewPlayer::onPositionBarDragged(int value) {
    // Each move asks a seek that returns at once; a newer one overtakes it, so the picture follows the
    // handle.
    if (busy() || !m_hasFile || !(m_preview->VideoConnected() || m_preview->AudioConnected())) return;
    m_preview->SetPosition(PlaySliderTarget(value, m_preview->Duration()));
    computeTexts();
    copyTexts();
}

void PreviewPlayer::onPositionBarWheeled(int steps) {
    if (busy() || !m_hasFile || m_panel.displayMode() == TBaseFrame::DisplayMode::Message) return;
    // A second per notch, as the medium step keys.
    stepBy(steps * kMediumStepDuration);
    copyTexts();
}

void PreviewPlayer::setInlayPosition(int x, int y) {
    m_settings.incrustPositionX = x;
    m_settings.incrustPositionY = y;
    m_setters->SetPosition(x, y, static_cast<int>(m_settings.alignement));
}

void PreviewPlayer::onInlaySliderPressed() {
    if (!m_hasFile || busy() || m_preview->State() == GraphState::Running) return;
    // The picture moves, silently, while the user drags.
    m_preview->SetVolume(0);
    m_preview->Run();
}

void PreviewPlayer::onInlaySliderReleased() {
    if (!m_hasFile || busy()) return;
    m_preview->SetVolume(playingVolume());
    m_preview->Pause();
    setPlayCaption("Play");
}

void PreviewPlayer::onPictureClicked(int x, int y, int width, int height) {
    if (!m_settings.incrustSlidersVisible) return;
    const auto sliders = InlaySlidersForClick(x, y, width, height);
    if (!sliders) return;
    m_panel.setInlayPosition(sliders->horizontal, kPlayerSliderMaximum - sliders->vertical);
    setInlayPosition(sliders->horizontal, kPlayerSliderMaximum - sliders->vertical);
    if (!m_hasFile || busy()) return;
    // Paused and drawn again, so that the frame on screen shows the text at its new place.
    if (m_preview->PauseAtPosition()) setPlayCaption("Play");
    m_preview->Redraw();
}

void PreviewPlayer::redraw() {
    if (!m_hasFile || busy() || m_preview->State() != GraphState::Paused) return;
    m_preview->Redraw();
}

}  // namespace moraven
