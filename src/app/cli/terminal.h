// What clipsnare-cli says and where: diagnostics, status and progress on
// standard error, after the program's name; standard output is for data
// alone (scan's lines, fetch -o -).
#pragma once

#include <QByteArrayView>
#include <QString>

namespace cli {

inline constexpr const char *kProgram = "clipsnare-cli";

// "clipsnare-cli: TEXT" on standard error, below a progress line if one is
// drawn.
void say(const QString &text);

// A usage error of COMMAND (empty: of the program): its reason, then where
// the help is. Returns kExitUsage.
int usageError(const QString &command, const QString &reason);

// Data on standard output. Every write goes through here so that the first
// failure's reason is kept: stdio forgets it by the time of the flush.
void writeOutput(QByteArrayView bytes);

// Standard output as the data went: false once a write failed. A reader
// that went away (a closed pipe) is `readerGone`; anything else says why.
struct OutputState {
    bool ok = true;
    bool readerGone = false;
    QString why;
};
// Flushes standard output and says how that went.
OutputState flushOutput();

// One line on standard error that redraws itself (a transfer's progress),
// drawn where standard error is a terminal unless told otherwise.
class ProgressLine {
public:
    enum class Show { Auto, Always, Never };
    explicit ProgressLine(Show show);
    ~ProgressLine();

    bool shown() const { return enabled_; }
    void draw(const QString &text);
    // Takes the line away, so that a message can stand where it was.
    void clear();
    // Leaves the last text standing and goes to the next line.
    void finish(const QString &text);

private:
    void write(const QString &text, bool final);
    bool enabled_;
    bool drawn_ = false;
};

// Sizes as a terminal user reads them, binary units said as such:
// "512 B", "3.20 KiB", "40.0 MiB", "293 KiB", "1.21 GiB".
QString sizeText(qint64 bytes);
// A rate in the same units, per second.
QString rateText(double bytesPerSecond);

} // namespace cli
