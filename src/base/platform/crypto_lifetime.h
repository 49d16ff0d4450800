// OpenSSL's state lives as long as the process. Its own clean-up at exit
// deletes its per-thread keys, and a thread of Qt's network access that is
// still ending then (its QThread counts as finished before the thread has
// run its destructors) never frees its state, or frees it after the rest
// is gone. The process ends just as well without that clean-up.
#pragma once

namespace platform {

// First thing in main, before anything has used OpenSSL.
void keepCryptoStateUntilExit();

} // namespace platform
