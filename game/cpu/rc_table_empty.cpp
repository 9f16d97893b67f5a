// No ROM was given to the build: no translated 65816 code.
#include "core/rc/rc.h"

extern const RcEntry rc_entries[] = {{}};
extern const u32 rc_count = 0;
extern const char rc_rom_sha1[] = "";
