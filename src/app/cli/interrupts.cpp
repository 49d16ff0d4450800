/*
 * Turns SIGINT and SIGTERM into a call on the Qt event loop through a pipe. The handler records
 * the first signal in a static atomic, runs the optional inHandler and writes one byte to the
 * pipe. A notifier on the read end drains the pipe and runs onSignal once. The static state is
 * shared, so only one instance works at a time; the destructor restores the default handlers.
 */
#include "cli/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace cli {

Interrupts::Interrupts(std::function<void()> onSignal, void (*inHandler)()) : onSignal_(std::move(onSignal))
{
    signal_ = 0;
    inHandler_ = inHandler;
    // Non-blocking, so the handler's write never blocks on a full pipe. Without a pipe, signals
    // are still recorded but onSignal never runs.
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        pipe_[0] = pipe_[1] = -1;
    writeEnd_ = pipe_[1];
    struct sigaction action {};
    action.sa_handler = &Interrupts::handle;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (pipe_[0] < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char drained[16];
        while (read(pipe_[0], drained, sizeof drained) > 0) {
        }
        if (onSignal_)
            std::exchange(onSignal_, {})(); // once: a second signal changes nothing
    });
}

Interrupts::~Interrupts()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    writeEnd_ = -1;
    inHandler_ = nullptr;
    notifier_.reset();
    for (int fd : pipe_)
        if (fd >= 0)
            close(fd);
}

void Interrupts::handle(int signal)
{
    int none = 0;
    // Only the first signal is kept; a later one does not overwrite it.
    signal_.compare_exchange_strong(none, signal);
    if (inHandler_)
        inHandler_();
    if (writeEnd_ >= 0)
        (void)!write(writeEnd_, "s", 1);
}

void Interrupts::endBySignal() const
{
    const int which = signal_.load();
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(which, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, which);
    // Unblocked so that raise delivers the signal even if it was blocked.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    std::raise(which);
    std::_Exit(128 + which); // not reached: the default action ends the process
}

} // namespace cli
