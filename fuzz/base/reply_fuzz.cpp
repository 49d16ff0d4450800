// A server's reply head through the download client's parsers: status line,
// header block, body framing, Location, and the address and progress
// arithmetic that follow from them; the bytes after the head through the
// chunked decoder, in pieces the input's first byte chooses.
#include "downloads/chunked_decoder.h"
#include "downloads/http_reply.h"
#include "downloads/progress.h"
#include "downloads/url_parts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<downloads::ReplyHead> head = downloads::parseReplyHead(bytes);
    if (!head)
        return 0;
    const downloads::BodyFraming framing = downloads::bodyFramingOf(head->header);
    const qint64 length = framing.length;
    if (length < -1 || length > downloads::kLargestLength
        || (framing.kind == downloads::BodyFraming::Kind::Length) != (length >= 0))
        std::abort();
    downloads::ChunkedDecoder chunks;
    QByteArray body;
    const qsizetype piece = size > 0 ? data[0] % 17 + 1 : 1;
    for (qsizetype at = 0; at < head->rest.size(); at += piece) {
        const auto result =
            chunks.feed(QByteArrayView(head->rest).sliced(at, std::min(piece, head->rest.size() - at)), body);
        if (result != downloads::ChunkedDecoder::Result::NeedMore)
            break;
    }
    // Decoding never makes bytes: the body is at most what came.
    if (body.size() > head->rest.size())
        std::abort();
    downloads::computeProgress(head->rest.size(), length, static_cast<qint64>(size) * 37);
    downloads::computeProgress(length < 0 ? 0 : length, length, 1000);
    if (downloads::printable(head->code + head->word).contains('\0'))
        std::abort();
    if (const auto location = downloads::headerValue(head->header, QStringLiteral("Location: "))) {
        const downloads::RemoteAddress remote = downloads::ParseUrl(*location);
        downloads::portNumber(remote.port);
        // What the client would put on a request line must be one line.
        if (!downloads::hasControlCharacters(*location) && (remote.path.contains('\n') || remote.host.contains('\r')))
            std::abort();
    }
    return 0;
}
