/*
 * Undoes a Content-Encoding list on a whole or truncated body. decodeContent splits the field and
 * hands the bytes from the last coding to the first, through inflate, unbrotli or unzstd. Each
 * decoder writes into a string that starts at 64 KiB or the limit, whichever is less, and doubles
 * up to the limit, where it stops. Input that ends mid-stream is not a failure: a prefix yields
 * what it holds.
 */
#include "http/content_coding.h"

#include "http/message_head.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace http {

namespace {

// Trimmed with trimmedBlanks and lower-cased byte by byte, so " GZip " compares equal to "gzip".
std::string lowerTrimmed(std::string_view text)
{
    std::string out(trimmedBlanks(text));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// zlib for both gzip (a gzip header) and deflate (servers send zlib-wrapped
// or, against the letter, raw deflate: both are taken).
std::optional<std::string> inflate(std::string_view in, std::size_t limit, bool gzip)
{
    // Window bits 16 + MAX_WBITS accept only a gzip header. For deflate the zlib-wrapped form is
    // tried first; if that attempt fails or yields nothing, the raw form (negative bits) is tried
    // on the same input.
    for (const int bits : gzip ? std::vector<int>{16 + MAX_WBITS} : std::vector<int>{MAX_WBITS, -MAX_WBITS}) {
        z_stream z{};
        if (inflateInit2(&z, bits) != Z_OK)
            return std::nullopt;
        std::string out(std::min<std::size_t>(limit, 1 << 16), '\0');
        std::size_t produced = 0;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        int status = Z_OK;
        while (produced < limit) {
            // With a 1 MiB limit the buffer grows 64, 128, 256, 512 KiB, then 1 MiB, and the loop
            // ends once that much is produced.
            if (produced == out.size())
                out.resize(std::min(limit, out.size() * 2));
            z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
            z.avail_out = static_cast<uInt>(out.size() - produced);
            status = ::inflate(&z, Z_NO_FLUSH);
            produced = out.size() - z.avail_out;
            if (status != Z_OK)
                break;
            if (z.avail_in == 0 && z.avail_out > 0)
                break; // a prefix: as far as it goes
        }
        inflateEnd(&z);
        // Z_BUF_ERROR means no progress was possible, here because the input ended before the
        // stream did, so it counts as a prefix. Output cut at the limit leaves status Z_OK.
        const bool fine = status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
        // An attempt that decodes nothing from non-empty input is not taken, which lets the raw
        // deflate attempt follow a zlib one.
        if (fine && (produced > 0 || in.empty())) {
            out.resize(produced);
            return out;
        }
    }
    return std::nullopt;
}

std::optional<std::string> unbrotli(std::string_view in, std::size_t limit)
{
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state)
        return std::nullopt;
    std::string out(std::min<std::size_t>(limit, 1 << 16), '\0');
    std::size_t produced = 0;
    const auto *next = reinterpret_cast<const std::uint8_t *>(in.data());
    std::size_t available = in.size();
    while (produced < limit) {
        if (produced == out.size())
            out.resize(std::min(limit, out.size() * 2));
        auto *target = reinterpret_cast<std::uint8_t *>(out.data() + produced);
        std::size_t room = out.size() - produced;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &available, &next, &room, &target, nullptr);
        produced = out.size() - room;
        // A decoder error discards what was produced. Cut at the limit, the loop ends while the
        // result is still NEEDS_MORE_OUTPUT, and the partial output is kept.
        if (result == BROTLI_DECODER_RESULT_ERROR)
            return std::nullopt;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            break; // done, or a prefix that needs more input
    }
    out.resize(produced);
    return out;
}

std::optional<std::string> unzstd(std::string_view in, std::size_t limit)
{
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!stream)
        return std::nullopt;
    // A window bound: a frame that asks for more memory is refused.
    ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, 23);
    std::string out(std::min<std::size_t>(limit, 1 << 16), '\0');
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    std::size_t produced = 0;
    while (produced < limit) {
        if (produced == out.size())
            out.resize(std::min(limit, out.size() * 2));
        ZSTD_outBuffer output{out.data(), out.size(), produced};
        const std::size_t result = ZSTD_decompressStream(stream.get(), &output, &input);
        produced = output.pos;
        if (ZSTD_isError(result))
            return std::nullopt;
        // A result of 0 means a frame is complete, so decoding stops after the first frame. Input
        // used up with room left in the output is a prefix.
        if (result == 0 || (input.pos == input.size && output.pos < output.size))
            break;
    }
    out.resize(produced);
    return out;
}

} // namespace

std::optional<std::string> decodeContent(std::string_view contentEncoding, std::string_view body, std::size_t limit)
{
    // "gzip, br" was applied gzip first: undone from the last.
    std::vector<std::string> codings;
    std::size_t start = 0;
    // With no comma left, `comma - start` is huge and substr clamps it to the rest. The <= lets a
    // trailing empty element be read; empty elements and identity are dropped, so "gzip," gives
    // just gzip.
    while (start <= contentEncoding.size()) {
        const std::size_t comma = contentEncoding.find(',', start);
        const std::string coding = lowerTrimmed(contentEncoding.substr(start, comma - start));
        if (!coding.empty() && coding != "identity")
            codings.push_back(coding);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // More than four codings, counted after identity and empty ones are dropped, are refused.
    if (codings.size() > 4)
        return std::nullopt;
    // With no coding the body itself is the result, cut to the limit. Otherwise the whole
    // compressed body goes to the first decoder, and each step's output is bounded by the limit.
    std::string data(body.substr(0, codings.empty() ? limit : body.size()));
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        std::optional<std::string> decoded;
        if (*it == "gzip" || *it == "x-gzip")
            decoded = inflate(data, limit, true);
        else if (*it == "deflate")
            decoded = inflate(data, limit, false);
        else if (*it == "br")
            decoded = unbrotli(data, limit);
        else if (*it == "zstd")
            decoded = unzstd(data, limit);
        // A coding not named above leaves decoded empty, so one unknown coding anywhere in the
        // list fails it all.
        if (!decoded)
            return std::nullopt;
        data = std::move(*decoded);
    }
    return data;
}

} // namespace http
