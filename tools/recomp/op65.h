// Length in bytes of a 65816 instruction for the given M and X widths, shared by the
// recompiler's flow analysis and its tests: the opcode table's.
#pragma once
#include "core/cpu/opcodes.h"

inline int op65_length(uint8_t op, bool m8, bool x8) { return cpu_op_length(op, m8, x8); }
