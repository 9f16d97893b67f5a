// Coverage notes made by the interpreter while a coverage run records them.
#pragma once
#include "core/types.h"

void cov_note_ramexec(u32 addr, i32 source);
void cov_note_jump(u32 from, u32 to);
