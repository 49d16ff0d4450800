/*
 * Decides which request header fields may follow a download to the address it asks now. reachOf
 * ranks a field by its name, and maySend checks the target against the link the fields were
 * captured for. Site reach compares registrable domains from the public suffix list, and Origin
 * reach compares scheme, host and effective port. A field of either reach is withheld when https
 * drops to plain http.
 */
#include "downloads/field_reach.h"

#include <QHostAddress>

#include <libpsl.h>

namespace downloads {

namespace {

// The newest list the system has (Debian's publicsuffix), else the one
// built into the library.
const psl_ctx_t *suffixList()
{
    // The lambda runs once, on first call, and every later call returns the same list.
    static const psl_ctx_t *const list = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

} // namespace

FieldReach reachOf(QByteArrayView fieldName)
{
    const QByteArray name = fieldName.toByteArray().trimmed().toLower();
    if (name == "cookie")
        return FieldReach::Site;
    if (name == "authorization" || name == "proxy-authorization")
        return FieldReach::Origin;
    // Substring match: "X-Api-Key" holds "key" and so gets Origin reach.
    for (const char *word : {"auth", "token", "key", "sign", "session", "secret", "csrf", "xsrf"})
        if (name.contains(word))
            return FieldReach::Origin;
    return FieldReach::AnyHost;
}

QString registrableDomain(const QString &host)
{
    const QString name = host.toLower();
    // IP addresses and single-label hosts get no domain, so sameSite matches them only by exact
    // name.
    if (!QHostAddress(name).isNull() || !name.contains('.'))
        return {};
    const QByteArray ace = QUrl::toAce(name);
    const char *domain = psl_registrable_domain(suffixList(), ace.constData());
    // A null result, as for a host that is itself a public suffix, gives an empty domain.
    return domain ? QUrl::fromAce(domain) : QString();
}

bool sameSite(const QString &hostA, const QString &hostB)
{
    const QString a = hostA.toLower(), b = hostB.toLower();
    if (a == b)
        return true;
    const QString domainA = registrableDomain(a);
    // Without the emptiness test, two hosts that both lack a domain would count as the same site.
    return !domainA.isEmpty() && domainA == registrableDomain(b);
}

bool maySend(FieldReach reach, const QUrl &capturedFor, const QUrl &target)
{
    if (reach == FieldReach::AnyHost)
        return true;
    const bool wasTls = capturedFor.scheme().compare("https", Qt::CaseInsensitive) == 0;
    const bool isTls = target.scheme().compare("https", Qt::CaseInsensitive) == 0;
    if (wasTls && !isTls)
        return false;
    if (reach == FieldReach::Origin)
        return sameOrigin(capturedFor, target);
    return sameSite(capturedFor.host(), target.host());
}

} // namespace downloads
