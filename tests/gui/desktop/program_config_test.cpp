// A window program's configuration: read once, and a broken file said once.
#include "desktop/message_box.h"
#include "desktop/program_config.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Records every message box and answers Ok. deploymentFile writes a deployment.ini in a temporary
// directory and points CLIPSNARE_DEPLOYMENT at it. TearDown unsets the variable so no later test
// reads that file.
class ProgramConfig : public testing::Test {
protected:
    void SetUp() override
    {
        desktop::MessageBox::setAnswerer([this](const desktop::MessageBox::Request &r) {
            boxes.push_back(r);
            return desktop::MessageBox::Answer::Ok;
        });
    }
    void TearDown() override
    {
        desktop::MessageBox::setAnswerer({});
        qunsetenv("CLIPSNARE_DEPLOYMENT");
    }
    // The deployment file a program started now would read.
    void deploymentFile(const QByteArray &text)
    {
        QFile file(dir.filePath("deployment.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        qputenv("CLIPSNARE_DEPLOYMENT", QFile::encodeName(file.fileName()));
    }

    QTemporaryDir dir;
    std::vector<desktop::MessageBox::Request> boxes;
};

TEST_F(ProgramConfig, AGoodFileIsReadWithoutAWord)
{
    // A [Servers] section with UpdateHost fills updateHost.
    deploymentFile("[Servers]\nUpdateHost=upd.example:8080\n");
    EXPECT_EQ(desktop::loadDeploymentConfig("reelview").updateHost, "upd.example:8080");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramConfig, ABrokenOrMissingFileIsSaidOnceAndTheBuiltInValuesServe)
{
    // Either failure gives exactly the built-in config and one exclamation box titled with the
    // program name passed in. Its text starts with Deployment file and names the problem.
    struct {
        const char *why;
        std::optional<QByteArray> text;
        const char *says;
    } cases[] = {
        {"malformed", QByteArray("[Servers]\nthis line is no key\n"), "is malformed"},
        {"missing", std::nullopt, "cannot be read"},
    };
    for (const auto &c : cases) {
        // Boxes are cleared for each case, so each case must show its own single box.
        boxes.clear();
        if (c.text)
            deploymentFile(*c.text);
        else
            qputenv("CLIPSNARE_DEPLOYMENT", QFile::encodeName(dir.filePath("absent.ini")));
        EXPECT_EQ(desktop::loadDeploymentConfig("linkseek"), config::DeploymentConfig::builtIn()) << c.why;
        ASSERT_EQ(boxes.size(), 1u) << c.why;
        EXPECT_EQ(boxes[0].title, "linkseek");
        EXPECT_EQ(boxes[0].icon, desktop::MessageBox::Icon::Exclamation);
        EXPECT_TRUE(boxes[0].text.startsWith("Deployment file ")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(c.says)) << boxes[0].text.toStdString();
    }
}

} // namespace
