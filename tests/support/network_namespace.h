// A private network namespace for one test, deleted when the test leaves its
// scope, whichever assertion ends it. Needs root and iproute2.
#pragma once

#include "support/loopback.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class NetworkNamespace {
public:
    NetworkNamespace() : name_(QString::fromStdString("clipsnare-" + uniqueToken()))
    {
        created_ = QProcess::execute("ip", {"netns", "add", name_}) == 0;
    }
    ~NetworkNamespace()
    {
        if (created_)
            QProcess::execute("ip", {"netns", "del", name_});
    }
    NetworkNamespace(const NetworkNamespace &) = delete;
    NetworkNamespace &operator=(const NetworkNamespace &) = delete;

    bool created() const { return created_; }
    const QString &name() const { return name_; }
    // The arguments of `ip` that run a command inside.
    QStringList exec(const QStringList &command) const { return QStringList{"netns", "exec", name_} + command; }
    // Runs `ip link ...` inside; true when it succeeded.
    bool link(const QStringList &arguments) const
    {
        return QProcess::execute("ip", exec(QStringList{"ip", "link"} + arguments)) == 0;
    }

private:
    QString name_;
    bool created_ = false;
};

} // namespace testsupport
