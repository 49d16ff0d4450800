// "About Us": the program's name, version and build date, the maker's
// addresses, and the credit lines scrolling up a box without end.
#pragma once

#include "clipsnare/about_credits.h"
#include "config/deployment_config.h"

#include <QDialog>

#include <optional>

namespace controls {
class Button;
}
namespace controls {
class HoverLinkLabel;
}
class QLabel;
class QTimer;

namespace clipsnare {

// The box the credits scroll in: dark, with light grey text.
class CreditsBox : public QWidget {
    Q_OBJECT
public:
    explicit CreditsBox(QWidget *parent = nullptr);
    // Starts scrolling these lines; without a call the box stays empty.
    void start(const QStringList &lines);
    const CreditsScroller *scroller() const { return scroller_ ? &*scroller_ : nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *scrollTimer_;
    std::optional<CreditsScroller> scroller_;
};

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // The credits come from `creditsPath` and must match `creditsSha256`.
    explicit AboutBox(const config::DeploymentConfig &config, QWidget *parent = nullptr,
                      const QString &creditsPath = shippedCreditsPath(),
                      const QByteArray &creditsSha256 = shippedCreditsSha256());

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *productName_, *maker_, *supportNote_, *version_, *libraryVersion_, *buildDate_;
    controls::HoverLinkLabel *emailLink_;
    controls::HoverLinkLabel *webSiteLink_;
    controls::Button *okButton_;
    QLabel *icon_;
    CreditsBox *creditsBox_;

    CreditsFile credits_;
    bool loaded_ = false;
};

} // namespace clipsnare
