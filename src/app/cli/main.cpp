// clipsnare-cli: the monitor and the downloader without windows.
#include "cli/commands.h"
#include "platform/crypto_lifetime.h"
#include "platform/no_rights.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // Before anything loads a plugin: rights belong to the capture helper.
    if (platform::giveUpCapabilities())
        std::fputs("clipsnare-cli: capabilities given up: capture rights belong to clipsnare-capture\n", stderr);
    platform::keepCryptoStateUntilExit();
    // A closed pipe is a failed write the commands see and answer, not a
    // death mid-line.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return cli::run(app.arguments().mid(1));
}
