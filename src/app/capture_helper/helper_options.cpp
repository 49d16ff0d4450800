#include "helper_options.h"

#include <charconv>
#include <cstring>

namespace capture_helper {

namespace {

bool number(const char *text, int low, int high, int &out)
{
    const char *end = text + std::strlen(text);
    int value = 0;
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace

std::optional<HelperOptions> parseOptions(int argc, char **argv, std::string &why)
{
    HelperOptions options;
    bool haveAdapter = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            why = "option " + name + " needs a value";
            return std::nullopt;
        }
        const char *value = argv[++i];
        int flag = 0;
        bool ok = true;
        if (name == "--adapter") {
            options.adapter = value;
            haveAdapter = !options.adapter.empty();
            ok = haveAdapter;
        } else if (name == "--snaplen") {
            ok = number(value, 1, 262144, options.snapLength);
        } else if (name == "--promisc") {
            ok = number(value, 0, 1, flag);
            options.promiscuous = flag == 1;
        } else if (name == "--timeout") {
            ok = number(value, 1, 60000, options.timeoutMs);
        } else if (name == "--buffer") {
            ok = number(value, 0, 1 << 30, options.kernelBufferBytes);
        } else if (name == "--ring") {
            ok = number(value, 3, 3, options.ringFd);
        } else if (name == "--filter") {
            options.filter = value;
        } else {
            why = "unknown option " + name;
            return std::nullopt;
        }
        if (!ok) {
            why = "bad value for " + name;
            return std::nullopt;
        }
    }
    if (!haveAdapter) {
        why = "no --adapter";
        return std::nullopt;
    }
    return options;
}

} // namespace capture_helper
