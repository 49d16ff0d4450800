// The download windows "Download" creates, oldest first; entries stay for
// the life of the list.
#pragma once

#include <memory>
#include <vector>

namespace clipsnare {

class frmdownload;

class DownloadWindows {
public:
    DownloadWindows();
    ~DownloadWindows();
    frmdownload *create();

    std::vector<std::unique_ptr<frmdownload>> windows;
};

} // namespace clipsnare
