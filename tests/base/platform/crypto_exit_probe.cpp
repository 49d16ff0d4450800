// Ends while a thread that used OpenSSL is still ending, as a program does
// when Qt's network thread finishes last, and prints how many of that
// thread's OpenSSL allocations were never freed. With "keep" the program
// first keeps OpenSSL's state until exit, as the programs do.
#include "platform/crypto_lifetime.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

thread_local bool onWorker = false;
std::mutex blocksLock;
std::set<void *> *workerBlocks; // allocated on the worker, not freed yet

void *allocate(std::size_t size, const char *, int)
{
    void *block = std::malloc(size);
    if (block && onWorker) {
        const std::lock_guard hold(blocksLock);
        workerBlocks->insert(block);
    }
    return block;
}

void *reallocate(void *block, std::size_t size, const char *, int)
{
    void *moved = std::realloc(block, size);
    if (moved) {
        const std::lock_guard hold(blocksLock);
        const bool tracked = block && workerBlocks->erase(block) > 0;
        if (tracked || onWorker)
            workerBlocks->insert(moved);
    }
    return moved;
}

void release(void *block, const char *, int)
{
    if (block) {
        const std::lock_guard hold(blocksLock);
        workerBlocks->erase(block);
    }
    std::free(block);
}

std::thread *worker;
std::mutex stateLock;
std::condition_variable changed;
bool used = false, mayEnd = false;

// Registered before OpenSSL's own exit handler, so it runs after it.
void endTheWorkerLast()
{
    {
        const std::lock_guard hold(stateLock);
        mayEnd = true;
    }
    changed.notify_all();
    worker->join();
    const std::lock_guard hold(blocksLock);
    std::printf("%zu\n", workerBlocks->size());
    std::fflush(stdout);
}

void useOpenSsl()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    ERR_raise_data(ERR_LIB_SYS, 2, "probe");
}

} // namespace

int main(int argc, char **argv)
{
    workerBlocks = new std::set<void *>;
    CRYPTO_set_mem_functions(allocate, reallocate, release);
    std::atexit(endTheWorkerLast);
    if (argc > 1 && std::strcmp(argv[1], "keep") == 0)
        platform::keepCryptoStateUntilExit();
    // OpenSSL's shared state is made here, so that the worker makes only
    // its own.
    useOpenSsl();
    ERR_clear_error();
    worker = new std::thread([] {
        onWorker = true;
        useOpenSsl();
        std::unique_lock hold(stateLock);
        used = true;
        changed.notify_all();
        changed.wait(hold, [] { return mayEnd; });
    });
    std::unique_lock hold(stateLock);
    changed.wait(hold, [] { return used; });
    return 0;
}
