// Follows a key log file as the browser writes it: each look reads what was
// appended since the last one; a file that was truncated or replaced is read
// again from its start; a file that is not there yet is looked for again
// next time. Only whole lines are taken. The file's bytes go nowhere but
// into the key log's table.
#pragma once

#include "tls/key_log.h"

#include <string>
#include <sys/types.h>

namespace tls {

class KeyLogFile {
public:
    explicit KeyLogFile(std::string path);

    enum class Look : std::uint8_t { Read, Missing, Failed };
    // Takes what is new in the file into `log`. `why` names the failure
    // (the path, never the content).
    Look look(KeyLog &log, std::string *why = nullptr);

    const std::string &path() const { return path_; }
    // Bounds what one look reads and what an unfinished line may hold: a
    // key log line is under 200 bytes.
    static constexpr std::size_t kLongestLine = 1024;

private:
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t offset_ = 0;
    std::string partial_;
};

} // namespace tls
