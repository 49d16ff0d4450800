// What saving a stream fetches, in order: each track (the video or muxed
// one, and a separate audio one) as its initialisation section and its
// segments, each with its byte range and its key. Chosen from the parsed
// manifests: no network here.
#pragma once

#include "media/dash_manifest.h"
#include "media/hls_playlist.h"

#include <cstdint>
#include <string>
#include <vector>

namespace streams {

struct Piece {
    std::string url;
    std::string range; // "first-last", or empty: all of it
    int key = -1; // index into the track's keys, -1: in clear
    std::uint64_t sequence = 0; // an AES-128 key's IV when it names none
};

struct Track {
    std::string role; // "video" (or video and audio together), "audio"
    std::vector<Piece> pieces; // the initialisation section first, when there is one
    std::vector<media::HlsKey> keys;
    bool startsWithInit = false; // pieces[0] is the initialisation section
};

// The variant to save: the one at `preferred` (the one the browser played)
// when it is among them, else the one of the highest bandwidth. Null for a
// master without variants.
const media::HlsVariant *chooseVariant(const media::HlsPlaylist &master, const std::string &preferred);
// The audio rendition the variant plays with, when it is a playlist of its
// own: the default one of its group, else the group's first. Null when the
// variant carries its audio.
const media::HlsRendition *chooseAudio(const media::HlsPlaylist &master, const media::HlsVariant &variant);

// A media playlist's track.
Track hlsTrack(const media::HlsPlaylist &playlist, const std::string &role);

// The video representation of the highest bandwidth and the audio one of the
// highest bandwidth (either may be missing), as tracks.
std::vector<Track> dashTracks(const media::DashManifest &manifest);

} // namespace streams
