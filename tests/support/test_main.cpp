#include "platform/crypto_lifetime.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#ifdef CLIPSNARE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <memory>

namespace {

// No test may touch the real settings: each one starts with empty, private
// configuration, runtime and data folders.
class FreshConfigHome : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", dir_->path().toLocal8Bit());
        // Private runtime and data folders too: single-instance locks, file
        // associations.
        runtime_ = std::make_unique<QTemporaryDir>();
        QFile::setPermissions(runtime_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit());
        data_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
    }
    void OnTestEnd(const testing::TestInfo &) override
    {
        dir_.reset();
        runtime_.reset();
        data_.reset();
    }

    std::unique_ptr<QTemporaryDir> dir_, runtime_, data_;
};

} // namespace

int main(int argc, char **argv)
{
    platform::keepCryptoStateUntilExit();
    // Offscreen unless a caller chose a platform and a display is there to
    // take it (the desktop checks skip offscreen).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigHome);
    return RUN_ALL_TESTS();
}
