/*
 * The coverage notes for RAM execution and jumps do nothing.
 */
#include "app/cov.h"
#include "core/stub.h"

VTR2_STUB void cov_note_ramexec(u32, i32) {}
VTR2_STUB void cov_note_jump(u32, u32) {}
