// clipsnare-cli: the monitor and the downloader without windows.
#include "cli/commands.h"
#include "platform/crypto_lifetime.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char **argv)
{
    platform::keepCryptoStateUntilExit();
    // A closed pipe is a failed write the commands see and answer, not a
    // death mid-line.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return cli::run(app.arguments().mid(1));
}
