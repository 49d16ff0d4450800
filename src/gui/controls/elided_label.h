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
    // Text a little too long is first drawn smaller, down to this share of
    // the font's size (1: never), and cut only when that is not enough.
    void setSmallestScale(qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateToolTip();
    // The font the text is drawn in: the label's, or smaller to fit.
    QFont fittedFont() const;

    Qt::TextElideMode mode_ = Qt::ElideRight;
    qreal smallestScale_ = 1;
};

} // namespace controls
