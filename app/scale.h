// The picture handed to the video output: the 1x frame, its Scale4x enlargement, the HD
// frame, or the HD frame with the EPX look on every pixel that is not an HD polygon.
#pragma once
#include "core/types.h"

struct Config;

void build_source(const u32 *frame, const u8 *hdmask, const u32 *hd, int n, const Config &s,
                  const u32 **out, int *out_w, int *out_h);
void scale_epx(const u32 *src, int w, int h, u32 *dst, int factor);
void scale2x(const u32 *src, int w, int h, u32 *dst);
void scale3x(const u32 *src, int w, int h, u32 *dst);
