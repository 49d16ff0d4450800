/*
 * Prepares a temporary folder where programs of the build run as user 65534. The constructor
 * copies the programs, the library and the capture helper, gives the helper cap_net_raw with
 * setcap, and makes a home owned by that user; the first step to fail leaves its reason in
 * problem_ and returns. environment() and startAsNobody() then launch a copy through setpriv
 * inside that home, while the static helpers read /proc for a process's capabilities, liveness and
 * capture-helper child. After a test writes into home(), giveHomeToTheUser() must run again for
 * the user to reach the new files.
 */
#include "support/rightless_copies.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

RightlessCopies::RightlessCopies(const QStringList &programs)
{
    // The temporary folder is created private to its owner; 0755 lets the other user enter it and
    // run the copies.
    if (!dir_.isValid() || ::chmod(QFile::encodeName(dir_.path()).constData(), 0755) != 0) {
        problem_ = "no folder for the copies";
        return;
    }
    // The library and the capture helper are copied along with whatever programs were asked for.
    for (const QString &file : programs + QStringList{"libpktwell.so", "clipsnare-capture"}) {
        if (!QFile::copy(QStringLiteral(CLIPSNARE_BIN_DIR "/") + file, dir_.filePath(file))) {
            problem_ = "cannot copy " + file;
            return;
        }
    }
    // QProcess::execute returns a nonzero value when setcap fails, cannot start or crashes, so
    // each of these stops here.
    if (QProcess::execute("setcap", {"cap_net_raw+eip", dir_.filePath("clipsnare-capture")}) != 0) {
        problem_ = "setcap failed on the helper copy";
        return;
    }
    // runtime exists before the handover, and it is narrowed to 0700 afterwards, as an XDG runtime
    // folder is private to its owner.
    QDir().mkpath(home() + "/runtime");
    giveHomeToTheUser();
    ::chmod(QFile::encodeName(home() + "/runtime").constData(), 0700);

    // The desktop's cookie, where the user may read it.
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        QProcess xauth;
        // xauth extract writes the display's cookie to standard output; if it gives nothing, the
        // cookie file is still written empty and handed over.
        xauth.start("xauth", {"extract", "-", display});
        xauth.waitForFinished(5000);
        QFile cookie(home() + "/Xauthority");
        if (cookie.open(QIODevice::WriteOnly))
            cookie.write(xauth.readAllStandardOutput());
        cookie.close();
        // A failed chown is recorded, but the constructor goes on.
        if (::chown(QFile::encodeName(cookie.fileName()).constData(), kNobody, kNobody) != 0)
            problem_ = "cannot hand the desktop's cookie over";
    }
}

QProcessEnvironment RightlessCopies::environment() const
{
    QProcessEnvironment environment;
    environment.insert("HOME", home());
    // Every XDG folder lies inside home(), so the user needs to write nowhere else; PATH is
    // narrowed to the system folders.
    environment.insert("XDG_CONFIG_HOME", home() + "/config");
    environment.insert("XDG_DATA_HOME", home() + "/data");
    environment.insert("XDG_CACHE_HOME", home() + "/cache");
    environment.insert("XDG_RUNTIME_DIR", home() + "/runtime");
    environment.insert("PATH", "/usr/bin:/bin");
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        environment.insert("DISPLAY", display);
        environment.insert("XAUTHORITY", home() + "/Xauthority");
    }
    // A sanitized build's settings go along, its leak suppressions copied
    // where the user can read them.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            environment.insert(name, qEnvironmentVariable(name));
    if (qEnvironmentVariableIsSet("LSAN_OPTIONS")) {
        QString options = qEnvironmentVariable("LSAN_OPTIONS");
        // The suppressions path is captured up to the next colon.
        const QRegularExpressionMatch file = QRegularExpression("suppressions=([^:]+)").match(options);
        const QString copy = dir_.filePath("lsan.supp");
        // The copy is made once and then reused; if no copy can be made, the original path stays
        // in the options.
        if (file.hasMatch() && (QFile::exists(copy) || QFile::copy(file.captured(1), copy)))
            options.replace(file.capturedStart(1), file.capturedLength(1), copy);
        environment.insert("LSAN_OPTIONS", options);
    }
    return environment;
}

void RightlessCopies::giveHomeToTheUser() const
{
    ::chown(QFile::encodeName(home()).constData(), kNobody, kNobody);
    // lchown changes the owner of symbolic links themselves rather than of their targets.
    QDirIterator each(home(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (each.hasNext())
        ::lchown(QFile::encodeName(each.next()).constData(), kNobody, kNobody);
}

void RightlessCopies::startAsNobody(QProcess &process, const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment) const
{
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home());
    // setpriv sets the real and effective uid and gid to 65534 and clears supplementary groups
    // before running the copy from this folder; the call waits up to 10 seconds for the start.
    process.start("setpriv",
                  QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", path(program)} + arguments);
    process.waitForStarted(10000);
}

QString RightlessCopies::capabilities(qint64 pid)
{
    // Empty when /proc has no entry for the pid.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    QString lines;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("CapPrm") || line.startsWith("CapEff"))
            lines += QString::fromLatin1(line) + '\n';
    return lines;
}

bool RightlessCopies::running(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // A zombie counts as not running, and so does a status with no State line.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return !line.contains("zombie");
    return false;
}

qint64 RightlessCopies::helperOf(qint64 pid)
{
    // Children are listed under the thread that forked them, so every thread is scanned. comm
    // holds at most 15 characters, hence the cut-off name prefix.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + "/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().simplified().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
            if (!child.isEmpty() && name.open(QIODevice::ReadOnly) && name.readAll().startsWith("clipsnare-captu"))
                return child.toLongLong();
        }
    }
    return 0;
}

} // namespace testsupport
