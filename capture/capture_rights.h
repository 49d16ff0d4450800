// What a user is told when a capture cannot be opened for lack of rights:
// run as root, or give this program the capture capabilities once.
#pragma once

#include <QString>

namespace capture {

QString captureRightsHint();

} // namespace capture
