// Giving up what the helper was started with, before it reads a frame: its
// capabilities, the chance to gain others, its environment and any
// descriptor it did not open itself.
#pragma once

#include <string>

namespace capture_helper {

// Everything but standard input, output and error is closed (and
// descriptor 3, the frame ring, when it is asked for).
void closeInheritedDescriptors(bool keepThree);
// The environment becomes a fixed safe set.
void clearEnvironment();
// Ends the helper when its parent ends (the kernel clears this on executing
// a file with capabilities, so the helper sets it itself); false when the
// parent is gone already.
bool endWithParent();
// Permitted, effective and inheritable capabilities all emptied, and no
// new privileges for anything it could still execute; false with the
// reason.
bool dropCapabilities(std::string &why);

} // namespace capture_helper
