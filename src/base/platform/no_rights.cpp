#include "platform/no_rights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool giveUpCapabilities()
{
    if (geteuid() == 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    bool held = false;
    for (const __user_cap_data_struct &d : data)
        held = held || d.permitted != 0 || d.effective != 0 || d.inheritable != 0;
    if (!held)
        return false;
    // No no_new_privs here: the capture helper it starts must still get
    // the capability its file carries.
    const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    syscall(SYS_capset, &header, none);
    return true;
}

} // namespace platform
