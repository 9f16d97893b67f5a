// SDL platform layer: window, events, audio queue, threads, clocks, message boxes.
#pragma once
#include "core/types.h"

void plat_error(const char *message);
void plat_mkdir(const char *path);
double plat_time();
u32 GetTickCount();
void Sleep(u32 ms);

// Used by the tool windows of the canvas.
struct SDL_Keysym;
int sdl_vk(const SDL_Keysym &key);
