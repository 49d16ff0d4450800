// A label that reads as a link: its caption changes while the pointer is
// over it (the hover caption), it is drawn in the desktop's link colour and
// underlined on hover, and a click is reported.
#pragma once

#include <QLabel>

namespace controls {

class HoverLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit HoverLinkLabel(const QString &caption = {}, QWidget *parent = nullptr);

    void setNormalCaption(const QString &caption);
    QString NormalCaption() const { return normal_; }
    void setMouseOverCaption(const QString &caption);
    QString MouseOverCaption() const { return hover_; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showState();

    QString normal_;
    QString hover_;
    bool hovered_ = false;
};

} // namespace controls
