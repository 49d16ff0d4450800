// nginx serving a folder over TLS (HTTP/1.1 and HTTP/2), and over plain
// HTTP on the next port, on 127.0.0.1 with a
// self-signed certificate made for the run; stopped and removed when the
// object goes. Its workers run as root so that the files may live in any
// folder the test can read.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace testsupport {

class NginxServer {
public:
    // Serves `root`; empty until start() succeeds. Without a certificate
    // one is made for the run (self-signed); `locations` are added to the
    // server block as they are.
    explicit NginxServer(const QString &root, const QString &certificate = {}, const QString &key = {},
                         const QString &locations = {});
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // False (with the reason) when nginx is missing or would not start.
    bool start(QString *why);
    std::uint16_t port() const { return port_; }
    // "https://media.example.test:PORT" (curl is told the name resolves to 127.0.0.1).
    QString origin() const;
    // The same folder over plain HTTP/1.1, on the next port.
    std::uint16_t plainPort() const { return static_cast<std::uint16_t>(port_ + 1); }
    QString plainOrigin() const;
    static constexpr const char *kHost = "media.example.test";
    // The requests it answered, one line each: status, request line,
    // referer, range.
    QString requests() const;

private:
    QString root_, certificate_, key_, locations_;
    QTemporaryDir work_;
    std::uint16_t port_ = 0;
    bool running_ = false;
};

} // namespace testsupport
