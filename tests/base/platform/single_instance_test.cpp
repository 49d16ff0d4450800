// One running copy: a second start finds the lock taken and can ask the
// first copy to come forward; nothing else it sends does anything.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>

namespace {

TEST(SingleInstance, ASecondStartAsksTheFirstToShow)
{
    platform::SingleInstance first("single-instance-test");
    ASSERT_TRUE(first.acquire());
    QSignalSpy shown(&first, &platform::SingleInstance::showRequested);
    platform::SingleInstance second("single-instance-test");
    EXPECT_FALSE(second.acquire()) << "the lock is taken";
    EXPECT_TRUE(platform::SingleInstance::askRunningCopyToShow("single-instance-test"));
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, NobodyToAsk)
{
    EXPECT_FALSE(platform::SingleInstance::askRunningCopyToShow("single-instance-none"));
}

// Whatever else a local program sends is no request; a flood is not read.
TEST(SingleInstance, OtherBytesAskNothing)
{
    platform::SingleInstance first("single-instance-junk");
    ASSERT_TRUE(first.acquire());
    QSignalSpy shown(&first, &platform::SingleInstance::showRequested);
    QString path = platform::SingleInstance::lockPath("single-instance-junk");
    path.chop(5);
    for (const QByteArray &junk : {QByteArray("SHOW\n"), QByteArray("sho"), QByteArray(1 << 20, 's')}) {
        QLocalSocket socket;
        socket.connectToServer(path + ".socket");
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(junk);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    }
    EXPECT_FALSE(shown.wait(500));
}

} // namespace
