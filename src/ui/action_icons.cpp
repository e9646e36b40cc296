#include "ui/action_icons.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace moraven {

namespace {

struct IconRow {
    std::string_view action;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// The inlay's own picture when the theme has none: a picture with a date written in its lower corner, so
// that it never looks like the settings' icon.
QIcon drawnInlayIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(QColor(90, 140, 200));
    painter.drawRoundedRect(QRectF(2, 5, 28, 22), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 120, 60));
    painter.drawRect(QRectF(3, 19, 26, 7));
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 230, 80));
    painter.drawText(QRectF(3, 14, 26, 12), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("12:30"));
    return QIcon(pixmap);
}

QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

constexpr IconRow kIcons[] = {
    {"afOuvrirFichiers", "document-open", QStyle::SP_DialogOpenButton},
    {"afCollerFichiers", "edit-paste", QStyle::SP_FileDialogContentsView},
    {"afOuvrirunDossier", "folder-open", QStyle::SP_DirOpenIcon},
    {"afOuvrirDossierPrefere", "folder-favorites", QStyle::SP_DirHomeIcon},
    {"afOuvrirTout", "drive-harddisk", QStyle::SP_DriveHDIcon},
    {"afOuvrirPlayList", "document-open-recent", QStyle::SP_FileDialogListView},
    {"afSauverListe", "document-save-as", QStyle::SP_DialogSaveButton},
    {"amDossierParent", "folder", QStyle::SP_FileDialogToParent},
    {"avMute", "audio-volume-high", QStyle::SP_MediaVolume},
    {"avPlayStop", "media-playback-start", QStyle::SP_MediaPlay},
    {"amAfficherSliders", "transform-move", QStyle::SP_ArrowRight},
    {"afViderListe", "edit-clear", QStyle::SP_DialogResetButton},
    {"afSelectionnerTout", "edit-select-all", QStyle::SP_DialogApplyButton},
    {"afOptions", "preferences-system", QStyle::SP_FileDialogDetailedView},
    {"afApropos", "help-about", QStyle::SP_MessageBoxQuestion},
    {"afQuitter", "application-exit", QStyle::SP_DialogCloseButton},
    {"afInterrompre", "process-stop", QStyle::SP_BrowserStop},
    {"amSupprimerFichier", "user-trash", QStyle::SP_TrashIcon},
    {"amOterFichier", "list-remove", QStyle::SP_DialogDiscardButton},
    {"amRiffHeader", "document-properties", QStyle::SP_FileDialogInfoView},
    {"amDefaultPlayer", "applications-multimedia", QStyle::SP_MediaPlay},
};

}  // namespace

QIcon actionIcon(std::string_view actionName) {
    if (actionName == "amAfficherIncrustation") {
        const QIcon drawn = drawnInlayIcon();
        return QIcon::fromTheme(QStringLiteral("insert-text"), drawn);
    }
    for (const IconRow& row : kIcons) {
        if (row.action != actionName) continue;
        const QIcon fallback = QApplication::style()->standardIcon(row.fallback);
        return QIcon::fromTheme(QString::fromLatin1(row.themeName), fallback);
    }
    return {};
}

QIcon muteIcon(bool muted) {
    return muted ? themed("audio-volume-muted", QStyle::SP_MediaVolumeMuted)
                 : themed("audio-volume-high", QStyle::SP_MediaVolume);
}

QIcon playIcon(bool playing) {
    return playing ? themed("media-playback-pause", QStyle::SP_MediaPause)
                   : themed("media-playback-start", QStyle::SP_MediaPlay);
}

}  // namespace moraven
