// SIGINT and SIGTERM turned into a call on the event loop (a signal handler
// may only write to a pipe and set a flag). Once the command has cleaned up
// (a part file flushed, a capture closed), it may end by the same signal, so
// that a shell sees it was interrupted, as it sees of curl and wget.
#pragma once

#include <QSocketNotifier>

#include <atomic>
#include <functional>
#include <memory>

namespace cli {

class Interrupts {
public:
    // `onSignal` runs on the event loop after the first SIGINT or SIGTERM;
    // `inHandler`, when given, runs inside the handler itself and must be
    // async-signal-safe (setting a flag).
    explicit Interrupts(std::function<void()> onSignal, void (*inHandler)() = nullptr);
    // The default handlers come back.
    ~Interrupts();
    Interrupts(const Interrupts &) = delete;
    Interrupts &operator=(const Interrupts &) = delete;

    // The signal that came; 0 for none.
    int signal() const { return signal_.load(); }
    // Ends the process by that signal, its default action restored.
    [[noreturn]] void endBySignal() const;

private:
    static void handle(int signal);

    std::function<void()> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    static inline std::atomic<int> signal_{0};
    static inline int writeEnd_ = -1;
    static inline void (*inHandler_)() = nullptr;
};

} // namespace cli
