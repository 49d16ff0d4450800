/*
 * Runs a private nginx for one test. start() finds the binary, makes a self-signed certificate
 * when none was given, writes a config into the object's temporary folder and launches nginx as a
 * daemon, trying again on another random port if the launch fails. The pid file, logs and
 * temporary paths all live in that folder: requests() reads the log from it, and the destructor
 * waits on the pid file before the folder is removed. port_ stays 0 until start() succeeds, so
 * origin() and plainOrigin() mean something only after that.
 */
#include "support/nginx_server.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

namespace testsupport {

NginxServer::NginxServer(const QString &root, const QString &certificate, const QString &key, const QString &locations)
    : root_(root), certificate_(certificate), key_(key), locations_(locations)
{
}

NginxServer::~NginxServer()
{
    // The stop signal goes through the same config, so nginx finds the pid file it wrote.
    if (running_)
        QProcess::execute("nginx", {"-c", work_.filePath("nginx.conf"), "-s", "stop"});
    // Wait for the master to go: the folder it writes to is removed next.
    for (int i = 0; i < 50 && QFile::exists(work_.filePath("nginx.pid")); ++i)
        QThread::msleep(20);
}

// Lines follow the "requests" log format set in start(); the result is empty before start() or
// while no request has been logged.
QString NginxServer::requests() const
{
    QFile log(work_.filePath("access.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString NginxServer::origin() const
{
    return QStringLiteral("https://%1:%2").arg(kHost).arg(port_);
}

QString NginxServer::plainOrigin() const
{
    return QStringLiteral("http://%1:%2").arg(kHost).arg(plainPort());
}

bool NginxServer::start(QString *why)
{
    const QString nginx = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin"});
    if (nginx.isEmpty()) {
        *why = "nginx is not installed";
        return false;
    }
    const QString w = work_.path();
    // An empty certificate means one is made for the run, and any key given with it is replaced as
    // well.
    if (certificate_.isEmpty()) {
        certificate_ = w + "/cert.pem";
        key_ = w + "/key.pem";
    }
    // openssl runs only for the generated path, so a caller's certificate is used as given. The
    // P-256 key matches the ECDSA-only cipher list, and the certificate's subject is kHost.
    if (certificate_ == w + "/cert.pem"
        && QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                         "-nodes", "-keyout", w + "/key.pem", "-out", w + "/cert.pem", "-days", "1",
                                         "-subj", QStringLiteral("/CN=%1").arg(kHost)})
               != 0) {
        *why = "openssl could not make a certificate";
        return false;
    }
    // A port picked at random; another one when it is taken.
    for (int attempt = 0; attempt < 10 && !running_; ++attempt) {
        // Only even ports are picked, from 20000 to 59998; plainPort() is the next one, so each
        // pair stays valid. For example, bounded() returning 7 gives 20014 for TLS and 20015 for
        // plain HTTP.
        port_ = static_cast<std::uint16_t>(20000 + QRandomGenerator::global()->bounded(20000) * 2);
        QFile conf(w + "/nginx.conf");
        // Truncate makes a retry's config replace the previous attempt's whole.
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Qt's arg() fills the lowest placeholder first: %1 is the work folder, %2 the TLS port,
        // %3 to %6 the root, certificate, key and locations, and %7 the plain port.
        conf.write(QStringLiteral("user root;\n"
                                  "worker_processes 1;\n"
                                  "daemon on;\n"
                                  "pid %1/nginx.pid;\n"
                                  "error_log %1/error.log;\n"
                                  "events { worker_connections 256; }\n"
                                  "http {\n"
                                  "  log_format requests '$status $request \\\"$http_referer\\\" $http_range';\n"
                                  "  access_log %1/access.log requests;\n"
                                  "  client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                                  "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                                  "  large_client_header_buffers 4 256k;\n"
                                  "  types { video/x-flv flv; audio/mpeg mp3; text/html html; }\n"
                                  "  server {\n"
                                  "    listen 127.0.0.1:%2 ssl http2;\n"
                                  "    listen 127.0.0.1:%7;\n"
                                  "    ssl_certificate %4; ssl_certificate_key %5;\n"
                                  "    ssl_protocols TLSv1.2 TLSv1.3;\n"
                                  "    ssl_ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
                                  "ECDHE-ECDSA-CHACHA20-POLY1305;\n"
                                  "    root %3;\n"
                                  "    %6\n"
                                  "  }\n"
                                  "}\n")
                       .arg(w)
                       .arg(port_)
                       .arg(root_, certificate_, key_, locations_)
                       .arg(plainPort())
                       .toUtf8());
        conf.close();
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(nginx, {"-c", w + "/nginx.conf"});
        // With "daemon on", the launched process exits once the master is running, so exit code 0
        // means the config was accepted and the ports bound. Otherwise the loop tries a new port,
        // up to ten times, and `why` keeps only the last attempt's output.
        run.waitForFinished(10000);
        running_ = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        if (!running_)
            *why = QString::fromLocal8Bit(run.readAll());
    }
    return running_;
}

} // namespace testsupport
