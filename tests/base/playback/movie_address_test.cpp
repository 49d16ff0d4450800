// What a movie or player address plays.
#include "playback/movie_address.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(MovieAddress, FileParameterOrTheAddressItself)
{
    struct {
        const char *address, *media;
    } cases[] = {
        {"/tmp/a.flv", "/tmp/a.flv"},
        {"http://h/player/flvplayer.swf?file=http://v/a.flv", "http://v/a.flv"},
        {"http://h/p.swf?file=http://v/get?id=1&x=2", "http://v/get?id=1&x=2"},
        {"http://h/p.swf?skin=1&file=/tmp/b.flv", "/tmp/b.flv"},
        {"http://h/p.swf?file=http%3A%2F%2Fv%2Fc.flv", "http://v/c.flv"},
        {"http://v/get?id=3", "http://v/get?id=3"},
    };
    for (auto c : cases)
        EXPECT_EQ(playback::mediaOfMovieAddress(c.address), c.media) << c.address;
    EXPECT_TRUE(playback::flashVarsAutostart("autostart=true"));
    EXPECT_TRUE(playback::flashVarsAutostart("skin=2&autostart=true"));
    EXPECT_FALSE(playback::flashVarsAutostart("autostart=false"));
    EXPECT_FALSE(playback::flashVarsAutostart(""));
}

} // namespace
