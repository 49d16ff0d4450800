// A label for fixed-size windows: text that does not fit ends in "…", and
// the whole text is then its tooltip. text() keeps the whole text.
#pragma once

#include <QLabel>

namespace controls {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Hides QLabel::setText: the tooltip follows the text.
    void setText(const QString &text);

    QSize minimumSizeHint() const override;
    // True when the text is cut at the label's present width.
    bool isElided() const;
    // The text as it is drawn, "…" and all.
    QString shownText() const;
    // Where the cut goes: the end (the default), or the middle where both
    // ends matter (an error's start and its reason).
    void setElideMode(Qt::TextElideMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateToolTip();

    Qt::TextElideMode mode_ = Qt::ElideRight;
};

} // namespace controls
