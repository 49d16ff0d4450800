/*
 * Turns a download failure or a stream save failure into a terminal message and the exit status
 * for its cause. A download failure is worded from its kind, and most kinds name the remote as the
 * "host:port" text the caller passes in. A stream save brings its own message, which is passed
 * through and only paired with a status. Reasons taken from a system or a library go through
 * clause first, so that they read on after a colon.
 */
#include "cli/failure_text.h"

#include "cli/exit_status.h"

namespace cli {

namespace {

// A system's or library's reason as a clause: "Connection refused" reads
// "connection refused" after a colon.
QString clause(QString reason)
{
    reason = reason.trimmed();
    // Only a capital followed by a lowercase letter is lowered, so "Connection refused" becomes
    // "connection refused" while "TLS handshake failed" keeps its acronym; a one-letter reason is
    // left as it is.
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower())
        reason[0] = reason[0].toLower();
    return reason;
}

} // namespace

FailureReport reportOf(const downloads::DownloadFailure &failure, const QString &where)
{
    using Kind = downloads::DownloadFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {kExitOk, {}};
    case Kind::InvalidAddress:
        // A bad address is wrong usage of the command, so it takes the usage status rather than a
        // network one.
        return {kExitUsage, clause(failure.detail)};
    case Kind::Connect:
        return {kExitNetwork, QStringLiteral("cannot connect to %1: %2").arg(where, clause(failure.detail))};
    case Kind::Tls:
        return {kExitTls, QStringLiteral("TLS with %1 failed: %2").arg(where, clause(failure.detail))};
    case Kind::HttpStatus:
        // With an empty reason phrase, "HTTP %1 %2" becomes "HTTP 404 " and trimmed() drops the
        // trailing space, giving "HTTP 404".
        return {kExitHttp, QStringLiteral("HTTP %1 %2").arg(failure.httpStatus).arg(failure.httpReason).trimmed()};
    case Kind::Protocol:
        return {kExitFailure, QStringLiteral("the reply of %1 is not valid HTTP: %2").arg(where, failure.detail)};
    case Kind::ConnectionLost:
        return {kExitNetwork, QStringLiteral("%1 (%2)").arg(clause(failure.detail), where)};
    case Kind::Write:
        return {kExitWrite, QStringLiteral("cannot write the file: %1").arg(clause(failure.detail))};
    case Kind::TimeLimit:
        // The detail names which limit passed: "connect" and "silence" are the two --timeout cases
        // (no connection, or no data for that long), and any other detail is taken as the
        // whole-transfer --max-time limit.
        if (failure.detail == "connect")
            return {kExitTimeLimit,
                    QStringLiteral("no connection to %1 within %2 s (--timeout)").arg(where).arg(failure.limitSeconds)};
        if (failure.detail == "silence")
            return {kExitTimeLimit,
                    QStringLiteral("no data from %1 for %2 s (--timeout)").arg(where).arg(failure.limitSeconds)};
        return {kExitTimeLimit,
                QStringLiteral("the transfer took longer than %1 s (--max-time)").arg(failure.limitSeconds)};
    case Kind::Cancelled:
        return {kExitFailure, QStringLiteral("stopped")};
    }
    // Reached only for a kind value that matches none of the cases above; the detail is then shown
    // as a plain clause.
    return {kExitFailure, clause(failure.detail)};
}

FailureReport reportOf(const streams::StreamSaver &saver)
{
    using Failure = streams::StreamSaver::Failure;
    // The saver's own message is used as it stands; only the status is chosen here.
    const QString &why = saver.error();
    switch (saver.failure()) {
    case Failure::None:
        return {kExitOk, {}};
    case Failure::Network:
        return {kExitNetwork, why};
    case Failure::Tls:
        return {kExitTls, why};
    case Failure::HttpStatus:
        return {kExitHttp, why};
    case Failure::NotReadable:
    case Failure::Incomplete:
        return {kExitFailure, why};
    case Failure::Protected:
        return {kExitProtected, why};
    case Failure::Write:
        return {kExitWrite, why};
    case Failure::TimeLimit:
        // The option name is added so the user knows which setting to raise.
        return {kExitTimeLimit, why + " (--timeout)"};
    case Failure::Cancelled:
        return {kExitFailure, QStringLiteral("stopped")};
    }
    return {kExitFailure, why};
}

} // namespace cli
