// The exit statuses of clipsnare-cli: one for each cause a script may want
// to tell apart, documented in clipsnare-cli(1).
#pragma once

namespace cli {

enum ExitStatus : int {
    kExitOk = 0, // done: the capture ended or was read whole, the whole file was written
    kExitFailure = 1, // another failure: a reply or a stream that cannot be read
    kExitUsage = 2, // wrong usage: an unknown command or option, a missing or bad value
    kExitInput = 3, // a capture, an adapter or a file to read cannot be opened or read
    kExitNetwork = 4, // the host cannot be found or reached, or the connection broke
    kExitHttp = 5, // the server answered with an HTTP error status
    kExitTls = 6, // the TLS handshake or the server's certificate failed
    kExitWrite = 7, // the output cannot be written (a full disk, /dev/full, a closed pipe)
    kExitTimeLimit = 8, // --timeout or --max-time passed
    kExitProtected = 9, // protected (DRM) media: it cannot be saved
    kExitPartial = 10, // part of a stream kept: a recording cut short, or with gaps
};

} // namespace cli
