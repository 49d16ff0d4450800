/*
 * Reads what a key log file gained since the last call into a KeyLog, keeping device, inode and
 * offset between calls so each look resumes where the last stopped. Another file, or a size below
 * the offset, restarts from zero. An unfinished last line is held in partial_ until a later read
 * brings its newline. Line bytes, the carried partial and the read buffer are cleansed after use.
 */
#include "tls/key_log_file.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tls {

namespace {

// Closes the descriptor on every return path of look.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

KeyLogFile::KeyLogFile(std::string path) : path_(std::move(path)) {}

KeyLogFile::Look KeyLogFile::look(KeyLog &log, std::string *why)
{
    // O_NONBLOCK keeps open from waiting on a FIFO, which the S_ISREG check then refuses.
    Descriptor file{open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) {
        // No message and no state change; when the file appears its inode differs and it is read
        // from the start.
        if (errno == ENOENT)
            return Look::Missing;
        if (why)
            *why = "The key log " + path_ + " cannot be read: " + std::strerror(errno);
        return Look::Failed;
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (why)
            *why = "The key log " + path_ + " is not a regular file";
        return Look::Failed;
    }
    if (status.st_dev != device_ || status.st_ino != inode_ || status.st_size < offset_) {
        // Another file, or this one cut short: its lines are read anew.
        device_ = status.st_dev;
        inode_ = status.st_ino;
        offset_ = 0;
        OPENSSL_cleanse(partial_.data(), partial_.size());
        partial_.clear();
    }
    // Nothing appended since the last look.
    if (status.st_size == offset_)
        return Look::Read;
    if (lseek(file.fd, offset_, SEEK_SET) != offset_) {
        if (why)
            *why = "The key log " + path_ + " cannot be read: " + std::strerror(errno);
        return Look::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (why)
                *why = "The key log " + path_ + " cannot be read: " + std::strerror(errno);
            OPENSSL_cleanse(buffer, sizeof buffer);
            return Look::Failed;
        }
        if (got == 0)
            break;
        // offset_ counts bytes carried in partial_ too, so they are not read twice.
        offset_ += got;
        std::string_view rest(buffer, static_cast<std::size_t>(got));
        while (!rest.empty()) {
            const std::size_t newline = rest.find('\n');
            if (newline == std::string_view::npos) {
                // An unfinished line waits for its end, unless it is too
                // long to be a key log line at all.
                if (partial_.size() + rest.size() <= kLongestLine)
                    partial_.append(rest);
                else
                    partial_.assign(kLongestLine + 1, 'x');
                break;
            }
            const std::string_view piece = rest.substr(0, newline);
            if (!partial_.empty()) {
                // With 1000 bytes carried and a 30-byte end, 1030 > 1024 drops the line.
                if (partial_.size() + piece.size() <= kLongestLine) {
                    partial_.append(piece);
                    log.addLine(partial_);
                }
                OPENSSL_cleanse(partial_.data(), partial_.size());
                partial_.clear();
            } else {
                // Lines addLine refuses are passed over silently.
                log.addLine(piece);
            }
            rest.remove_prefix(newline + 1);
        }
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    return Look::Read;
}

} // namespace tls
