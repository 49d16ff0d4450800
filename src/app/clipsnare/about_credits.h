// The About box's credits: the file that holds them, checked against
// tampering, and the scroller that moves them up the box.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace clipsnare {

struct CreditsFile {
    enum class Problem { None, Unreadable, Altered };
    Problem problem = Problem::None;
    QStringList lines;
};

// Reads the credit lines (CR LF or LF line ends, each line as it stands)
// after checking the file's SHA-256 against `expectedSha256` (hex): a file
// that was changed is not read.
CreditsFile loadCredits(const QString &path, const QByteArray &expectedSha256);

// The credits file shipped beside the program, and its digest.
QString shippedCreditsPath();
QByteArray shippedCreditsSha256();

// Moves the lines up the box a step per frame; after the last line comes
// one boxful of empty lines, then the first line again.
class CreditsScroller {
public:
    struct Row {
        QString text;
        int x = 0;
        int y = 0;
    };

    // `textWidth` measures a line in the box's font.
    CreditsScroller(const QStringList &fileLines, int boxWidth, int boxHeight, int lineHeight, int step,
                    const std::function<int(const QString &)> &textWidth);

    void tick();
    std::vector<Row> rows() const;
    int visibleCount() const { return visibleCount_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }

private:
    QStringList lines_;
    std::vector<int> x_;
    int lineHeight_;
    int visibleCount_;
    int step_;
    int offset_ = 0;
    int firstLine_ = 0;
};

} // namespace clipsnare
