// A server's reply head through the download client's parsers: status line,
// header block, length, Location, and the address and progress arithmetic
// that follow from them.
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
    const qint64 length = downloads::contentLengthOf(head->header);
    if (length < -1)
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
