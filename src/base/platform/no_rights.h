// The programs hold no capabilities: one started with some (a build tree
// where a program was given capture rights, as older instructions said)
// gives them all up first thing, before Qt or any library loads a plugin
// the user chose, and says once where the rights belong.
#pragma once

namespace platform {

// Empties the process's permitted, effective and inheritable capabilities
// when it held any; true when it did (the caller says so on standard
// error). Root's user id stays: root needs no capability
// file to capture.
bool giveUpCapabilities();

} // namespace platform
