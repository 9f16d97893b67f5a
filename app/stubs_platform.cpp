/*
 * Platform calls with minimal bodies: errors are printed to stderr, folder creation and sleeping
 * do nothing, and both clocks always read 0. sdl_vk turns an SDL key into the virtual-key codes
 * the bindings use.
 */
#include "app/platform.h"
#include "core/stub.h"

#include <cstdio>

VTR2_STUB void plat_error(const char *message) { std::fprintf(stderr, "%s\n", message); }
VTR2_STUB void plat_mkdir(const char *) {}
VTR2_STUB double plat_time() { return 0; }
VTR2_STUB u32 GetTickCount() { return 0; }
VTR2_STUB void Sleep(u32) {}

#include <SDL.h>
// Enough of the key translation for the tool windows until the platform layer has its own.
VTR2_STUB int sdl_vk(const SDL_Keysym &key) {
    SDL_Keycode k = key.sym;
    // Letters map by keycode to the upper-case codes, so 'q' gives 16 + 65 = 81, and digits keep
    // their character codes 48..57.
    if (k >= 'a' && k <= 'z')
        return (int)(k - 'a' + 65);
    if (k >= '0' && k <= '9')
        return (int)k;
    // Other keys are matched by physical key, and unlisted keys give 0, the value the bindings
    // read as none.
    switch (key.scancode) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_UP: return 38;
    default: return 0;
    }
}
