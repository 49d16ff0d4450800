/*
 * Reads a DASH manifest as a stream of XML events into plain structs, then turns one
 * representation at a time into segment addresses only when asked. parseDash keeps a stack of base
 * addresses and the SegmentTemplate seen at the adaptation set and the representation. When a
 * Representation closes, it resolves that template once into a DashSegmentTemplate, split into a
 * resolved prefix and escaped pieces. dashSegments and dashSegmentPattern read only that resolved
 * form: the first fills in numbers and times, the second gives the fixed start and end shared by
 * every address. A per-thread counter records how many addresses were made from templates.
 */
#include "media/dash_manifest.h"

#include "media/hls_playlist.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace media {

// The template is kept in pieces so that each segment address is made by joining them, without
// parsing the pattern again.
struct DashSegmentTemplate {
    struct Piece {
        enum class Kind : std::uint8_t { Text, Number, Time };
        Kind kind = Kind::Text;
        std::string text; // escaped already
        // A width of 5 turns number 42 into "00042"; a longer number is never cut.
        int width = 0; // of a number or time: %0Nd
    };
    struct Entry {
        // The start time when the S element gives one; without it the entry starts where the one
        // before it ended.
        std::optional<std::uint64_t> t;
        std::uint64_t d = 0;
        // How many more times the entry repeats after its first segment; -1 means until the period
        // ends.
        std::int64_t r = 0;
    };
    std::string prefix; // resolved: the address up to the first $Number$ or $Time$
    std::vector<Piece> rest; // what follows it
    std::uint64_t startNumber = 1, timescale = 1, duration = 0;
    // Shared with every representation that inherits the same timeline, and never changed after
    // parsing ends.
    std::shared_ptr<const std::vector<Entry>> timeline;
    double periodSeconds = 0;
    bool web = false; // an http or https address: only such a template has a pattern
};

namespace {

// Per thread, so counts from threads that run at the same time do not mix.
thread_local std::uint64_t segmentsMade = 0;

// A SegmentTemplate as the XML gives it; a representation inherits its
// adaptation set's. The timeline is shared, not copied, between them.
struct Template {
    // Set by any SegmentTemplate element at this level, even one with no attributes.
    bool present = false;
    std::string media, initialization;
    std::uint64_t startNumber = 1, timescale = 1, duration = 0;
    // Null until a SegmentTimeline is seen; S elements are dropped while it is null.
    std::shared_ptr<std::vector<DashSegmentTemplate::Entry>> timeline;
};

std::string attribute(const QXmlStreamReader &xml, const char *name)
{
    // A missing attribute gives an empty string.
    return xml.attributes().value(QLatin1String(name)).toString().toStdString();
}

std::uint64_t numberAttribute(const QXmlStreamReader &xml, const char *name, std::uint64_t fallback)
{
    // A missing attribute, or one that is not an unsigned number, gives the fallback, so an
    // inherited value stays.
    bool ok = false;
    const qulonglong value = xml.attributes().value(QLatin1String(name)).toULongLong(&ok);
    return ok ? value : fallback;
}

bool isWeb(std::string_view address)
{
    auto startsWithNoCase = [&](std::string_view scheme) {
        return address.size() >= scheme.size()
               && std::equal(scheme.begin(), scheme.end(), address.begin(),
                             [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}

// Bytes an address may not hold as they are, escaped as a URL resolver
// would escape them.
std::string escaped(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // '%' is left as it is, so escapes already in the template survive without being encoded a
        // second time.
        if (b <= 0x20 || b >= 0x7f || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string padded(std::uint64_t value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

// $RepresentationID$, $Bandwidth$, $Number$ and $Time$ (each with an
// optional %0Nd width), and $$, as pieces: the identifier and bandwidth are
// text already, a number or a time is left to be filled in.
std::vector<DashSegmentTemplate::Piece> templatePieces(const std::string &pattern, const DashRepresentation &r)
{
    using Piece = DashSegmentTemplate::Piece;
    std::vector<Piece> pieces;
    auto text = [&](std::string_view t) {
        // Text right after text is joined onto the same piece, so two Text pieces never sit side
        // by side.
        if (pieces.empty() || pieces.back().kind != Piece::Kind::Text)
            pieces.push_back({});
        pieces.back().text += t;
    };
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('$', at);
        if (open == std::string::npos) {
            text(std::string_view(pattern).substr(at));
            break;
        }
        text(std::string_view(pattern).substr(at, open - at));
        const std::size_t close = pattern.find('$', open + 1);
        // A '$' with no closing '$' stays as literal text, together with everything after it.
        if (close == std::string::npos) {
            text(std::string_view(pattern).substr(open));
            break;
        }
        const std::string name = pattern.substr(open + 1, close - open - 1);
        const std::size_t percent = name.find('%');
        const std::string key = name.substr(0, percent);
        int width = 0;
        // For "Number%05d" the width is atoi("05d") = 5, clamped to 0..20; the trailing 'd' and at
        // least one character between '%' and 'd' are required, otherwise the width stays 0.
        if (percent != std::string::npos && name.size() > percent + 2 && name.back() == 'd')
            width = std::clamp(std::atoi(name.c_str() + percent + 1), 0, 20);
        // "$$" has an empty name and gives one literal '$'.
        if (key.empty())
            text("$");
        else if (key == "RepresentationID")
            text(r.id);
        else if (key == "Bandwidth")
            text(padded(r.bandwidth, width));
        else if (key == "Number")
            pieces.push_back({Piece::Kind::Number, {}, width});
        else if (key == "Time")
            pieces.push_back({Piece::Kind::Time, {}, width});
        else
            text(std::string_view(pattern).substr(open, close - open + 1));
        at = close + 1;
    }
    return pieces;
}

std::string filled(const std::vector<DashSegmentTemplate::Piece> &pieces, std::uint64_t number, std::uint64_t time)
{
    using Kind = DashSegmentTemplate::Piece::Kind;
    std::string out;
    for (const DashSegmentTemplate::Piece &p : pieces)
        out += p.kind == Kind::Text ? p.text : padded(p.kind == Kind::Number ? number : time, p.width);
    return out;
}

// The template resolved once: its text up to the first number or time is
// resolved against the base (with a stand-in character, so that what a
// resolver does to an address's end does not touch it), what follows is
// only escaped.
std::shared_ptr<const DashSegmentTemplate> resolvedTemplate(const Template &t, const DashRepresentation &r,
                                                            const std::string &base, double periodSeconds)
{
    using Kind = DashSegmentTemplate::Piece::Kind;
    std::vector<DashSegmentTemplate::Piece> pieces = templatePieces(t.media, r);
    std::string head;
    // Only the leading text is resolved against the base. Because text pieces are merged, what is
    // left in `pieces` begins with a Number or Time piece or is empty.
    if (!pieces.empty() && pieces.front().kind == Kind::Text) {
        head = pieces.front().text;
        pieces.erase(pieces.begin());
    }
    // An "x" is added so the resolver has a last path character to act on. If the result still
    // ends in 'x', that 'x' is removed, leaving the resolved text exactly in front of the first
    // variable.
    std::string prefix = resolveUrl(base, head + "x");
    // A template counts as web only if the added 'x' survived resolution and the result is an http
    // or https address.
    const bool web = prefix.ends_with('x') && isWeb(prefix);
    if (!prefix.empty())
        prefix.pop_back();
    for (DashSegmentTemplate::Piece &p : pieces)
        p.text = escaped(p.text);
    auto resolved = std::make_shared<DashSegmentTemplate>();
    resolved->prefix = std::move(prefix);
    resolved->rest = std::move(pieces);
    resolved->startNumber = t.startNumber;
    resolved->timescale = t.timescale;
    resolved->duration = t.duration;
    resolved->timeline = t.timeline;
    resolved->periodSeconds = periodSeconds;
    resolved->web = web;
    return resolved;
}

} // namespace

const DashRepresentation *bestRepresentation(const DashManifest &manifest, const std::string &kind)
{
    const DashRepresentation *best = nullptr;
    for (const DashAdaptation &a : manifest.adaptations)
        for (const DashRepresentation &r : a.representations) {
            const std::string &mime = r.mimeType.empty() ? a.mimeType : r.mimeType;
            // The comparison is strict, so among equal bandwidths the first one in document order
            // wins.
            if ((a.contentType == kind || mime.starts_with(kind + "/")) && (!best || r.bandwidth > best->bandwidth))
                best = &r;
        }
    return best;
}

double isoDuration(std::string_view text)
{
    // Only the day, hour, minute (after 'T') and second designators add to the total; years,
    // months and weeks add nothing.
    if (!text.starts_with("PT") && !text.starts_with("P"))
        return 0;
    double total = 0, value = 0, fraction = 0;
    bool inTime = false, inFraction = false;
    // Starts at 1 to skip the 'P'. For "PT1H2M3.5S": 1·3600 + 2·60 + 3.5 = 3723.5.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'T') {
            inTime = true;
        } else if (c >= '0' && c <= '9') {
            if (inFraction) {
                fraction /= 10;
                value += (c - '0') * fraction;
            } else {
                // Digits after '.' add tenths, then hundredths, and so on, because `fraction` is
                // divided by ten for each one.
                value = value * 10 + (c - '0');
            }
        } else if (c == '.') {
            inFraction = true;
            fraction = 1;
        } else {
            // An 'M' before 'T' means months and counts 0; so does any unknown letter. The value
            // read so far is still reset.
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
    // These point to the last element of vectors that grow; each is reset after every push_back
    // and on the matching end tag, so no stale pointer is used.
    DashAdaptation *adaptation = nullptr;
    DashRepresentation *representation = nullptr;
    bool inRepresentation = false, inList = false;
    std::string listBase;
    // Counted over the whole manifest, not per adaptation set, so the bounds in DashManifest hold
    // for the document as a whole.
    std::size_t representations = 0, timelineEntries = 0, listed = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            // A key id on any element (cenc:default_KID) says the media
            // are encrypted, with or without a ContentProtection beside it.
            for (const QXmlStreamAttribute &a : xml.attributes())
                m.drm |= a.name() == u"default_KID";
            if (name == u"MPD") {
                sawMpd = true;
                m.dynamic = attribute(xml, "type") == "dynamic";
                m.duration = isoDuration(attribute(xml, "mediaPresentationDuration"));
                m.updatePeriod = isoDuration(attribute(xml, "minimumUpdatePeriod"));
                // Without a Period duration, segments are made up to the end of the whole
                // presentation.
                periodSeconds = m.duration;
            } else if (name == u"Period") {
                // Drops the bases of any earlier Period before pushing this one's.
                bases.resize(1);
                bases.push_back(bases.back());
                const double d = isoDuration(attribute(xml, "duration"));
                if (d > 0)
                    periodSeconds = d;
            } else if (name == u"BaseURL") {
                // readElementText moves the reader to the end of BaseURL, so no EndElement is seen
                // for it here.
                const std::string relative = xml.readElementText().trimmed().toStdString();
                bases.back() = resolveUrl(bases.back(), relative);
            } else if (name == u"AdaptationSet") {
                bases.resize(std::min<std::size_t>(bases.size(), 2));
                bases.push_back(bases.back());
                adaptation = nullptr;
                // Past the bound, the set is not stored and its representations are skipped,
                // because `adaptation` stays null.
                if (m.adaptations.size() < DashManifest::kMostRepresentations) {
                    m.adaptations.push_back(
                        {attribute(xml, "contentType"), attribute(xml, "mimeType"), attribute(xml, "lang"), {}});
                    adaptation = &m.adaptations.back();
                    adaptation->width = static_cast<int>(numberAttribute(xml, "width", 0));
                    adaptation->height = static_cast<int>(numberAttribute(xml, "height", 0));
                }
                // Each adaptation set starts from a default template; nothing carries over from
                // the one before it.
                adaptationTemplate = {};
            } else if (name == u"Representation") {
                bases.resize(std::min<std::size_t>(bases.size(), 3));
                bases.push_back(bases.back());
                inRepresentation = true;
                representation = nullptr;
                if (adaptation && representations < DashManifest::kMostRepresentations) {
                    ++representations;
                    DashRepresentation r;
                    r.id = attribute(xml, "id");
                    r.mimeType = attribute(xml, "mimeType");
                    r.codecs = attribute(xml, "codecs");
                    r.bandwidth = numberAttribute(xml, "bandwidth", 0);
                    r.width = static_cast<int>(numberAttribute(xml, "width", adaptation->width));
                    r.height = static_cast<int>(numberAttribute(xml, "height", adaptation->height));
                    adaptation->representations.push_back(std::move(r));
                    representation = &adaptation->representations.back();
                }
                // A representation starts from its adaptation set's template; its own
                // SegmentTemplate then changes only the attributes it gives.
                representationTemplate = adaptationTemplate;
            } else if (name == u"SegmentTemplate") {
                Template &t = inRepresentation ? representationTemplate : adaptationTemplate;
                t.present = true;
                if (xml.attributes().hasAttribute("media"))
                    t.media = attribute(xml, "media");
                if (xml.attributes().hasAttribute("initialization"))
                    t.initialization = attribute(xml, "initialization");
                t.startNumber = numberAttribute(xml, "startNumber", t.startNumber);
                // A timescale of 0 is raised to 1, so later divisions by the timescale never
                // divide by zero.
                t.timescale = std::max<std::uint64_t>(1, numberAttribute(xml, "timescale", t.timescale));
                t.duration = numberAttribute(xml, "duration", t.duration);
            } else if (name == u"SegmentTimeline") {
                // A timeline of its own, not added to the one inherited.
                (inRepresentation ? representationTemplate : adaptationTemplate).timeline =
                    std::make_shared<std::vector<DashSegmentTemplate::Entry>>();
            } else if (name == u"S") {
                Template &t = inRepresentation ? representationTemplate : adaptationTemplate;
                if (t.timeline && timelineEntries < DashManifest::kMostTimelineEntries) {
                    ++timelineEntries;
                    DashSegmentTemplate::Entry e;
                    if (xml.attributes().hasAttribute("t"))
                        e.t = numberAttribute(xml, "t", 0);
                    e.d = numberAttribute(xml, "d", 0);
                    // With no r, or one that is not a number, the result is 0, meaning one
                    // segment.
                    e.r = xml.attributes().value(QLatin1String("r")).toLongLong();
                    t.timeline->push_back(e);
                }
            } else if (name == u"SegmentList") {
                inList = true;
                // SegmentList addresses are resolved against the base in effect when the list
                // starts, not one given later.
                listBase = bases.back();
            } else if (name == u"Initialization" && inList && representation) {
                const std::string source = attribute(xml, "sourceURL");
                // Without a sourceURL, the initialization is the list's base address itself.
                representation->initialization = source.empty() ? listBase : resolveUrl(listBase, source);
                representation->initializationRange = attribute(xml, "range");
            } else if (name == u"SegmentURL" && inList && representation && listed < DashManifest::kMostListed) {
                ++listed;
                const std::string media = attribute(xml, "media");
                representation->listed.push_back(
                    {media.empty() ? listBase : resolveUrl(listBase, media), attribute(xml, "mediaRange")});
            } else if (name == u"ContentProtection") {
                // Whatever the system (a DRM, ClearKey, the common scheme,
                // DASH's own segment encryption), the saver undoes none.
                m.drm = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == u"SegmentList") {
                inList = false;
            } else if (name == u"Representation" && inRepresentation) {
                if (representation) {
                    DashRepresentation &r = *representation;
                    // The base is taken here, at the end, so that a BaseURL anywhere inside the
                    // representation applies.
                    r.base = bases.back();
                    const Template &t = representationTemplate;
                    if (t.present && !t.initialization.empty()) {
                        const auto pieces = templatePieces(t.initialization, r);
                        // An initialization template is filled with the start number and time 0.
                        r.initialization = resolveUrl(r.base, filled(pieces, t.startNumber, 0));
                    }
                    if (t.present && !t.media.empty())
                        r.segmentTemplate = resolvedTemplate(t, r, r.base, periodSeconds);
                }
                representation = nullptr;
                inRepresentation = false;
                // Pops even when the representation was skipped, because its base was pushed
                // anyway.
                bases.pop_back();
            } else if (name == u"AdaptationSet") {
                adaptation = nullptr;
                bases.pop_back();
            }
        }
    }
    // Any XML with no MPD element is rejected; a malformed document still gives whatever was read
    // before the error.
    if (!sawMpd)
        return std::nullopt;
    return m;
}

std::vector<DashSegment> dashSegments(const DashRepresentation &r, std::size_t most)
{
    std::vector<DashSegment> out;
    if (!r.listed.empty()) {
        // A SegmentList takes precedence over any template.
        out.assign(r.listed.begin(), r.listed.begin() + static_cast<std::ptrdiff_t>(std::min(most, r.listed.size())));
        return out;
    }
    if (!r.segmentTemplate) {
        if (most > 0)
            out.push_back({r.base, {}}); // SegmentBase: the one file
        return out;
    }
    const DashSegmentTemplate &t = *r.segmentTemplate;
    std::uint64_t number = t.startNumber;
    // Each address made takes the next number, starting at startNumber; returns false once `most`
    // is reached, and parsing stops there.
    auto add = [&](std::uint64_t time) {
        if (out.size() >= most)
            return false;
        ++segmentsMade;
        out.push_back({t.prefix + filled(t.rest, number++, time), {}});
        return true;
    };
    if (t.timeline && !t.timeline->empty()) {
        std::uint64_t time = 0;
        // The period's end in timescale units. For example, 10 s at timescale 1000 is 10000.
        const double end = t.periodSeconds * static_cast<double>(t.timescale);
        for (const DashSegmentTemplate::Entry &s : *t.timeline) {
            if (s.t)
                time = *s.t;
            // A zero-length entry is skipped, so it cannot repeat without end.
            if (s.d == 0)
                continue;
            // r = -1 repeats to the end of the period.
            const std::int64_t repeats =
                s.r >= 0 ? s.r
                         : static_cast<std::int64_t>(
                               std::ceil(std::max(0.0, end - static_cast<double>(time)) / static_cast<double>(s.d)))
                               - 1;
            // With r = -1, time 0, d 2000 and end 10000: ceil(10000/2000) − 1 = 4 repeats, so 5
            // segments.
            for (std::int64_t i = 0; i <= repeats; ++i) {
                if (!add(time))
                    return out;
                time += s.d;
            }
        }
        return out;
    }
    if (t.duration == 0 || t.periodSeconds <= 0)
        return out;
    const double each = static_cast<double>(t.duration) / static_cast<double>(t.timescale);
    // For duration 4, timescale 1 and a 10 s period, ceil(2.5) gives 3 segments. For an 8 s period
    // the 1e-9 keeps a tiny rounding error from adding a fourth.
    const double count = std::ceil(t.periodSeconds / each - 1e-9);
    for (std::uint64_t i = 0; static_cast<double>(i) < count; ++i)
        if (!add(i * t.duration))
            return out;
    return out;
}

DashSegmentPattern dashSegmentPattern(const DashRepresentation &r)
{
    // A template that does not resolve to an http or https address gets an empty pattern, which
    // matches nothing.
    if (!r.segmentTemplate || !r.segmentTemplate->web)
        return {};
    const DashSegmentTemplate &t = *r.segmentTemplate;
    DashSegmentPattern pattern{t.prefix, {}};
    using Kind = DashSegmentTemplate::Piece::Kind;
    // Text up to the first number or time belongs to the prefix, text after
    // the last one is the suffix.
    auto firstVariable = std::find_if(t.rest.begin(), t.rest.end(), [](const auto &p) { return p.kind != Kind::Text; });
    for (auto p = t.rest.begin(); p != firstVariable; ++p)
        pattern.prefix += p->text;
    if (firstVariable == t.rest.end())
        return pattern; // one address only
    // Text pieces are taken from the end back to the last variable, and each one is put in front
    // of what was gathered before it.
    for (auto p = t.rest.rbegin(); p != t.rest.rend() && p->kind == Kind::Text; ++p)
        pattern.suffix.insert(0, p->text);
    return pattern;
}

std::uint64_t dashSegmentsMade()
{
    return segmentsMade;
}

} // namespace media
