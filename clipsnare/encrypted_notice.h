// What the main window tells the user when a video host is reached over an
// encrypted connection: the monitor cannot see its links, and without a word
// the program would look broken.
#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace clipsnare {

class EncryptedNotice {
public:
    static constexpr const char *kTitle = "Encrypted connection";

    // The text for this host, or none when the user has switched these
    // notices off or was told about the host already in this run.
    std::optional<QString> noticeFor(const QString &host);
    // Monitoring starts again: every host may be told once more.
    void newRun() { told_.clear(); }

private:
    QSet<QString> told_;
};

} // namespace clipsnare
