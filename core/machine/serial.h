// One byte stream for save states, Smooth snapshots and the power-on snapshot.
// Every unit's serialise function moves its fields through ser_field in one fixed
// order; the same code saves (append, growing the buffer) and loads.
#pragma once
#include "core/types.h"

#include <vector>

struct SerialBuffer {
    u8 *data;
    u64 pos;
    u64 size;
    u8 loading;
};

// Moves n bytes at p. Saving appends them (growing the buffer to twice what is
// needed); loading copies them out only when all n are there. pos advances either way.
void ser_field(SerialBuffer *b, void *p, u64 n);

template <typename T> inline void ser(SerialBuffer *b, T &v) { ser_field(b, &v, sizeof v); }

// Frees the buffer's bytes and zeroes the record.
void ser_free(SerialBuffer *b);

// The bytes a serialise function saves.
template <typename F> std::vector<u8> ser_save(F &&serialize) {
    SerialBuffer b{};
    serialize(&b);
    std::vector<u8> v(b.data, b.data + b.pos);
    ser_free(&b);
    return v;
}

// Loads size bytes at data through a serialise function; returns the bytes it asked for.
template <typename F> u64 ser_load(const u8 *data, u64 size, F &&serialize) {
    SerialBuffer b{const_cast<u8 *>(data), 0, size, 1};
    serialize(&b);
    return b.pos;
}
