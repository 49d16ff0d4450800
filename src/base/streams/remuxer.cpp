#include "streams/remuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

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
    for (const Chosen &c : chosen)
        if (!mp4
            || avformat_query_codec(mp4, inputs[c.input]->streams[c.stream]->codecpar->codec_id, FF_COMPLIANCE_NORMAL)
                   != 1)
            return "matroska";
    return "mp4";
}

} // namespace

std::string remuxFormat(const std::vector<std::string> &paths, std::string &error)
{
    std::vector<Input> inputs;
    for (const std::string &path : paths) {
        inputs.push_back(open(path, error));
        if (!inputs.back())
            return {};
    }
    return formatFor(inputs, choose(inputs));
}

RemuxResult remux(const std::vector<std::string> &paths, const std::string &output, const std::string &format)
{
    RemuxResult result;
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
    int r = avformat_alloc_output_context2(&raw, nullptr, format.c_str(), output.c_str());
    if (r < 0 || !raw) {
        result.error = "cannot make a " + format + " file: " + avError(r);
        return result;
    }
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> out(raw, [](AVFormatContext *c) {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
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
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->time_base;
        outIndex[c.input][static_cast<std::size_t>(c.stream)] = stream->index;
        (in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? result.videoStreams : result.audioStreams) += 1;
    }
    if ((r = avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE)) < 0) {
        result.error = "cannot write " + output + ": " + avError(r);
        return result;
    }
    if ((r = avformat_write_header(out.get(), nullptr)) < 0) {
        result.error = "cannot start the " + format + " file: " + avError(r);
        return result;
    }

    // One packet waiting per input; the earliest goes next.
    std::vector<Packet> pending(inputs.size());
    const auto timeOf = [&](std::size_t i) {
        const AVPacket *p = pending[i].get();
        const std::int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return av_rescale_q(t, inputs[i]->streams[p->stream_index]->time_base, kMicroseconds);
    };
    const auto next = [&](std::size_t i) {
        Packet packet(av_packet_alloc());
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
        const std::int64_t shift = av_rescale_q(start, kMicroseconds, inBase);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        const std::int64_t end = (packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts) + packet->duration;
        ends[static_cast<std::size_t>(index)] =
            std::max(ends[static_cast<std::size_t>(index)], av_rescale_q(end, inBase, kMicroseconds));
        av_packet_rescale_ts(packet.get(), inBase, out->streams[index]->time_base);
        packet->stream_index = index;
        packet->pos = -1;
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
    for (const std::int64_t end : ends)
        result.seconds = std::max(result.seconds, static_cast<double>(end) / AV_TIME_BASE);
    return result;
}

} // namespace streams
