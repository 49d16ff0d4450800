// What a plugin planted in a user's QT_PLUGIN_PATH could gain: on load it
// writes the capabilities of the process it runs in to SPY_OUT.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void reportCapabilities()
{
    const char *out = std::getenv("SPY_OUT");
    if (!out)
        return;
    FILE *status = std::fopen("/proc/self/status", "r");
    FILE *report = std::fopen(out, "a");
    if (status && report) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "CapPrm", 6) == 0 || std::strncmp(line, "CapEff", 6) == 0)
                std::fputs(line, report);
    }
    if (status)
        std::fclose(status);
    if (report)
        std::fclose(report);
}

} // namespace
