/* A C caller of libpktwell.so, as any program of a user's would be: opens
 * an adapter, sends a frame that carries a marker and reads it back, reads
 * the counters, asks for a larger kernel buffer, and opens the adapter once
 * more. It says each result on its standard output, a line each, and waits
 * for a line on its standard input before the second close.
 *
 *   c_caller ADAPTER MARKER */
#include "capture/pktwell.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int adapterNamed(const char *name)
{
    const int count = PktwellInit();
    for (int i = 0; i < count; ++i) {
        AdapterInfo info;
        if (pwGetAdapterInfo((int16_t)i, &info) == 0 && strcmp(info.AdapterName, name) == 0)
            return i;
    }
    return -1;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    setvbuf(stdout, NULL, _IOLBF, 0);
    const int index = adapterNamed(argv[1]);
    if (index < 0 || pwSetCurrentAdapter((int16_t)index) != 0)
        return 3;
    printf("begin %d\n", pwBegin(100));

    /* An Ethernet frame of the local experimental type, to nobody. */
    uint8_t bytes[64] = {0};
    bytes[12] = 0x88;
    bytes[13] = 0xb5;
    const size_t marker = strlen(argv[2]) < 40 ? strlen(argv[2]) : 40;
    memcpy(bytes + 14, argv[2], marker);
    ByteArrayRef frame = {bytes, sizeof bytes, 0, 0};
    printf("sent %d\n", pwSendPacket(&frame));

    const long long deadline = nowMs() + 5000;
    int seen = 0;
    while (!seen && nowMs() < deadline) {
        uint8_t scratch[1601];
        ByteArrayRef into = {scratch, sizeof scratch, 0, 0};
        CaptureInfo info;
        if (pwCaptureMem(&into, &info) == 1 && into.count >= 14 + marker
            && memcmp(into.data + 14, argv[2], marker) == 0)
            seen = 1;
    }
    printf("seen %d\n", seen);

    uint32_t received = 0, dropped = 0, interfaceDropped = 0;
    const int stats = pwGetStats(&received, &dropped, &interfaceDropped);
    printf("stats %d %u %u %u\n", stats, received, dropped, interfaceDropped);
    printf("buffer %d\n", pwSetKernelBuffSize(8 << 20));
    pwEnd();
    printf("reopened %d\n", pwBegin(100));

    char line[16];
    if (!fgets(line, sizeof line, stdin))
        return 4;
    const long long closing = nowMs();
    pwEnd();
    printf("ended in %lld ms\n", nowMs() - closing);
    PktwellTerminate();
    return 0;
}
