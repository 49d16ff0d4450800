// The download windows "Download" creates, oldest first; entries stay for
// the life of the list.
#pragma once

#include <memory>
#include <vector>

namespace config {
class OwnConnections;
}

namespace clipsnare {

class DownloadWindow;

class DownloadWindows {
public:
    // The windows' connections are told to `own`.
    explicit DownloadWindows(config::OwnConnections &own);
    ~DownloadWindows();
    DownloadWindow *create();
    config::OwnConnections &own() const { return own_; }

    std::vector<std::unique_ptr<DownloadWindow>> windows;

private:
    config::OwnConnections &own_;
};

} // namespace clipsnare
