// The online media library: eight slots that browse the folders of shared
// video links on the maker's web site, and a player that plays the chosen
// video with its title, description, folder and poster.
#pragma once

#include "config/deployment_config.h"
#include "config/own_connections.h"
#include "medialib/library_replies.h"

#include <QWidget>

#include <array>

namespace controls {
class Button;
class ElidedLabel;
class HoverLinkLabel;
} // namespace controls
namespace player {
class EmbeddedPlayer;
}
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace clipsnare {

class MediaLibraryWindow : public QWidget {
    Q_OBJECT
public:
    MediaLibraryWindow(config::OwnConnections &own, const config::DeploymentConfig &config, QWidget *parent = nullptr);

    // The one library window: made when first asked for, shown and raised.
    static MediaLibraryWindow *open(config::OwnConnections &own, const config::DeploymentConfig &config,
                                    const QWidget *beside = nullptr);

    // The entry the slot shows (counted from the top), as the server named it.
    const QString &slotId(int slot) const { return slotIds_.at(slot); }
    // Who posted the video that plays, as the server named them.
    const QString &postedById() const { return postedById_; }

    // The server's answer to one address (see LibraryFetch); the waiting
    // panel shows meanwhile.
    void fetchFromServer(const QString &url);
    // A click on slot i: a folder lists its entries, a video plays.
    void slotClicked(int index);
    void enlargePlayer(); // the full-size button
    void shrinkPlayer(); // the button that brings the player back

    // The address of a folder's listing and of a video's record, each with
    // a fresh number that no cache has seen.
    QString folderAddress(const QString &id);
    QString videoAddress(const QString &id);

signals:
    // A reply has been applied (or found without its markers).
    void replyHandled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Slots, top to bottom: the caption (a leading "\" marks a folder), the
    // entry's id kept with it, the clickable area and the icon.
    std::array<QLabel *, medialib::kLibrarySlots> slotCaptions_{};
    std::array<QString, medialib::kLibrarySlots> slotIds_{};
    std::array<QLabel *, medialib::kLibrarySlots> slotAreas_{};
    std::array<QLabel *, medialib::kLibrarySlots> slotIcons_{};
    controls::ElidedLabel *videoTitle_;
    QPlainTextEdit *descriptionText_;
    QPlainTextEdit *pathText_;
    player::EmbeddedPlayer *player_;
    QLabel *postedByCaption_;
    controls::HoverLinkLabel *postedByLink_;
    QString postedById_;
    QFrame *playerLoading_;
    QLabel *playerLoadingText_;
    QFrame *connecting_;
    QLabel *connectingText_;
    QFrame *slotHover_;
    controls::Button *enlargeButton_;
    controls::Button *shrinkButton_;
    QLabel *descriptionCaption_, *nextPage_, *previousPage_, *searchNote_;
    QLineEdit *searchText_;
    controls::Button *searchButton_;

    void applyFolder(const QString &reply);
    void applyVideo(const QString &reply);
    void showError(const medialib::LibraryError &error);
    QRect twipsRect(int left, int top, int width, int height) const;
    // The picture of a folder listing's icon path; a neutral one when there
    // is none.
    static QPixmap folderIcon(const QString &iconPath);

    config::DeploymentConfig config_;
    void (MediaLibraryWindow::*pending_)(const QString &) = nullptr;
    int fetching_ = 0;
};

} // namespace clipsnare
