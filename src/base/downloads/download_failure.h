// Why a transfer failed, beside the status text a download window shows:
// what a front end needs to word the failure its own way (the command line
// says "HTTP 404 Not Found" or "connection refused" and picks its exit code
// by it).
#pragma once

#include <QString>

namespace downloads {

struct DownloadFailure {
    enum class Kind {
        None,
        InvalidAddress, // not an address the client can ask
        Connect, // the host could not be found or reached
        Tls, // the TLS handshake or the certificate failed
        HttpStatus, // the server answered with an error status
        Protocol, // the reply breaks HTTP (its head, framing or redirects)
        ConnectionLost, // the connection broke before the file was whole
        Write, // the file could not be written
        TimeLimit, // a connect, silence or whole-transfer limit passed
        Cancelled,
    };
    Kind kind = Kind::None;
    int httpStatus = 0; // HttpStatus: the status code
    QString httpReason; // HttpStatus: the reply's own words ("Not Found")
    QString detail; // the system's, the TLS library's or the parser's reason
    int limitSeconds = 0; // TimeLimit: the limit that passed

    bool operator==(const DownloadFailure &) const = default;
};

} // namespace downloads
