/*
 * Moves save-state bytes between a field and a SerialBuffer in either direction, chosen by the
 * loading flag, and releases a buffer's bytes when done.
 */
#include "core/machine/serial.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void ser_field(SerialBuffer *b, void *p, u64 n) {
    if (b->loading) {
        if (b->size >= b->pos + n) std::memcpy(p, b->data + b->pos, n);
    } else {
        if (b->size < b->pos + n) {
            // Doubling what is needed keeps reallocation rare: with pos 10, n 6 and size 12, the
            // buffer grows to 32 bytes.
            u64 want = 2 * (b->pos + n);
            u8 *grown = static_cast<u8 *>(std::realloc(b->data, want));
            if (!grown) {
                // The machine cannot report errors; a state that cannot be held is fatal.
                std::fprintf(stderr, "out of memory growing a save state to %llu bytes\n",
                             static_cast<unsigned long long>(want));
                std::abort();
            }
            b->data = grown;
            b->size = want;
        }
        std::memcpy(b->data + b->pos, p, n);
    }
    b->pos += n;
}

void ser_free(SerialBuffer *b) {
    std::free(b->data);
    *b = SerialBuffer{};
}
