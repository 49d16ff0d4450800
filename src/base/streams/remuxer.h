// Tracks fetched into local files (concatenated MPEG-TS or fragmented MP4
// segments) written as one file without re-encoding, through libavformat:
// one video and one audio stream, interleaved by time, timestamps starting
// at zero. MP4 when it can hold the codecs, else Matroska.
#pragma once

#include <string>
#include <vector>

namespace streams {

struct RemuxResult {
    std::string error; // empty: written
    std::string format; // "mp4" or "matroska"
    double seconds = 0; // the longest stream's end
    int videoStreams = 0, audioStreams = 0;
};

// The format the inputs' codecs allow: "mp4", else "matroska"; empty (with
// `error`) when an input cannot be read.
std::string remuxFormat(const std::vector<std::string> &inputs, std::string &error);

// Writes through `outputFd` (opened by the caller, who names and checks the
// file, and closes it): libavformat opens nothing for writing itself. The
// descriptor must be able to seek: both formats go back to write their
// index, and MPEG-TS audio has no configuration for a header written first.
RemuxResult remux(const std::vector<std::string> &inputs, int outputFd, const std::string &format);

} // namespace streams
