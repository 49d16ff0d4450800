// Every label of the main program's windows shows its text as it is: much
// of it comes from servers and traffic, and markup there could draw anything.
#include "capture/pktwell_loader.h"
#include "clipsnare/about_box.h"
#include "clipsnare/download_window.h"
#include "clipsnare/download_windows.h"
#include "clipsnare/link_offer_window.h"
#include "clipsnare/main_window.h"
#include "clipsnare/media_library_window.h"
#include "clipsnare/news_window.h"
#include "clipsnare/quick_play_window.h"
#include "desktop/message_box.h"
#include "support/own_connections.h"
#include "support/plain_labels.h"

#include <gtest/gtest.h>

namespace {

TEST(PlainText, EveryLabelOfEveryWindow)
{
    const config::DeploymentConfig config = config::DeploymentConfig::builtIn();
    // The capture library is given a path that does not exist; only the main window's labels are
    // inspected here.
    capture::Pktwell library("/nonexistent/libpktwell.so");
    config::OwnConnections &own = testsupport::ownConnections();
    clipsnare::DownloadWindows downloads(own);
    clipsnare::LinkOfferWindow found(downloads, own, config);
    clipsnare::DownloadWindow download(own);
    clipsnare::MainWindow main(library, own, config);
    clipsnare::NewsWindow news(config);
    clipsnare::AboutBox about(config);
    clipsnare::MediaLibraryWindow library4(own, config);
    // Quick Play is obtained through open() rather than constructed, so it is a pointer and is
    // closed explicitly at the end; it gets an empty link.
    clipsnare::QuickPlayWindow *play = clipsnare::QuickPlayWindow::open(own, "");
    // Each window is paired with a name that is printed when its check fails.
    const std::pair<const char *, const QWidget *> windows[] = {
        {"Form1", &found},   {"frmdownload", &download}, {"frmMain", &main}, {"frmnews", &news},
        {"aboutus", &about}, {"Form4", &library4},       {"frmplay", play},
    };
    // labelsNotPlain returns an empty string when every label shows plain text; anything else
    // describes the offending labels.
    for (const auto &[name, window] : windows)
        EXPECT_EQ(testsupport::labelsNotPlain(*window), "") << name;
    play->close();
}

} // namespace
