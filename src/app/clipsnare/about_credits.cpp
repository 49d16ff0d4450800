/*
 * Reads the credit lines after checking the file's SHA-256, and scrolls them through a fixed set
 * of rows. CreditsScroller puts one boxful of empty lines in front of the file's lines. tick()
 * moves every row up a step, and rows() shows a window over the list that wraps with a modulo.
 */
#include "clipsnare/about_credits.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace clipsnare {

CreditsFile loadCredits(const QString &path, const QByteArray &expectedSha256)
{
    CreditsFile credits;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        credits.problem = CreditsFile::Problem::Unreadable;
        return credits;
    }
    constexpr qint64 kLargest = 1 << 20;
    const QByteArray bytes = file.read(kLargest);
    // When the file is larger than 1 MiB, atEnd() is false after the read, so it is called
    // unreadable instead of a prefix being hashed.
    if (!file.atEnd() || file.error() != QFile::NoError) {
        credits.problem = CreditsFile::Problem::Unreadable;
        return credits;
    }
    // The expected hex is lowered before the compare, so it may be given in either case.
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != expectedSha256.toLower()) {
        credits.problem = CreditsFile::Problem::Altered;
        return credits;
    }
    if (bytes.isEmpty())
        return credits;
    credits.lines = QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r?\n")));
    if (credits.lines.last().isEmpty())
        credits.lines.removeLast(); // the end of the last line, not a line of its own
    return credits;
}

QString shippedCreditsPath()
{
    return QCoreApplication::applicationDirPath() + "/image.clx";
}

QByteArray shippedCreditsSha256()
{
    return QByteArrayLiteral(CLIPSNARE_CREDITS_SHA256);
}

CreditsScroller::CreditsScroller(const QStringList &fileLines, int boxWidth, int boxHeight, int lineHeight, int step,
                                 const std::function<int(const QString &)> &textWidth)
    : lineHeight_(std::max(1, lineHeight)), visibleCount_(boxHeight / lineHeight_ + 1), step_(step)
{
    for (int i = 0; i < visibleCount_; ++i)
        lines_ << QString();
    lines_ += fileLines;
    for (const QString &line : lines_)
        x_.push_back((boxWidth - textWidth(line)) / 2);
}

void CreditsScroller::tick()
{
    offset_ -= step_;
    // With step 3 and lineHeight 15, the sixth tick takes offset to -18; offset goes back to 0 and
    // every row moves one line on.
    if (offset_ < -lineHeight_) {
        offset_ = 0;
        firstLine_ = (firstLine_ + 1) % static_cast<int>(lines_.size());
    }
}

std::vector<CreditsScroller::Row> CreditsScroller::rows() const
{
    std::vector<Row> rows;
    const int n = static_cast<int>(lines_.size());
    for (int k = 1; k <= visibleCount_; ++k) {
        const int line = (firstLine_ + k) % n;
        rows.push_back({lines_[line], x_[static_cast<std::size_t>(line)], offset_ + (k - 1) * lineHeight_});
    }
    return rows;
}

} // namespace clipsnare
