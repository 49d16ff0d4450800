#include "monitor/request_batch.h"

#include <chrono>

namespace monitor {

namespace {
// A batch keeps at most this much room between uses.
constexpr std::size_t kKeptCapacity = 512 * 1024;
} // namespace

void RequestBatch::append(std::string_view text, Scheme scheme, std::int64_t seenAt)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
    schemes_.push_back(scheme);
    times_.push_back(seenAt);
}

void RequestBatch::clear()
{
    bytes_.clear();
    ends_.clear();
    schemes_.clear();
    times_.clear();
    if (bytes_.capacity() > kKeptCapacity)
        std::vector<char>().swap(bytes_);
}

std::string_view RequestBatch::at(std::size_t i) const
{
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {bytes_.data() + begin, ends_[i] - begin};
}

RequestBatchPool::RequestBatchPool(std::size_t batches)
{
    for (std::size_t i = 0; i < batches; ++i) {
        batches_.push_back(std::make_unique<RequestBatch>());
        free_.push_back(batches_.back().get());
    }
}

RequestBatch *RequestBatchPool::take(const std::atomic<bool> &keepWaiting)
{
    std::unique_lock lock(mutex_);
    while (free_.empty()) {
        if (!keepWaiting)
            return nullptr;
        returned_.wait_for(lock, std::chrono::milliseconds(50));
    }
    RequestBatch *batch = free_.back();
    free_.pop_back();
    return batch;
}

void RequestBatchPool::give(RequestBatch *batch)
{
    batch->clear();
    {
        std::lock_guard lock(mutex_);
        free_.push_back(batch);
    }
    returned_.notify_one();
}

} // namespace monitor
