#include "privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace capture_helper {

void closeInheritedDescriptors(bool keepThree)
{
    const unsigned first = keepThree ? 4U : 3U;
    // close_range exists from Linux 5.9; older kernels get the loop.
    if (syscall(SYS_close_range, first, ~0U, 0U) == 0)
        return;
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (most > 0 ? most : 1024); ++fd)
        close(static_cast<int>(fd));
}

void clearEnvironment()
{
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("LC_ALL", "C", 1);
}

bool endWithParent()
{
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return false;
    return getppid() == parent && parent != 1;
}

bool dropCapabilities(std::string &why)
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capset, &header, data) != 0) {
        why = std::string("capset: ") + std::strerror(errno);
        return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no_new_privs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace capture_helper
