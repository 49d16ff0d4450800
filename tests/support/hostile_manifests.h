// Manifests a hostile page can make the browser fetch, for the tests and
// the benchmarks that show what they cost.
#pragma once

#include <string>

namespace testsupport {

// A DASH manifest of bare representations sharing one template of
// millisecond segments over 9,999 hours: expanded per representation, each
// would be 36 million segments. Ids are PREFIX0, PREFIX1, ...
inline std::string dashBombManifest(int representations, const std::string &idPrefix = "r")
{
    std::string mpd = "<MPD type=\"static\" mediaPresentationDuration=\"PT9999H\"><Period><AdaptationSet "
                      "mimeType=\"video/mp4\"><SegmentTemplate media=\"$RepresentationID$/$Number$.m4s\" "
                      "duration=\"1\" timescale=\"1000\"/>";
    for (int r = 0; r < representations; ++r)
        mpd += "<Representation id=\"" + idPrefix + std::to_string(r) + "\"/>";
    return mpd + "</AdaptationSet></Period></MPD>";
}

} // namespace testsupport
