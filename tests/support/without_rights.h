// Runs a stretch of a root test as the unprivileged user "nobody" (no
// capture rights), and is root again when it ends, whatever failed inside.
// What the stretch loads from the build (the capture library) must be loaded
// before: the checkout may lie in a folder only root can read.
#pragma once

#include <unistd.h>

namespace testsupport {

class WithoutRights {
public:
    WithoutRights() : dropped_(geteuid() == 0 && seteuid(kNobody) == 0) {}
    ~WithoutRights() { restore(); }
    WithoutRights(const WithoutRights &) = delete;
    WithoutRights &operator=(const WithoutRights &) = delete;

    bool dropped() const { return dropped_; }
    // Root again before the stretch ends.
    void restore()
    {
        if (dropped_ && seteuid(0) == 0)
            dropped_ = false;
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool dropped_;
};

} // namespace testsupport
