// Request texts on their way from the capture thread to the rules.
#include "monitor/request_batch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <thread>

namespace {

TEST(RequestBatch, TextsBackToBackAndEachWhole)
{
    monitor::RequestBatch batch;
    EXPECT_TRUE(batch.empty());
    const std::string withNul("GET /a\0b", 8);
    for (std::string_view text : {std::string_view("GET /one"), std::string_view(), std::string_view(withNul)})
        batch.append(text);
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch.at(0), "GET /one");
    EXPECT_EQ(batch.at(1), "") << "an empty text keeps its place";
    EXPECT_EQ(batch.at(2), withNul) << "any byte is kept";
    EXPECT_EQ(batch.bytes(), 16u);
    batch.clear();
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(batch.bytes(), 0u);
}

TEST(RequestBatchPool, HandsOutItsBatchesThenWaitsOrGivesUp)
{
    monitor::RequestBatchPool pool(2);
    std::atomic<bool> keepWaiting{true};
    monitor::RequestBatch *a = pool.take(keepWaiting);
    monitor::RequestBatch *b = pool.take(keepWaiting);
    ASSERT_TRUE(a && b && a != b);
    a->append("GET /one");
    a->append("GET /two");
    EXPECT_EQ(a->size(), 2u);
    EXPECT_EQ(a->at(1), "GET /two");

    std::thread rules([&] {
        QThread::msleep(100);
        pool.give(a);
    });
    QElapsedTimer clock;
    clock.start();
    monitor::RequestBatch *again = pool.take(keepWaiting);
    EXPECT_GE(clock.elapsed(), 90) << "waits while every batch is out";
    EXPECT_EQ(again, a);
    EXPECT_TRUE(again->empty()) << "a batch comes back emptied";
    rules.join();

    keepWaiting = false;
    EXPECT_EQ(pool.take(keepWaiting), nullptr) << "a stop ends the wait";
    pool.give(b);
    EXPECT_EQ(pool.take(keepWaiting), b) << "a free batch is handed out even after a stop";
}

} // namespace
