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

    QTimer *Timer1;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<CreditsScroller> scroller_;
};

class aboutus : public QDialog {
    Q_OBJECT
public:
    // The credits come from `creditsPath` and must match `creditsSha256`.
    explicit aboutus(const config::DeploymentConfig &config, QWidget *parent = nullptr,
                     const QString &creditsPath = shippedCreditsPath(),
                     const QByteArray &creditsSha256 = shippedCreditsSha256());

    QLabel *Label1, *Label4, *Label5, *Label6, *Label7, *Label8;
    controls::HoverLinkLabel *HoverLinkLabel1;
    controls::HoverLinkLabel *HoverLinkLabel2;
    controls::Button *Command1;
    QLabel *Image1;
    CreditsBox *picCredits;

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CreditsFile credits_;
    bool loaded_ = false;
};

} // namespace clipsnare
