// Programs of the build as a user without capture rights meets them: copied
// with libpktwell.so into a 0755 folder that user reaches (the checkout may
// lie under /root, which is 0700), and the capture helper copied there with
// cap_net_raw, the one right the package gives. Started as "nobody" with
// setpriv and a home of their own in the folder. Root only.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class RightlessCopies {
public:
    static constexpr int kNobody = 65534;

    // Copies these programs of the build (and libpktwell.so and the helper).
    explicit RightlessCopies(const QStringList &programs);
    // Empty when the folder is ready; else what went wrong.
    const QString &problem() const { return problem_; }

    QString path(const QString &name) const { return dir_.filePath(name); }
    // The user's home and XDG folders, theirs to write.
    QString home() const { return dir_.filePath("home"); }
    // HOME and the XDG folders in home(); with DISPLAY and a copy of the
    // desktop's cookie when the test runs on one.
    QProcessEnvironment environment() const;
    // Hands what was written into home() since to the user.
    void giveHomeToTheUser() const;

    // Starts a copy as nobody, with no groups, in this environment.
    void startAsNobody(QProcess &process, const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment) const;

    // The CapPrm and CapEff lines of a process; "" once it is gone.
    static QString capabilities(qint64 pid);
    static QString noCapabilities() { return "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"; }
    // Whether a process runs (is there, and no zombie).
    static bool running(qint64 pid);
    // The capture helper a process started (a child of any of its threads),
    // 0 when there is none.
    static qint64 helperOf(qint64 pid);

private:
    QTemporaryDir dir_{QDir::tempPath() + "/rights-XXXXXX"};
    QString problem_;
};

} // namespace testsupport
