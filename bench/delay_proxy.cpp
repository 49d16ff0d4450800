// A delaying proxy for the stream benchmark: this machine's kernel has no
// netem. Listens on 127.0.0.1:PORT and passes each connection on to
// 127.0.0.1:UPSTREAM, holding the first byte of every reply DELAY_MS: a
// reply starts with the first upstream bytes after the client has sent
// something. Runs until killed.
//
//   delay_proxy PORT UPSTREAM DELAY_MS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Shared by the two directions' threads; the last one done closes both.
struct Pair {
    Pair(int client, int upstream) : client(client), upstream(upstream) {}
    ~Pair()
    {
        close(client);
        close(upstream);
    }
    const int client, upstream;
    std::atomic<bool> awaitingReply{false};
};

void pump(const std::shared_ptr<Pair> &pair, bool toUpstream, int delayMs)
{
    const int from = toUpstream ? pair->client : pair->upstream, to = toUpstream ? pair->upstream : pair->client;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (toUpstream) {
            pair->awaitingReply = true;
        } else if (pair->awaitingReply.exchange(false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
            if (n <= 0)
                goto done;
            sent += n;
        }
    }
done:
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: delay_proxy PORT UPSTREAM DELAY_MS\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int port = std::atoi(argv[1]), upstream = std::atoi(argv[2]), delayMs = std::atoi(argv[3]);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 256) != 0) {
        std::perror("delay_proxy");
        return 1;
    }
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int up = connectTo(upstream);
        if (up < 0) {
            close(client);
            continue;
        }
        auto pair = std::make_shared<Pair>(client, up);
        std::thread([pair, delayMs] { pump(pair, true, delayMs); }).detach();
        std::thread([pair, delayMs] { pump(pair, false, delayMs); }).detach();
    }
}
