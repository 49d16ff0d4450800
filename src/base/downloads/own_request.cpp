#include "downloads/own_request.h"

#include "config/own_traffic.h"
#include "downloads/field_reach.h"

#include <QSslConfiguration>
#include <QUrl>

namespace downloads {

QNetworkRequest ownRequest(const QString &link, const ReplayFields &fields, const QString &caFile,
                           const QString &capturedFor)
{
    const QUrl target(link, QUrl::TolerantMode);
    const QUrl origin = capturedFor.isEmpty() ? target : QUrl(capturedFor, QUrl::TolerantMode);
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader(
        QByteArray::fromRawData(config::kOwnTrafficHeaderName.data(), config::kOwnTrafficHeaderName.size()),
        QByteArray::fromRawData(config::kOwnTrafficHeaderValue.data(), config::kOwnTrafficHeaderValue.size()));
    if (!fields.userAgent.isEmpty())
        request.setRawHeader("User-Agent", fields.userAgent);
    if (!fields.referer.isEmpty())
        request.setRawHeader("Referer", fields.referer);
    for (const QByteArray &field : fields.fields) {
        const qsizetype colon = field.indexOf(':');
        const QByteArray name = field.left(colon).trimmed();
        if (maySend(reachOf(name), origin, target))
            request.setRawHeader(name, field.mid(colon + 1).trimmed());
    }
    if (link.startsWith("https://", Qt::CaseInsensitive)) {
        const QString authority = !caFile.isEmpty() ? caFile : qEnvironmentVariable("SSL_CERT_FILE");
        if (!authority.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(authority);
            request.setSslConfiguration(tls);
        }
    }
    return request;
}

} // namespace downloads
