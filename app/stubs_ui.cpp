// Placeholders for what the loop uses of units still being built elsewhere.
#include "app/app.h"
#include "core/stub.h"

#include <atomic>

VTR2_STUB void save_sram() {}
VTR2_STUB const char *uitest_prefix;
VTR2_STUB std::atomic<int> apu_hq;
VTR2_STUB u8 apu_dual;
