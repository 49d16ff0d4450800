#include "media/dash_manifest.h"

#include "media/hls_playlist.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

struct Template {
    bool present = false;
    std::string media, initialization;
    std::uint64_t startNumber = 1, timescale = 1, duration = 0;
    struct Entry {
        std::optional<std::uint64_t> t;
        std::uint64_t d = 0;
        std::int64_t r = 0;
    };
    std::vector<Entry> timeline;
};

std::string attribute(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toString().toStdString();
}

std::uint64_t numberAttribute(const QXmlStreamReader &xml, const char *name, std::uint64_t fallback)
{
    bool ok = false;
    const qulonglong value = xml.attributes().value(QLatin1String(name)).toULongLong(&ok);
    return ok ? value : fallback;
}

// $RepresentationID$, $Bandwidth$, $Number$ and $Time$ (each with an
// optional %0Nd width), and $$.
std::string expand(const std::string &pattern, const DashRepresentation &r, std::uint64_t number, std::uint64_t time)
{
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('$', at);
        if (open == std::string::npos) {
            out += pattern.substr(at);
            break;
        }
        out += pattern.substr(at, open - at);
        const std::size_t close = pattern.find('$', open + 1);
        if (close == std::string::npos) {
            out += pattern.substr(open);
            break;
        }
        const std::string name = pattern.substr(open + 1, close - open - 1);
        const std::size_t percent = name.find('%');
        const std::string key = name.substr(0, percent);
        int width = 0;
        if (percent != std::string::npos && name.size() > percent + 2 && name.back() == 'd')
            width = std::clamp(std::atoi(name.c_str() + percent + 1), 0, 20);
        auto padded = [&](std::uint64_t value) {
            std::string digits = std::to_string(value);
            return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0')
                   + digits;
        };
        if (key.empty())
            out += '$';
        else if (key == "RepresentationID")
            out += r.id;
        else if (key == "Bandwidth")
            out += padded(r.bandwidth);
        else if (key == "Number")
            out += padded(number);
        else if (key == "Time")
            out += padded(time);
        else
            out += pattern.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

void expandTemplate(const Template &t, DashRepresentation &r, const std::string &base, double periodSeconds)
{
    if (!t.initialization.empty())
        r.initialization = resolveUrl(base, expand(t.initialization, r, t.startNumber, 0));
    if (t.media.empty())
        return;
    std::uint64_t number = t.startNumber;
    auto add = [&](std::uint64_t time) {
        if (r.segments.size() >= DashManifest::kMostSegments)
            return false;
        r.segments.push_back(resolveUrl(base, expand(t.media, r, number++, time)));
        r.mediaRanges.emplace_back();
        return true;
    };
    if (!t.timeline.empty()) {
        std::uint64_t time = 0;
        const double end = periodSeconds * static_cast<double>(t.timescale);
        for (const Template::Entry &s : t.timeline) {
            if (s.t)
                time = *s.t;
            if (s.d == 0)
                continue;
            // r = -1 repeats to the end of the period.
            const std::int64_t repeats =
                s.r >= 0 ? s.r
                         : static_cast<std::int64_t>(
                               std::ceil(std::max(0.0, end - static_cast<double>(time)) / static_cast<double>(s.d)))
                               - 1;
            for (std::int64_t i = 0; i <= repeats; ++i) {
                if (!add(time))
                    return;
                time += s.d;
            }
        }
        return;
    }
    if (t.duration == 0 || periodSeconds <= 0)
        return;
    const double each = static_cast<double>(t.duration) / static_cast<double>(t.timescale);
    const auto count = static_cast<std::uint64_t>(std::ceil(periodSeconds / each - 1e-9));
    for (std::uint64_t i = 0; i < count; ++i)
        if (!add(i * t.duration))
            return;
}

bool drmScheme(const std::string &scheme)
{
    std::string s = scheme;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s.find("mp4protection") != std::string::npos
           || s.find("edef8ba9-79d6-4ace-a3c8-27dcd51d21ed") != std::string::npos
           || s.find("9a04f079-9840-4286-ab92-e65be0885f95") != std::string::npos
           || s.find("94ce86fb-07ff-4f43-adb8-93d2fa968ca2") != std::string::npos; // FairPlay
}

} // namespace

double isoDuration(std::string_view text)
{
    if (!text.starts_with("PT") && !text.starts_with("P"))
        return 0;
    double total = 0, value = 0, fraction = 0;
    bool inTime = false, inFraction = false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'T') {
            inTime = true;
        } else if (c >= '0' && c <= '9') {
            if (inFraction) {
                fraction /= 10;
                value += (c - '0') * fraction;
            } else {
                value = value * 10 + (c - '0');
            }
        } else if (c == '.') {
            inFraction = true;
            fraction = 1;
        } else {
            const double unit = c == 'D' ? 86400 : c == 'H' ? 3600 : (c == 'M' && inTime) ? 60 : c == 'S' ? 1 : 0;
            total += value * unit;
            value = 0;
            inFraction = false;
        }
    }
    return total;
}

std::optional<DashManifest> parseDash(std::string_view text, std::string_view manifestUrl)
{
    QXmlStreamReader xml(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    DashManifest m;
    bool sawMpd = false;
    // The base address at each level: MPD, Period, AdaptationSet, Representation.
    std::vector<std::string> bases{std::string(manifestUrl)};
    double periodSeconds = 0;
    Template adaptationTemplate, representationTemplate;
    DashAdaptation *adaptation = nullptr;
    DashRepresentation *representation = nullptr;
    bool inList = false;
    std::string listBase;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QString name = xml.name().toString();
        if (token == QXmlStreamReader::StartElement) {
            if (name == "MPD") {
                sawMpd = true;
                m.dynamic = attribute(xml, "type") == "dynamic";
                m.duration = isoDuration(attribute(xml, "mediaPresentationDuration"));
                m.updatePeriod = isoDuration(attribute(xml, "minimumUpdatePeriod"));
                periodSeconds = m.duration;
            } else if (name == "Period") {
                bases.resize(1);
                bases.push_back(bases.back());
                const double d = isoDuration(attribute(xml, "duration"));
                if (d > 0)
                    periodSeconds = d;
            } else if (name == "BaseURL") {
                const std::string relative = xml.readElementText().trimmed().toStdString();
                bases.back() = resolveUrl(bases.back(), relative);
            } else if (name == "AdaptationSet") {
                bases.resize(std::min<std::size_t>(bases.size(), 2));
                bases.push_back(bases.back());
                m.adaptations.push_back(
                    {attribute(xml, "contentType"), attribute(xml, "mimeType"), attribute(xml, "lang"), {}});
                adaptation = &m.adaptations.back();
                adaptationTemplate = {};
            } else if (name == "Representation" && adaptation) {
                bases.resize(std::min<std::size_t>(bases.size(), 3));
                bases.push_back(bases.back());
                DashRepresentation r;
                r.id = attribute(xml, "id");
                r.mimeType = attribute(xml, "mimeType");
                r.codecs = attribute(xml, "codecs");
                r.bandwidth = numberAttribute(xml, "bandwidth", 0);
                r.width = static_cast<int>(numberAttribute(xml, "width", 0));
                r.height = static_cast<int>(numberAttribute(xml, "height", 0));
                adaptation->representations.push_back(std::move(r));
                representation = &adaptation->representations.back();
                representationTemplate = adaptationTemplate;
            } else if (name == "SegmentTemplate") {
                Template &t = representation ? representationTemplate : adaptationTemplate;
                t.present = true;
                if (xml.attributes().hasAttribute("media"))
                    t.media = attribute(xml, "media");
                if (xml.attributes().hasAttribute("initialization"))
                    t.initialization = attribute(xml, "initialization");
                t.startNumber = numberAttribute(xml, "startNumber", t.startNumber);
                t.timescale = std::max<std::uint64_t>(1, numberAttribute(xml, "timescale", t.timescale));
                t.duration = numberAttribute(xml, "duration", t.duration);
            } else if (name == "S") {
                Template &t = representation ? representationTemplate : adaptationTemplate;
                Template::Entry e;
                if (xml.attributes().hasAttribute("t"))
                    e.t = numberAttribute(xml, "t", 0);
                e.d = numberAttribute(xml, "d", 0);
                e.r = xml.attributes().value(QLatin1String("r")).toLongLong();
                if (t.timeline.size() < DashManifest::kMostSegments)
                    t.timeline.push_back(e);
            } else if (name == "SegmentList") {
                inList = true;
                listBase = bases.back();
            } else if (name == "Initialization" && inList && representation) {
                const std::string source = attribute(xml, "sourceURL");
                representation->initialization = source.empty() ? listBase : resolveUrl(listBase, source);
                representation->initializationRange = attribute(xml, "range");
            } else if (name == "SegmentURL" && inList && representation
                       && representation->segments.size() < DashManifest::kMostSegments) {
                const std::string media = attribute(xml, "media");
                representation->segments.push_back(media.empty() ? listBase : resolveUrl(listBase, media));
                representation->mediaRanges.push_back(attribute(xml, "mediaRange"));
            } else if (name == "ContentProtection") {
                m.drm |= drmScheme(attribute(xml, "schemeIdUri"));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == "SegmentList") {
                inList = false;
            } else if (name == "Representation" && representation) {
                if (representationTemplate.present)
                    expandTemplate(representationTemplate, *representation, bases.back(), periodSeconds);
                else if (representation->segments.empty())
                    representation->segments.push_back(bases.back()); // SegmentBase: the one file
                representation = nullptr;
                bases.pop_back();
            } else if (name == "AdaptationSet") {
                adaptation = nullptr;
                bases.pop_back();
            }
        }
    }
    if (xml.hasError() && !sawMpd)
        return std::nullopt;
    if (!sawMpd)
        return std::nullopt;
    return m;
}

} // namespace media
