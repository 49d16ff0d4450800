/*
 * Rate-limits the encrypted-host balloons. noticeFor allows kBalloonsPerMinute balloons per minute
 * window and counts any further new hosts as held back. summaryDueIn and takeSummary report that
 * count once the window has ended, and newRun resets all of it.
 */
#include "clipsnare/encrypted_notice.h"

#include "config/setting_keys.h"

#include <QElapsedTimer>

namespace clipsnare {

EncryptedNotice::EncryptedNotice(Clock clock) : clock_(std::move(clock))
{
    // With no clock given, milliseconds come from a timer started here; it is shared into the
    // lambda so that it outlives the constructor.
    if (!clock_) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        clock_ = [started] { return started->elapsed(); };
    }
}

std::optional<QString> EncryptedNotice::noticeFor(const QString &host)
{
    if (config::ReadSettingNumber(config::SettingKey::EncryptedNotice) == 0)
        return std::nullopt;
    // Over TLS and QUIC alike: the user needs to hear it once.
    if (!told_.insert(host.toStdString()))
        return std::nullopt;
    const qint64 now = clock_();
    // A new window starts only when nothing is held back; otherwise it stays open until
    // takeSummary resets it. E.g. four new hosts in one minute: three balloons, and the fourth is
    // held with its summary due at minuteStart + 60000.
    if (!minuteStart_ || (now - *minuteStart_ >= kMinuteMs && heldBack_ == 0)) {
        minuteStart_ = now;
        balloons_ = 0;
    }
    if (balloons_ >= kBalloonsPerMinute) {
        ++heldBack_;
        return std::nullopt;
    }
    ++balloons_;
    return QStringLiteral("%1 is reached over an encrypted connection: its videos cannot be caught here.").arg(host);
}

std::optional<qint64> EncryptedNotice::summaryDueIn() const
{
    if (heldBack_ == 0 || !minuteStart_)
        return std::nullopt;
    return std::max<qint64>(0, *minuteStart_ + kMinuteMs - clock_());
}

std::optional<QString> EncryptedNotice::takeSummary()
{
    const std::optional<qint64> due = summaryDueIn();
    if (!due || *due > 0)
        return std::nullopt;
    const int count = std::exchange(heldBack_, 0);
    minuteStart_.reset();
    balloons_ = 0;
    return QStringLiteral("%1 more hosts were reached over encrypted connections: their videos cannot be caught here.")
        .arg(count);
}

void EncryptedNotice::newRun()
{
    told_.clear();
    minuteStart_.reset();
    balloons_ = 0;
    heldBack_ = 0;
}

} // namespace clipsnare
