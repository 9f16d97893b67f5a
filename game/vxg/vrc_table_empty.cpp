// No ROM was given to the build: no translated coprocessor programs.
#include "coprocessor/vxg/vxg.h"

extern const VrcEntry vrc_entries[] = {{}};
extern const u32 vrc_count = 0;
extern const char vrc_rom_sha1[] = "";
