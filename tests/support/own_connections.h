// The tests' stand-in for the program's own connections: one for the whole
// test program, as the real program has one, so that a window that deletes
// itself later never outlives the list it was given.
#pragma once

#include "config/own_connections.h"

namespace testsupport {

inline config::OwnConnections &ownConnections()
{
    static config::OwnConnections own;
    return own;
}

} // namespace testsupport
