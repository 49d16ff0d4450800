// What the main window tells the user when a video host is reached over an
// encrypted connection: the monitor cannot see its links, and without a word
// the program would look broken. Names come from traffic anyone can forge:
// a few balloons a minute at most, then one that sums up the rest.
#pragma once

#include "traffic/recent_names.h"

#include <QString>

#include <functional>
#include <optional>

namespace clipsnare {

class EncryptedNotice {
public:
    static constexpr const char *kTitle = "Encrypted connection";
    static constexpr int kBalloonsPerMinute = 3;
    static constexpr qint64 kMinuteMs = 60000;
    static constexpr std::size_t kMostTold = 4096;

    // Milliseconds from any fixed point.
    using Clock = std::function<qint64()>;
    explicit EncryptedNotice(Clock clock = {});

    // The balloon's text for this host, or none: the user has switched these
    // notices off, was told about the host already in this run, or has seen
    // enough balloons this minute (the host then goes into the summary).
    std::optional<QString> noticeFor(const QString &host);
    // When hosts were held back: how long (ms) until their summary is due.
    std::optional<qint64> summaryDueIn() const;
    // The summary of the hosts held back, once it is due; counting starts over.
    std::optional<QString> takeSummary();
    // Monitoring starts again: every host may be told once more.
    void newRun();

private:
    Clock clock_;
    traffic::RecentNames told_{kMostTold};
    std::optional<qint64> minuteStart_; // of the first balloon of this minute
    int balloons_ = 0;
    int heldBack_ = 0;
};

} // namespace clipsnare
