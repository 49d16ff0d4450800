/*
 * Copies the packets of fetched media files, without decoding, into one file written to the
 * caller's descriptor. remuxFormat opens the inputs only to pick a container: MP4 when its muxer
 * accepts every chosen codec, Matroska otherwise. remux opens them again and keeps the first video
 * and first audio stream across all inputs. It merges their packets by earliest timestamp, shifted
 * so output starts at zero. The result gives stream counts and duration, or an error text.
 */
#include "streams/remuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace streams {

namespace {

// The library's own macro is a C compound literal, which C++ does not have.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser {
    // Uses avformat_close_input rather than a plain free because the context was opened; the call
    // takes the pointer's address.
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

Input open(const std::string &path, std::string &error)
{
    AVFormatContext *context = nullptr;
    int r = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        error = "cannot read the fetched stream: " + avError(r);
        return nullptr;
    }
    // The context is wrapped before probing, so a failed probe still closes the input.
    Input input(context);
    if ((r = avformat_find_stream_info(context, nullptr)) < 0) {
        error = "the fetched stream is not media: " + avError(r);
        return nullptr;
    }
    return input;
}

// One video and one audio stream over all inputs, the first of each kind:
// (input, stream) pairs.
struct Chosen {
    std::size_t input;
    int stream;
};
std::vector<Chosen> choose(const std::vector<Input> &inputs)
{
    std::vector<Chosen> chosen;
    bool video = false, audio = false;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (unsigned s = 0; s < inputs[i]->nb_streams; ++s) {
            const AVMediaType type = inputs[i]->streams[s]->codecpar->codec_type;
            // For example, input 0 with video then audio and input 1 with audio give (0,0) and
            // (0,1). Input 1 is then never used, and all its packets are dropped.
            if ((type == AVMEDIA_TYPE_VIDEO && !video) || (type == AVMEDIA_TYPE_AUDIO && !audio)) {
                (type == AVMEDIA_TYPE_VIDEO ? video : audio) = true;
                chosen.push_back({i, static_cast<int>(s)});
            }
        }
    return chosen;
}

std::string formatFor(const std::vector<Input> &inputs, const std::vector<Chosen> &chosen)
{
    const AVOutputFormat *mp4 = av_guess_format("mp4", nullptr, nullptr);
    // Picks Matroska when there is no MP4 muxer or any chosen codec gets a query result other than
    // 1. When no streams are chosen, the result stays "mp4".
    for (const Chosen &c : chosen)
        if (!mp4
            || avformat_query_codec(mp4, inputs[c.input]->streams[c.stream]->codecpar->codec_id, FF_COMPLIANCE_NORMAL)
                   != 1)
            return "matroska";
    return "mp4";
}

// The caller's descriptor as libavformat's output: writes retried until
// whole, seeks answered by lseek(2) (the MP4 muxer goes back to write its
// index).
int writeAll(void *opaque, std::uint8_t *data, int size) // libavformat 59 does not say const
{
    const int fd = *static_cast<int *>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        // Interrupted writes are retried. A write of 0 bytes is reported as EIO, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        done += static_cast<int>(n);
    }
    return size;
}

std::int64_t seekTo(void *opaque, std::int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is only a hint bit; stripping it leaves SEEK_SET, SEEK_CUR or SEEK_END for
    // lseek.
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

struct OutputIo {
    void operator()(AVIOContext *io) const
    {
        if (!io)
            return;
        // Frees the buffer the context holds now, which may not be the one first handed to it, and
        // then the context.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

} // namespace

std::string remuxFormat(const std::vector<std::string> &paths, std::string &error)
{
    std::vector<Input> inputs;
    for (const std::string &path : paths) {
        // Each input stays open only for this probe. An open failure returns an empty name with
        // the error set.
        inputs.push_back(open(path, error));
        if (!inputs.back())
            return {};
    }
    return formatFor(inputs, choose(inputs));
}

RemuxResult remux(const std::vector<std::string> &paths, int outputFd, const std::string &format)
{
    RemuxResult result;
    // The format is set first, so a failed result still carries it.
    result.format = format;
    std::vector<Input> inputs;
    for (const std::string &path : paths) {
        inputs.push_back(open(path, result.error));
        if (!inputs.back())
            return result;
    }
    const std::vector<Chosen> chosen = choose(inputs);
    if (chosen.empty()) {
        result.error = "the fetched stream holds neither video nor audio";
        return result;
    }

    AVFormatContext *raw = nullptr;
    int r = avformat_alloc_output_context2(&raw, nullptr, format.c_str(), nullptr);
    if (r < 0 || !raw) {
        result.error = "cannot make a " + format + " file: " + avError(r);
        return result;
    }
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> out(raw, avformat_free_context);
    // io is declared after fd and out, so it is destroyed first and never outlives the fd its
    // callbacks reach through the opaque pointer.
    int fd = outputFd;
    constexpr int kBuffer = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBuffer));
    const std::unique_ptr<AVIOContext, OutputIo> io(
        buffer ? avio_alloc_context(buffer, kBuffer, 1, &fd, nullptr, writeAll, seekTo) : nullptr);
    if (!io) {
        // If the context could not be made, it does not own the buffer, so the buffer is freed
        // here; av_free accepts null.
        av_free(buffer);
        result.error = "cannot make a " + format + " file: out of memory";
        return result;
    }
    out->pb = io.get();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    // out stream index by (input, stream)
    std::vector<std::vector<int>> outIndex(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        outIndex[i].assign(inputs[i]->nb_streams, -1);
    for (const Chosen &c : chosen) {
        const AVStream *in = inputs[c.input]->streams[c.stream];
        AVStream *stream = avformat_new_stream(out.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, in->codecpar) < 0) {
            result.error = "cannot copy a stream's parameters";
            return result;
        }
        // A zero tag lets the output muxer choose one valid for its container instead of keeping
        // the input's.
        stream->codecpar->codec_tag = 0;
        // This time base is only a hint, since writing the header may change it. That is why
        // packets are later rescaled to out->streams[index]->time_base.
        stream->time_base = in->time_base;
        // Every stream left at -1 has its packets discarded by next.
        outIndex[c.input][static_cast<std::size_t>(c.stream)] = stream->index;
        (in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? result.videoStreams : result.audioStreams) += 1;
    }
    if ((r = avformat_write_header(out.get(), nullptr)) < 0) {
        result.error = "cannot start the " + format + " file: " + avError(r);
        return result;
    }

    // One packet waiting per input; the earliest goes next.
    std::vector<Packet> pending(inputs.size());
    // Gives a pending packet's time in microseconds, by dts when present or else pts, so inputs
    // with different time bases can be compared.
    const auto timeOf = [&](std::size_t i) {
        const AVPacket *p = pending[i].get();
        const std::int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return av_rescale_q(t, inputs[i]->streams[p->stream_index]->time_base, kMicroseconds);
    };
    const auto next = [&](std::size_t i) {
        Packet packet(av_packet_alloc());
        // Skips packets of unwanted streams and packets with neither timestamp. End of input, a
        // read error or a failed allocation leaves the slot empty, which retires that input.
        while (packet && av_read_frame(inputs[i].get(), packet.get()) >= 0) {
            const bool wanted = outIndex[i][static_cast<std::size_t>(packet->stream_index)] >= 0;
            if (wanted && (packet->dts != AV_NOPTS_VALUE || packet->pts != AV_NOPTS_VALUE)) {
                pending[i] = std::move(packet);
                return;
            }
            av_packet_unref(packet.get());
        }
        pending[i].reset();
    };
    for (std::size_t i = 0; i < inputs.size(); ++i)
        next(i);
    // This is the earliest first timestamp over all inputs. When no input has a packet, it stays
    // at the maximum and the loop ends at once.
    std::int64_t start = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (pending[i])
            start = std::min(start, timeOf(i));
    std::vector<std::int64_t> ends(out->nb_streams, 0);
    for (;;) {
        std::size_t earliest = inputs.size();
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (pending[i] && (earliest == inputs.size() || timeOf(i) < timeOf(earliest)))
                earliest = i;
        if (earliest == inputs.size())
            break;
        Packet packet = std::move(pending[earliest]);
        const AVRational inBase = inputs[earliest]->streams[packet->stream_index]->time_base;
        const int index = outIndex[earliest][static_cast<std::size_t>(packet->stream_index)];
        // For example, a start of 2,000,000 µs in a 1/90000 base is 180000 ticks. That amount is
        // taken from both pts and dts, so output timestamps begin at zero.
        const std::int64_t shift = av_rescale_q(start, kMicroseconds, inBase);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        // The packet's end is pts plus duration, kept per output stream in microseconds. For
        // example, pts 441000 with duration 1024 in 1/44100 ends at about 10.02 s.
        const std::int64_t end = (packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts) + packet->duration;
        ends[static_cast<std::size_t>(index)] =
            std::max(ends[static_cast<std::size_t>(index)], av_rescale_q(end, inBase, kMicroseconds));
        av_packet_rescale_ts(packet.get(), inBase, out->streams[index]->time_base);
        packet->stream_index = index;
        packet->pos = -1;
        // The interleaving writer takes the packet's data. The emptied packet is freed when it
        // leaves scope, and next allocates a new one.
        if ((r = av_interleaved_write_frame(out.get(), packet.get())) < 0) {
            result.error = "cannot write the " + format + " file: " + avError(r);
            return result;
        }
        next(earliest);
    }
    if ((r = av_write_trailer(out.get())) < 0) {
        result.error = "cannot finish the " + format + " file: " + avError(r);
        return result;
    }
    // Buffered bytes reach writeAll only on a flush, so a write failure may show only in io->error
    // afterwards.
    avio_flush(io.get());
    if (io->error < 0) {
        result.error = "cannot write the " + format + " file: " + avError(io->error);
        return result;
    }
    // The duration is the latest packet end over all output streams, in seconds.
    for (const std::int64_t end : ends)
        result.seconds = std::max(result.seconds, static_cast<double>(end) / AV_TIME_BASE);
    return result;
}

} // namespace streams
