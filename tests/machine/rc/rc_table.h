// A hand-translated program for the dispatcher test: a ROM block and a work-RAM block
// that jump to each other, each counting its passes in a direct-page byte.
//
//   $00:8002  INC $10        $7F:0020  INC $11        (the RAM block's bytes are
//   $00:8004  JML $7F:0020   $7F:0022  JML $00:8002    ROM $01:8000-$8005)
#pragma once
#include <vector>

#include "core/types.h"

// Every (function, entry) call the table's functions received, as function * 100 + entry.
extern std::vector<int> rc_test_calls;

// Puts the program into the cartridge (reset code CLC; XCE at $8000) and the RAM
// block's source at ROM offset $8000.
void rc_test_program();

// Key of one extra record: $7F:0026 with M = X = 1, a one-byte block from ROM $9000.
constexpr u32 RC_TEST_KEY_7F0026 = 0x84009B;
