/*
 * Builds a throwaway certificate authority with the openssl command-line program. The constructor
 * writes the database, serial and configuration files that `openssl ca` needs into the temporary
 * folder, makes a self-signed authority certificate, then has sign issue three server
 * certificates. The runs are chained with &&, so a failure skips every later run and ok_ ends true
 * only when all of them succeeded.
 */
#include "support/test_certificates.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

namespace {

// Success needs openssl to finish within 30 seconds, exit normally and return code 0. A program
// that cannot start or a timeout counts as failure; merged channels keep its output from filling a
// second pipe.
bool run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

} // namespace

TestCertificates::TestCertificates()
{
    const QString d = dir_.path();
    // `openssl ca` needs its database; it also takes start and end dates,
    // which is how an expired certificate is made.
    QFile(d + "/index.txt").open(QIODevice::WriteOnly);
    // The serial file holds the number that `openssl ca` gives the first certificate it signs.
    QFile serial(d + "/serial");
    serial.open(QIODevice::WriteOnly);
    serial.write("1000\n");
    serial.close();
    QFile conf(d + "/ca.cnf");
    conf.open(QIODevice::WriteOnly);
    // commonName = supplied makes each request carry a CN. copy_extensions = copy carries the
    // request's subjectAltName into the signed certificate. unique_subject = no lets a subject be
    // signed more than once.
    conf.write(QStringLiteral("[ca]\ndefault_ca = test\n[test]\ndir = %1\ndatabase = %1/index.txt\n"
                              "serial = %1/serial\nnew_certs_dir = %1\ncertificate = %1/ca.pem\n"
                              "private_key = %1/ca.key\ndefault_md = sha256\npolicy = any\n"
                              "copy_extensions = copy\nunique_subject = no\n[any]\ncommonName = supplied\n")
                   .arg(d)
                   .toUtf8());
    conf.close();
    // The authority lives for two days and the good and other-host certificates for one day each.
    // The expired one gets explicit start and end dates in the past.
    ok_ = run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
               d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=Clipsnare Test Authority", "-addext",
               "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
          && sign("good", "DNS:media.example.test,DNS:localhost,IP:127.0.0.1", {"-days", "1"})
          && sign("other", "DNS:other.example.test", {"-days", "1"})
          && sign("expired", "DNS:media.example.test,IP:127.0.0.1",
                  {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"});
}

// Makes a fresh P-256 key and a request with CN set to name and the given subjectAltName list,
// then has the authority sign it. Its outputs are name.key, name.csr and name.pem in the folder;
// dates are appended to the `openssl ca` arguments as they stand, e.g. {"-days", "1"}.
bool TestCertificates::sign(const QString &name, const QString &names, const QStringList &dates)
{
    const QString d = dir_.path();
    return run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                d + "/" + name + ".key", "-out", d + "/" + name + ".csr", "-subj", "/CN=" + name, "-addext",
                "subjectAltName=" + names})
           && run(QStringList{"ca", "-batch", "-config", d + "/ca.cnf", "-in", d + "/" + name + ".csr", "-out",
                              d + "/" + name + ".pem", "-notext"}
                  + dates);
}

} // namespace testsupport
