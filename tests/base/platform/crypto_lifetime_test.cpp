// A thread that used OpenSSL and ends after the main thread has returned
// frees its OpenSSL state once the program keeps that state until exit;
// OpenSSL's own exit clean-up would have left it behind.
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

QString leftBehind(const QStringList &arguments)
{
    QProcess probe;
    probe.start(CLIPSNARE_CRYPTO_EXIT_PROBE, arguments);
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return "the probe failed: " + QString::fromLocal8Bit(probe.readAllStandardError());
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
}

TEST(CryptoLifetime, AThreadEndingLastFreesItsState)
{
    EXPECT_NE(leftBehind({}), "0") << "with OpenSSL's exit clean-up the late thread's state stays";
    EXPECT_EQ(leftBehind({"keep"}), "0");
}

} // namespace
