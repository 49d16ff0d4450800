#include "downloads/size_probe.h"

#include "downloads/http_reply.h"
#include "downloads/own_request.h"

#include "config/own_traffic.h"
#include "downloads/url_parts.h"
#include "numbers/lenient_number.h"

#include <deque>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

namespace downloads {

namespace {

// One for all probes of the thread that owns the windows.
QNetworkAccessManager &probeNetwork()
{
    static QNetworkAccessManager network;
    return network;
}

// The probes of this thread that ask now, and those waiting their turn.
int running = 0;
std::deque<QPointer<SizeProbe>> &waiting()
{
    static std::deque<QPointer<SizeProbe>> queue;
    return queue;
}

} // namespace

SizeProbe::SizeProbe(config::OwnConnections &own, QObject *parent) : QObject(parent), own_(own) {}

SizeProbe::~SizeProbe()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        --running;
        // The turn goes to the next waiting probe.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &SizeProbe::runWaiting, Qt::QueuedConnection);
    }
}

void SizeProbe::runWaiting()
{
    while (running < kMostAtOnce && !waiting().empty()) {
        const QPointer<SizeProbe> next = waiting().front();
        waiting().pop_front();
        if (next)
            next->ask();
    }
}

void SizeProbe::start(const QString &link, const ReplayFields &fields)
{
    if (!isWebAddress(link)) {
        // Nothing but the web is asked; the answer still comes after the
        // caller has returned, as a real one would.
        QMetaObject::invokeMethod(
            this, [this] { emit answered(0, 0); }, Qt::QueuedConnection);
        return;
    }
    link_ = capturedFor_ = link;
    fields_ = fields;
    redirects_ = 0;
    waiting().push_back(this);
    runWaiting();
}

void SizeProbe::ask()
{
    ++running;
    QNetworkRequest request = ownRequest(link_, fields_, {}, capturedFor_);
    // Inside TLS no header marks the probe: its host is the program's own
    // while it asks.
    if (link_.startsWith("https://", Qt::CaseInsensitive))
        ownHost_ = std::make_unique<config::OwnHostHold>(own_, request.url().host().toStdString());
    request.setTransferTimeout(timeoutMs);
    reply_ = probeNetwork().get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &SizeProbe::answer);
    connect(reply_, &QNetworkReply::finished, this, &SizeProbe::answer);
}

void SizeProbe::answer()
{
    if (!reply_)
        return;
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    ownHost_.reset();
    --running;
    const auto size =
        static_cast<qint64>(numbers::leadingNumber(QString::fromLatin1(reply->rawHeader("Content-Length"))));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location").trimmed();
    const QUrl next = reply->url().resolved(QUrl(QString::fromUtf8(location)));
    const bool follow =
        !location.isEmpty() && isRedirectStatus(status) && redirects_ < kMostRedirects && isWebAddress(next.toString());
    reply->disconnect(this);
    // Aborting a reply inside its own signal upsets it: later.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
    if (follow) {
        // Its turn goes on with the new address.
        ++redirects_;
        link_ = next.toString(QUrl::FullyEncoded);
        ask();
        return;
    }
    emit answered(size, status);
    runWaiting();
}

} // namespace downloads
