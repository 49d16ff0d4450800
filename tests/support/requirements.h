// What a test needs of the machine beyond the build. On a developer's
// machine a missing tool skips the test and says what to install; where
// CI is set (.ci/run sets it), scripts/debian-packages.txt promised every
// one of them, so a missing tool fails the test instead of turning the run
// green by skipping.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>

namespace testsupport {

enum class Tool {
    Desktop, // an X desktop: scripts/with-desktop.sh
    Chromium,
    Ffmpeg, // with ffprobe
    Nginx,
    Curl,
    Openssl,
    Dumpcap,
    Editcap,
    XdgUtils, // xdg-mime
    Iproute2, // ip, for network namespaces
    Script, // script(1), a terminal for a command
    Jq,
    Shells, // bash with bash-completion, zsh and fish, for the completion checks
    Root, // CI runs as root: mounts, namespaces, rights given up for a moment
    StreamPlayers, // hls.js and dash.js in tests/web, from scripts/install-deps.sh
};

bool inCi();
// What of these is not there, as a reader would ask for it ("ffmpeg (Debian
// package ffmpeg), root"); empty when all are.
QString missingTools(std::initializer_list<Tool> tools);

} // namespace testsupport

// Skips (or under CI fails) the current test unless every tool is there.
#define CLIPSNARE_REQUIRE(...)                                                                                         \
    do {                                                                                                               \
        const QString clipsnareMissing_ = ::testsupport::missingTools({__VA_ARGS__});                                  \
        if (!clipsnareMissing_.isEmpty()) {                                                                            \
            if (::testsupport::inCi())                                                                                 \
                FAIL() << "the install list promises " << clipsnareMissing_.toStdString() << ", but it is missing";    \
            else                                                                                                       \
                GTEST_SKIP() << "needs " << clipsnareMissing_.toStdString();                                           \
        }                                                                                                              \
    } while (false)
