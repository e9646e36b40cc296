// The window's start-up, its first paint, and its shut-down.
#include <vector>

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "commands/housekeeping_commands.h"
#include "pipeline/framework_version.h"
#include "pipeline/stage_registry.h"
#include "platform/system_report.h"
#include "platform/system_services.h"
#include "ui/about_panel.h"
#include "ui/action_binder.h"
#include "ui/info_panel.h"
#include "ui/main_window.h"
#include "ui/options_panel.h"
#include "ui/preview_player.h"
#include "window/playlist.h"
#include "window/program_session.h"

namespace moraven {

namespace {

// What the "System" page reports, gathered once at start.
SystemFacts currentSystemFacts(const Settings& settings) {
    SystemFacts facts;
    facts.osName = OsName();
    facts.frameworkVersion = MediaFrameworkVersion();
    facts.deinterlacerFound = FindFilter("Pinnacle Video Deinterlacer");
    facts.wavDestFound = FindFilter("WAV Dest");
    facts.snapwickPath = existingFile(settings.fichierSnapwick);
    return facts;
}

}  // namespace

void TUIForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    FormShow();
    // The first paint comes once the window is on screen.
    QTimer::singleShot(0, this, [this] { FirstPaint(); });
}

void TUIForm::FormShow() {
    try {
        m_baseFrame->ApplyPanelTexts();
        m_optionsFrame->ApplyOptionsTexts();
        m_aboutFrame->ApplyAboutTexts();
        m_baseFrame->CentreInColumn(kPanelColumnWidth);
        ApplySettings();
        m_restorePlaylistPending = m_preferences.settings().sauverListeEnQuittant;
        m_core->list.setItemIndex(-1);
        // The core filled the command list, put the saved marks on it and made the switch table.
        m_optionsFrame->showCommandRows();
        m_aboutFrame->setCommandLineRows(commandLineHelpRows(m_core->switches, m_core->al));
        applyLauncherCaptions(m_core->al, m_preferences.settings());
        m_core->state.AbortRequested = m_core->state.AbortAllRequested = false;
        if (!m_parameters.empty()) {
            m_pendingParameters = true;
        } else {
            m_core->list.SelectionRefresh();
        }
    } catch (const std::exception&) {
        // Start-up goes on with what could be set up.
    }
    if (!m_pendingParameters) m_baseFrame->WriteWelcome();
    updateAndRefresh();
}

void TUIForm::WriteSystemPage() {
    try {
        const std::vector<ReportLine> system = systemPageLines(currentSystemFacts(m_preferences.settings()));
        m_aboutFrame->WriteSystemPage(system);
        m_optionsFrame->setSystemLines(system);
    } catch (const std::exception&) {
        // The page stays empty; the window works without it.
    }
}

void TUIForm::ApplySettings() {
    const Settings& settings = m_preferences.settings();
    // The saved size and place come with the first layout, which knows the design size.
    m_volumeGauge->setValue(settings.volume / 100);
    m_baseFrame->setInlayPosition(settings.incrustPositionX, settings.incrustPositionY);
    m_baseFrame->setInlaySlidersVisible(settings.incrustSlidersVisible);
    m_optionsFrame->loadControls();
    // The preview's inlay starts from the settings; the player sets it again for each file it shows.
    m_player->applyInlaySettings();
    m_player->applyMuteSetting();
    if (settings.incrustSlidersVisible) m_volumePanel->hide();
    // The two inlay actions say what they will do next.
    const PlayerHooks& player = m_core->context.player;
    if (settings.isIncrustOn) player.setActionLook("amAfficherIncrustation", "Hide the datecode", 21);
    if (settings.incrustSlidersVisible) player.setActionLook("amAfficherSliders", "Hide the sliders for Inlay", -1);
}

void TUIForm::FirstPaint() {
    // A window saved maximised is maximised again.
    if (m_preferences.settings().windowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    // The system page names the media framework's version, which loads FFmpeg: done once the window is on
    // screen rather than before it shows.
    WriteSystemPage();
    if (m_restorePlaylistPending) {
        m_restorePlaylistPending = false;
        try {
            readPlaylist(defaultPlaylistPath(m_preferences.settings().dossierDesPlayList));
        } catch (const std::exception&) {
            // A missing or unreadable default playlist is no error at start.
        }
    }
    if (m_pendingParameters) {
        m_pendingParameters = false;
        const CommandCore::VisibleRun run = m_core->runVisible(m_parameters);
        if (run.showAbout) {
            if (Action* about = m_core->al.find("afApropos")) about->checked = true;
            togglePanel(Panel::About);
            m_aboutFrame->showOnPage(TAproposFrame::SystemPage);
        }
        if (run.closeAfter) {
            close();
            return;
        }
    }
    updateAndRefresh();
}

void TUIForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_shown) {
        keepFrameOnScreenOnce();
        updateAndRefresh();  // paste availability
    }
}

void TUIForm::closeEvent(QCloseEvent* event) {
    m_closing = true;
    m_player->shutDown();
    WindowState& state = m_core->state;
    state.ListLoading = false;
    state.AbortRequested = state.AbortAllRequested = true;  // running loops end
    m_sources->stopScan();
    // The end that the hidden mode shares: settings saved, then the default playlist written, as the settings
    // say; the window adds what only it holds (the panel's controls, its place) before the save.
    const SessionEnd end =
        endSession(m_preferences, m_core->list, m_locale, [this](Settings&) { collectSettings(); });
    if (end.playlistFailure) m_interaction.showMessage(*end.playlistFailure, MessageKind::Error);
    event->accept();
}

void TUIForm::collectSettings() {
    m_optionsFrame->collectControls();
    storeWindowPlace();
}

namespace {

// The available areas of the screens, the primary one first.
std::vector<WindowRect> availableAreas() {
    std::vector<WindowRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&areas](const QScreen* screen) {
        const QRect area = screen->availableGeometry();
        areas.push_back({area.x(), area.y(), area.width(), area.height()});
    };
    if (primary) add(primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) add(screen);
    }
    return areas;
}

}  // namespace

void TUIForm::restoreWindowPlace() {
    const Settings& settings = m_preferences.settings();
    // The saved size is the window's with the list shown: what it adds to that design is added to the design
    // of what shows now.
    QSize growth(0, 0);
    if (settings.windowWidth > 0 && settings.windowHeight > 0) {
        const QSize listDesign(kClientWithListWidth, kClientLoadedHeight);
        growth = (QSize(settings.windowWidth, settings.windowHeight) - windowSizeFor(listDesign))
                     .expandedTo(QSize(0, 0));
    }
    resize(windowSizeFor(m_clientDesign + growth));
    if (settings.left != 0 || settings.top != 0) move(settings.left, settings.top);
    keepOnScreen();
    m_frameCheckPending = true;
}

void TUIForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    keepFrameOnScreenOnce();
}

void TUIForm::keepFrameOnScreenOnce() {
    // The title bar comes with the frame, which the window manager puts around the window after it shows:
    // the first time it is known, the whole frame is kept on the screen.
    if (m_frameCheckPending && frameGeometry() != geometry()) {
        m_frameCheckPending = false;
        keepOnScreen();
    }
}

void TUIForm::keepOnScreen() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const std::vector<WindowRect> areas = availableAreas();
    // The frame (title bar, borders) once the window manager has put one around the window.
    const QRect frame = frameGeometry();
    const QSize frameExtra = frame.size() - size();
    const QSize smallest = minimumSizeHint().expandedTo(minimumSize()) + frameExtra;
    const WindowRect kept =
        ClampWindowPlace({frame.x(), frame.y(), frame.width(), frame.height()}, areas.data(),
                         static_cast<int>(areas.size()), {smallest.width(), smallest.height()});
    const QSize size(kept.width - frameExtra.width(), kept.height - frameExtra.height());
    if (size != this->size()) resize(size);
    if (QPoint(kept.left, kept.top) != frame.topLeft()) move(kept.left, kept.top);
}

void TUIForm::storeWindowPlace() {
    if (m_clientDesign.isEmpty()) return;  // never laid out: the settings keep what they hold
    Settings& settings = m_preferences.settings();
    const bool maximised = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect place = maximised ? normalGeometry() : QRect(pos(), size());
    settings.windowMaximized = (windowState() & Qt::WindowMaximized) != 0;
    if (maximised && !place.isValid()) return;
    // The place of the frame's corner, as move() takes it (the normal geometry is the inside's).
    const QPoint corner =
        maximised ? place.topLeft() - (geometry().topLeft() - frameGeometry().topLeft()) : pos();
    settings.left = corner.x();
    settings.top = corner.y();
    // Stored as the size with the list shown, whatever shows now: the list's design and what the user added.
    const QSize growth = (place.size() - windowSizeFor(m_clientDesign)).expandedTo(QSize(0, 0));
    const QSize withList = windowSizeFor(QSize(kClientWithListWidth, kClientLoadedHeight)) + growth;
    settings.windowWidth = withList.width();
    settings.windowHeight = withList.height();
}

}  // namespace moraven
