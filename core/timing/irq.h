// The CPU's IRQ line, as the frame loop and translated code's dispatch both test it.
#pragma once
#include "coprocessor/cart.h"
#include "core/timing/timing.h"

// The H/V timer's request or the coprocessor's.
inline bool irq_line() { return timing.timeup || (g.SFR & SFR_IRQ); }
