// A server's reply head through the download client's parsers: status line,
// header block, body framing, Location, and the address and progress
// arithmetic that follow from them; the bytes after the head through the
// chunked decoder, in pieces the input's first byte chooses.
#include "downloads/http_reply.h"
#include "downloads/progress.h"
#include "downloads/url_parts.h"
#include "http/chunked_decoder.h"
#include "http/reply_head.h"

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
    // The passive reader's rules on the same head: an invalid framing always
    // says what it read.
    const QByteArray header = head->header.toLatin1();
    const http::BodyFraming lenient =
        http::bodyFramingOf(std::string_view(header.constData(), header.size()), http::FramingRules::Lenient);
    if ((lenient.kind == http::BodyFraming::Kind::Invalid) != (lenient.problem != http::BodyFraming::Problem::None))
        std::abort();
    // Both rule sets on the same bytes, in the same pieces.
    QByteArray body;
    for (const http::ChunkedDecoder::Rules rules : {http::ChunkedDecoder::kStrict, http::ChunkedDecoder::kLenient}) {
        http::ChunkedDecoder chunks(rules);
        body.clear();
        const qsizetype piece = size > 0 ? data[0] % 17 + 1 : 1;
        for (qsizetype at = 0; at < head->rest.size(); at += piece) {
            const qsizetype n = std::min(piece, head->rest.size() - at);
            std::size_t used = 0;
            const auto result = chunks.feed(
                decoding::ByteView(reinterpret_cast<const std::uint8_t *>(head->rest.constData() + at),
                                   static_cast<std::size_t>(n)),
                used, [&](decoding::ByteView b) { body.append(reinterpret_cast<const char *>(b.data()), b.size()); });
            if (used > static_cast<std::size_t>(n))
                std::abort();
            if (result != http::ChunkedDecoder::Result::NeedMore)
                break;
        }
        if (body.size() > head->rest.size())
            std::abort();
    }
    // Decoding never makes bytes: the body is at most what came.
    if (body.size() > head->rest.size())
        std::abort();
    downloads::computeProgress(head->rest.size(), length, static_cast<qint64>(size) * 37);
    downloads::computeProgress(length < 0 ? 0 : length, length, 1000);
    if (downloads::printable(head->code + head->word).contains('\0'))
        std::abort();
    if (const auto location = downloads::headerValue(head->header, QStringLiteral("Location"))) {
        const downloads::RemoteAddress remote = downloads::ParseUrl(*location);
        downloads::portNumber(remote.port);
        // What the client would put on a request line must be one line.
        if (!downloads::hasControlCharacters(*location) && (remote.path.contains('\n') || remote.host.contains('\r')))
            std::abort();
    }
    return 0;
}
