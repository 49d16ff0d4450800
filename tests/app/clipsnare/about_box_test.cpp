#include "clipsnare/about_box.h"
#include "controls/button.h"
#include "controls/hover_link_label.h"
#include "support/answered_seams.h"
#include "support/controls.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class AboutBox : public testing::Test, protected testsupport::AnsweredSeams {
protected:
    QString credits(const QByteArray &content)
    {
        QString path = dir.filePath("image.clx");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return path;
    }
    static QByteArray sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    QTemporaryDir dir;
};

TEST_F(AboutBox, TextsLinksAndScrollingCredits)
{
    const QByteArray lines = "Alpha\r\n\r\nGamma\r\n";
    clipsnare::AboutBox about(config::DeploymentConfig::builtIn(), nullptr, credits(lines), sha256(lines));
    EXPECT_EQ(about.windowTitle(), "About Us");
    EXPECT_EQ(testsupport::child<QLabel>(about, "Label1")->text(), "VEXLUND CLIPSNARE");
    EXPECT_EQ(testsupport::child<QLabel>(about, "Label4")->text(), "A Product From Vexlund");
    EXPECT_EQ(testsupport::child<QLabel>(about, "Label5")->text(), "Please Support Us By Visiting Our Website...");
    EXPECT_EQ(testsupport::child<QLabel>(about, "Label6")->text(), "Version  : 2.00 Beta");
    EXPECT_EQ(testsupport::child<QLabel>(about, "Label7")->text(), "Media Library : 1.00 Alpha");
    EXPECT_EQ(testsupport::child<QLabel>(about, "Label8")->text(), "Build Date : 24/Sep/2009");
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(about, "HoverLinkLabel1")->NormalCaption(),
              "support@vexlund.com");
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(about, "HoverLinkLabel1")->MouseOverCaption(),
              "support@vexlund.com   ");
    EXPECT_EQ(testsupport::child<controls::HoverLinkLabel>(about, "HoverLinkLabel2")->text(), "http://www.vexlund.com");

    about.show();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::child<clipsnare::CreditsBox>(about, "picCredits")->scroller() != nullptr; }, 2000));
    const clipsnare::CreditsScroller &s = *testsupport::child<clipsnare::CreditsBox>(about, "picCredits")->scroller();
    EXPECT_EQ(s.lineCount(), s.visibleCount() + 3);
    EXPECT_EQ(testsupport::child<QTimer>(testsupport::child<clipsnare::CreditsBox>(about, "picCredits"), "Timer1")
                  ->interval(),
              30);
    EXPECT_TRUE(boxes.empty());

    emit testsupport::child<controls::HoverLinkLabel>(about, "HoverLinkLabel2")->clicked();
    EXPECT_EQ(opened, QStringList{"http://www.vexlund.com"});
    testsupport::child<controls::Button>(about, "Command1")->click();
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutBox, UnreadableCreditsLeaveAnEmptyBox)
{
    clipsnare::AboutBox about(config::DeploymentConfig::builtIn(), nullptr, dir.filePath("missing.clx"), sha256(""));
    about.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !boxes.empty(); }, 2000));
    EXPECT_EQ(boxes[0].text, "Could not load Credits");
    EXPECT_EQ(boxes[0].title, " Credits Demo");
    EXPECT_EQ(testsupport::child<clipsnare::CreditsBox>(about, "picCredits")->scroller(), nullptr);
    EXPECT_TRUE(about.isVisible());
}

// A changed credits file closes the About box only: the program, its
// monitor and its downloads go on.
TEST_F(AboutBox, AlteredCreditsCloseOnlyTheAboutBox)
{
    clipsnare::AboutBox about(config::DeploymentConfig::builtIn(), nullptr, credits("Mallory was here\r\n"),
                              sha256("Alpha\r\n"));
    bool closed = false;
    QObject::connect(&about, &QDialog::rejected, [&] { closed = true; });
    about.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed; }, 2000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, " Credits Demo");
    EXPECT_TRUE(boxes[0].text.contains("altered"));
    EXPECT_FALSE(about.isVisible());
}

} // namespace
