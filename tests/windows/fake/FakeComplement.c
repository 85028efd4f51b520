/* A stand-in for a complement program, started by the tests from a
 * formulation window.  It opens the block named by TAVRO_FAKE_BLOCK, notes
 * what the window wrote into it in the file TAVRO_FAKE_LOG, writes the
 * bounds of TAVRO_FAKE_ANSWER (64-bit integers, fixed point x 10^4: minimum
 * and maximum of each key nutrient in turn) from offset 16 and posts
 * WM_FORMULACMD code 4 to the window handle at offset 0. */
#include "platform/ipc/peer.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxValues = 512, kWmFormulaCmd = 4038, kComplementDone = 4 };

static uint32_t u32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int main(void)
{
    const char* name = getenv("TAVRO_FAKE_BLOCK");
    const char* answer = getenv("TAVRO_FAKE_ANSWER");
    const char* logPath = getenv("TAVRO_FAKE_LOG");
    FILE* log = logPath ? fopen(logPath, "a") : NULL;
    if (!name || !answer || !log) return 2;

    long long values[kMaxValues];
    size_t count = 0;
    char* end = NULL;
    for (const char* p = answer; count < kMaxValues; p = end) {
        const long long v = strtoll(p, &end, 10);
        if (end == p) break;
        values[count++] = v;
    }
    const size_t size = 16 + 8 * count;
    unsigned char* block = tavro_peer_open_block(name, size);
    if (!block) {
        fprintf(log, "no block %d\n", errno);
        fclose(log);
        return 3;
    }
    float cons;
    memcpy(&cons, block + 4, sizeof cons);
    const uint32_t handle = u32(block);
    fprintf(log, "handle=%u cons=%g tco=%u\n", (unsigned)handle, (double)cons, (unsigned)block[9]);
    for (size_t i = 0; i < count; ++i) {
        const unsigned long long v = (unsigned long long)values[i];
        for (int b = 0; b < 8; ++b) block[16 + 8 * i + (size_t)b] = (unsigned char)(v >> (8 * b));
    }
    tavro_peer_close_block(block, size);
    const int posted = tavro_peer_post(handle, kWmFormulaCmd, kComplementDone, 0);
    fprintf(log, "posted=%d\n", posted);
    fclose(log);
    return posted == 0 ? 0 : 4;
}
