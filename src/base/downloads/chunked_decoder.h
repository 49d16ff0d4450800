// The chunked transfer coding (RFC 9112, section 7.1) undone, with its
// framing checked: sizes in hexadecimal, every chunk followed by CR LF, a
// last chunk of size 0 and an optional trailer section. Bytes may arrive in
// any pieces. Lines and the trailer are bounded, so a hostile server cannot
// make it hold more than a few kilobytes of framing.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace downloads {

class ChunkedDecoder {
public:
    static constexpr qsizetype kLongestLine = 4096; // a size line with its extensions
    static constexpr qsizetype kLargestTrailer = 65536; // the whole trailer section

    enum class Result { NeedMore, Done, Malformed };

    // Decodes what it can of `in` and appends the body bytes to `body`.
    // Done: the last chunk and the trailer have arrived (bytes after them
    // are no part of this reply). Malformed: problem() says what.
    Result feed(QByteArrayView in, QByteArray &body);
    const QString &problem() const { return problem_; }
    bool done() const { return state_ == State::Done; }

private:
    enum class State {
        SizeLine, // hexadecimal size [; extensions] CR LF
        Data, // the chunk's bytes
        DataEnd, // the CR LF after them
        Trailer, // field lines up to an empty line
        Done,
        Malformed,
    };
    Result fail(const QString &problem);
    // Takes bytes up to a CR LF into line_; true when the line is whole.
    bool takeLine(QByteArrayView in, qsizetype &at, qsizetype longest);

    State state_ = State::SizeLine;
    QByteArray line_;
    qint64 chunkLeft_ = 0;
    qsizetype trailerBytes_ = 0;
    QString problem_;
};

} // namespace downloads
