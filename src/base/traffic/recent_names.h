// A bounded set of names that forgets the least recently seen first: a flood
// of invented names can neither grow it nor keep a real name out for good.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace traffic {

class RecentNames {
public:
    explicit RecentNames(std::size_t capacity) : capacity_(capacity) {}

    // True when the name is new to the set. Either way it is now the most
    // recent; the least recent goes when the set is full.
    bool insert(const std::string &name)
    {
        if (const auto found = index_.find(name); found != index_.end()) {
            order_.splice(order_.end(), order_, found->second);
            return false;
        }
        if (index_.size() >= capacity_) {
            index_.erase(order_.front());
            order_.pop_front();
        }
        index_.emplace(name, order_.insert(order_.end(), name));
        return true;
    }
    std::size_t size() const { return index_.size(); }
    void clear()
    {
        index_.clear();
        order_.clear();
    }

private:
    std::size_t capacity_;
    std::list<std::string> order_; // least recent first
    std::unordered_map<std::string, std::list<std::string>::iterator> index_;
};

} // namespace traffic
