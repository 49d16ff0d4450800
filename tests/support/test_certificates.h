// A certificate authority made for one test, and server certificates it
// signs: one for 127.0.0.1 and media.example.test, one for another host,
// and one that has expired. Made with the openssl program in a folder the
// object removes.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TestCertificates {
public:
    TestCertificates();
    bool ok() const { return ok_; }
    QString authority() const { return dir_.filePath("ca.pem"); }

    struct Pair {
        QString certificate, key;
    };
    Pair good() const { return pair("good"); }
    Pair otherHost() const { return pair("other"); }
    Pair expired() const { return pair("expired"); }

private:
    Pair pair(const QString &name) const { return {dir_.filePath(name + ".pem"), dir_.filePath(name + ".key")}; }
    bool sign(const QString &name, const QString &names, const QStringList &dates);
    QTemporaryDir dir_;
    bool ok_ = false;
};

} // namespace testsupport
