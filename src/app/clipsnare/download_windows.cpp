#include "clipsnare/download_windows.h"

#include "clipsnare/download_window.h"

namespace clipsnare {

DownloadWindows::DownloadWindows() = default;
DownloadWindows::~DownloadWindows() = default;

frmdownload *DownloadWindows::create()
{
    windows.push_back(std::make_unique<frmdownload>());
    return windows.back().get();
}

} // namespace clipsnare
