// Where a field of the browser's request (or one the user gave) may be sent
// again, as a browser decides it: a cookie within the registrable domain of
// the request it was captured with, an authorization only to that origin,
// neither over plain HTTP when it was captured over HTTPS. The registrable
// domain comes from the Public Suffix List; an IP address or a name
// without a dot (localhost) is a site of its own.
#pragma once

#include <QByteArrayView>
#include <QUrl>

namespace downloads {

enum class FieldReach : std::uint8_t {
    AnyHost, // the agent, the referer, Accept and other fields that carry no credential
    Site, // Cookie
    Origin, // Authorization and the fields whose names speak of auth, token, key, sign or session
};

FieldReach reachOf(QByteArrayView fieldName);

// Whether a field of this reach, captured with (or given for) a request of
// `capturedFor`, may go with a request of `target`.
bool maySend(FieldReach reach, const QUrl &capturedFor, const QUrl &target);

// The same registrable domain ("www.example.co.uk" and "cdn.example.co.uk");
// a host that is an address or has no dot is the same site only as itself.
bool sameSite(const QString &hostA, const QString &hostB);

// The registrable domain of a host name ("example.co.uk" for
// "cdn.example.co.uk"); empty for an address, a name without a dot, or a
// public suffix itself.
QString registrableDomain(const QString &host);

} // namespace downloads
