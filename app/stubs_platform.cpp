#include "app/platform.h"
#include "core/stub.h"

#include <cstdio>

VTR2_STUB void plat_error(const char *message) { std::fprintf(stderr, "%s\n", message); }
VTR2_STUB void plat_mkdir(const char *) {}
VTR2_STUB double plat_time() { return 0; }
VTR2_STUB u32 GetTickCount() { return 0; }
VTR2_STUB void Sleep(u32) {}
