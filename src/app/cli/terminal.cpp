/*
 * Terminal input and output shared by the commands. say and usageError write to standard error,
 * writeOutput buffers standard output and remembers the errno of the first failed write, and
 * flushOutput reports it later. A ProgressLine redraws one line in place with a carriage return
 * and an erase-to-end-of-line escape; drawnLine lets say clear that line first, so a message never
 * lands on it.
 */
#include "cli/terminal.h"

#include "cli/exit_status.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

ProgressLine *drawnLine = nullptr; // the line a message must not land on
// Never reset, so every later flushOutput reports this first cause instead of the errno of fflush.
int outputError = 0; // errno of the first write to standard output that failed

} // namespace

void say(const QString &text)
{
    if (drawnLine)
        drawnLine->clear();
    std::fprintf(stderr, "%s: %s\n", kProgram, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int usageError(const QString &command, const QString &reason)
{
    const QByteArray where = command.isEmpty() ? QByteArray(kProgram) : kProgram + (' ' + command.toLocal8Bit());
    std::fprintf(stderr, "%s: %s%s\nTry '%s --help' for more information.\n", kProgram,
                 command.isEmpty() ? "" : (command + ": ").toLocal8Bit().constData(), reason.toLocal8Bit().constData(),
                 where.constData());
    return kExitUsage;
}

void writeOutput(QByteArrayView bytes)
{
    // Cleared first, so that a short write which leaves errno unset is recorded as EIO.
    errno = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.data(), 1, size, stdout) != size && outputError == 0)
        outputError = errno ? errno : EIO;
}

OutputState flushOutput()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return {};
    const int error = outputError ? outputError : errno;
    // EPIPE means the reader closed the pipe, as "| head" does; callers end quietly instead of
    // reporting it.
    if (error == EPIPE)
        return {.ok = false, .readerGone = true};
    return {.ok = false, .why = QString::fromLocal8Bit(std::strerror(error ? error : EIO))};
}

// Auto draws only when standard error is a terminal, so redirected logs get no carriage-return
// lines.
ProgressLine::ProgressLine(Show show) : enabled_(show == Show::Always || (show == Show::Auto && isatty(STDERR_FILENO)))
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::draw(const QString &text)
{
    write(text, false);
}

void ProgressLine::clear()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    if (drawnLine == this)
        drawnLine = nullptr;
}

void ProgressLine::finish(const QString &text)
{
    write(text, true);
}

// Over the line drawn last; a final one ends the line and is drawn over no
// more.
void ProgressLine::write(const QString &text, bool final)
{
    if (!enabled_)
        return;
    std::fprintf(stderr, "\r\033[K%s%s", text.toLocal8Bit().constData(), final ? "\n" : "");
    std::fflush(stderr);
    drawn_ = !final;
    if (!final)
        drawnLine = this;
    else if (drawnLine == this)
        drawnLine = nullptr;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    // For 1536 bytes, value is 1.5 in KiB with two decimals, giving "1.50 KiB". The loop stops at
    // TiB, so larger sizes stay in TiB.
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Three significant digits, as a reader compares them.
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

QString rateText(double bytesPerSecond)
{
    return sizeText(static_cast<qint64>(bytesPerSecond)) + "/s";
}

} // namespace cli
