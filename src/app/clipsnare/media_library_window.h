// The online media library: eight slots that browse the folders of shared
// video links on the maker's web site, and a player that plays the chosen
// video with its title, description, folder and poster.
#pragma once

#include "config/own_connections.h"
#include "config/deployment_config.h"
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

class Form4 : public QWidget {
    Q_OBJECT
public:
    Form4(config::OwnConnections &own, const config::DeploymentConfig &config, QWidget *parent = nullptr);

    // The one library window: made when first asked for, shown and raised.
    static Form4 *open(config::OwnConnections &own, const config::DeploymentConfig &config,
                       const QWidget *beside = nullptr);

    // Slots, top to bottom: the caption (a leading "\" marks a folder), the
    // entry's id kept with it, the clickable area and the icon.
    std::array<QLabel *, medialib::kLibrarySlots> Label2{};
    std::array<QString, medialib::kLibrarySlots> ids{};
    std::array<QLabel *, medialib::kLibrarySlots> Image11{};
    std::array<QLabel *, medialib::kLibrarySlots> Image2{};

    controls::ElidedLabel *videotitle;
    QPlainTextEdit *description;
    QPlainTextEdit *videopath;
    player::EmbeddedPlayer *videourl;
    QLabel *Label4;
    controls::HoverLinkLabel *postedby;
    QString postedbyId;
    QFrame *movieload;
    QLabel *Label1;
    QFrame *waiter;
    QLabel *Label3;
    QFrame *framehover;
    controls::Button *Button3;
    controls::Button *Button1;
    QLabel *Label13, *Label14, *Label15, *Label5;
    QLineEdit *Text2;
    controls::Button *Button6;

    // The server's answer to one address (see LibraryFetch); the waiting
    // panel shows meanwhile.
    void GetDataFromServer(const QString &url);
    // A click on slot i: a folder lists its entries, a video plays.
    void slotClicked(int index);
    void Button3_Click();
    void Button1_Click();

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
    void applyFolder(const QString &reply);
    void applyVideo(const QString &reply);
    void showError(const medialib::LibraryError &error);
    QRect twipsRect(int left, int top, int width, int height) const;
    // The picture of a folder listing's icon path; a neutral one when there
    // is none.
    static QPixmap folderIcon(const QString &iconPath);

    config::DeploymentConfig config_;
    void (Form4::*pending_)(const QString &) = nullptr;
    int fetching_ = 0;
};

} // namespace clipsnare
