/*
 * Makes each download window with the list's connection registry and keeps it owned in the vector;
 * create returns a pointer that the list still owns.
 */
#include "clipsnare/download_windows.h"

#include "clipsnare/download_window.h"

namespace clipsnare {

DownloadWindows::DownloadWindows(config::OwnConnections &own) : own_(own) {}
DownloadWindows::~DownloadWindows() = default;

DownloadWindow *DownloadWindows::create()
{
    windows.push_back(std::make_unique<DownloadWindow>(own_));
    return windows.back().get();
}

} // namespace clipsnare
