// The balloons about hosts reached over encrypted connections: each host
// once, and a flood of them summed up instead of a balloon each.
#include "clipsnare/encrypted_notice.h"
#include "config/setting_keys.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(EncryptedNotice, AFewBalloonsAMinuteThenOneSummary)
{
    // The clock lambda returns now, so the test moves time by hand: ten hosts one second apart.
    qint64 now = 0;
    clipsnare::EncryptedNotice notice([&now] { return now; });
    QStringList shown;
    for (int i = 0; i < 10; ++i) {
        if (const auto text = notice.noticeFor(QStringLiteral("h%1.video.test").arg(i)))
            shown << *text;
        now += 1000;
    }
    // Only kBalloonsPerMinute balloons show. The summary's "7 more" for 10 hosts means the other
    // three got balloons.
    ASSERT_EQ(shown.size(), clipsnare::EncryptedNotice::kBalloonsPerMinute);
    EXPECT_EQ(shown[0], "h0.video.test is reached over an encrypted connection: its videos cannot be caught here.");
    ASSERT_TRUE(notice.summaryDueIn());
    // now is 10000 after the loop, so the summary is due in 50000 ms.
    EXPECT_EQ(*notice.summaryDueIn(), 60000 - now) << "at the end of the minute the first balloon opened";
    EXPECT_FALSE(notice.takeSummary()) << "not before it is due";
    now = 60000;
    EXPECT_EQ(notice.takeSummary(),
              "7 more hosts were reached over encrypted connections: their videos cannot be caught here.");
    EXPECT_FALSE(notice.summaryDueIn());
    // A host counted in the summary is not told again.
    EXPECT_FALSE(notice.noticeFor("h9.video.test")) << "a host held back counts as told";
    EXPECT_TRUE(notice.noticeFor("next.video.test")) << "a new minute, new balloons";
}

TEST(EncryptedNotice, EachHostOnceAndSwitchedOff)
{
    clipsnare::EncryptedNotice notice([] { return qint64{0}; });
    EXPECT_TRUE(notice.noticeFor("a.video.test"));
    EXPECT_FALSE(notice.noticeFor("a.video.test"));
    // newRun forgets the hosts already told. Writing "0" to the setting stops every notice, even
    // for a new host.
    notice.newRun();
    EXPECT_TRUE(notice.noticeFor("a.video.test"));
    config::WriteSetting(config::SettingKey::EncryptedNotice, "0");
    EXPECT_FALSE(notice.noticeFor("b.video.test"));
}

} // namespace
