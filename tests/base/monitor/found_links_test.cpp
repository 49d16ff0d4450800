// The run's found links: bounded, updated in place, and as a list shows them.
#include "monitor/found_links.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

monitor::LinkOffer offer(const std::string &link, const std::string &kind = "", const std::string &label = "FLV")
{
    monitor::LinkOffer o;
    o.link = link;
    o.kind = kind;
    o.label = label;
    return o;
}

TEST(FoundLinkHistory, BoundedOldestGoFirst)
{
    monitor::FoundLinkHistory history;
    QSignalSpy added(&history, &monitor::FoundLinkHistory::added);
    for (std::size_t i = 0; i < monitor::FoundLinkHistory::kMostLinks + 3; ++i)
        history.add(offer("http://h.example/" + std::to_string(i) + ".flv"));
    ASSERT_EQ(history.links().size(), monitor::FoundLinkHistory::kMostLinks);
    EXPECT_EQ(history.links().front().offer.link, "http://h.example/3.flv");
    EXPECT_EQ(history.links().back().offer.link,
              "http://h.example/" + std::to_string(monitor::FoundLinkHistory::kMostLinks + 2) + ".flv");
    ASSERT_EQ(added.size(), static_cast<qsizetype>(monitor::FoundLinkHistory::kMostLinks + 3));
    EXPECT_EQ(added.last().at(0).toInt(), 1);
    EXPECT_EQ(added.first().at(0).toInt(), 0);
}

TEST(FoundLinkHistory, NewsOfAStreamChangeItsNewestOffer)
{
    monitor::FoundLinkHistory history;
    history.add(offer("https://h.example/a.m3u8", "hls", "HLS Stream"));
    history.add(offer("https://h.example/b.flv"));
    QSignalSpy changed(&history, &monitor::FoundLinkHistory::changed);
    monitor::LinkOffer news = offer("https://h.example/a.m3u8", "hls");
    news.update = true;
    news.duration = 252;
    news.variant = "640x360, 800 kbit/s";
    history.update(news);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), 0);
    EXPECT_EQ(history.links()[0].offer.duration, 252.0);
    EXPECT_EQ(history.links()[0].offer.variant, "640x360, 800 kbit/s");
    EXPECT_EQ(history.links()[0].offer.label, "HLS Stream") << "news keeps what the offer said";
    history.update(offer("https://h.example/unknown.m3u8"));
    EXPECT_EQ(changed.size(), 1);
}

TEST(FoundLinkRow, TextsOfEachKind)
{
    struct Case {
        const char *what;
        monitor::LinkOffer offer;
        monitor::FoundLinkRow row;
    };
    monitor::LinkOffer hls = offer("https://cdn.example/v/master.m3u8", "hls", "HLS Stream");
    hls.extension = "mp4";
    hls.duration = 3723.4;
    hls.variant = "1280x720, 2000 kbit/s";
    monitor::LinkOffer live = offer("https://cdn.example/live/index.m3u8", "hls", "HLS Stream");
    live.extension = "mp4";
    live.live = true;
    monitor::LinkOffer unknown = offer("https://cdn.example/v/other.m3u8", "hls", "HLS Stream");
    unknown.extension = "mp4";
    monitor::LinkOffer mp4 = offer("http://files.example/clip.mp4?x=1", "video", "MP4 Video");
    mp4.extension = "mp4";
    mp4.size = 12'345'678;
    monitor::LinkOffer mp3 = offer("http://www.music.example/song", "", "MP3 Link");
    mp3.mp3 = true;
    const Case cases[] = {
        {"stream", hls, {"14:03:22", "HLS Stream", "master.mp4", "cdn.example", "1:02:03, 1280x720, 2000 kbit/s"}},
        {"live", live, {"14:03:22", "HLS Stream", "index.mp4", "cdn.example", "Live"}},
        {"master not yet played", unknown, {"14:03:22", "HLS Stream", "other.mp4", "cdn.example", ""}},
        {"file", mp4, {"14:03:22", "MP4 Video", "clip.mp4", "files.example", "11.8 MB"}},
        {"rule", mp3, {"14:03:22", "MP3 Link", "song.mp3", "music.example", ""}},
    };
    const QDateTime when(QDate(2026, 12, 13), QTime(14, 3, 22));
    for (const Case &c : cases) {
        const monitor::FoundLinkRow row = monitor::foundLinkRow({when, c.offer});
        EXPECT_EQ(row.time, c.row.time) << c.what;
        EXPECT_EQ(row.kind, c.row.kind) << c.what;
        EXPECT_EQ(row.name, c.row.name) << c.what;
        EXPECT_EQ(row.host, c.row.host) << c.what;
        EXPECT_EQ(row.detail, c.row.detail) << c.what;
    }
    EXPECT_EQ(monitor::durationText(7), "0:07");
    EXPECT_EQ(monitor::durationText(252), "4:12");
    EXPECT_EQ(monitor::sizeText(1000), "1 KB");
    EXPECT_EQ(monitor::sizeText(3ull << 30), "3.00 GB");
}

} // namespace
