/*
 * Draws the console picture and the UI with OpenGL, using GLSL 1.20 programs when they compile and
 * fixed-function filtering when they do not. video_init compiles the programs and makes two
 * textures. video_resize sets the window size that quad uses to turn pixel boxes into clip space.
 * Each frame, video_clear applies any vsync change and clears, video_upload_game stores the
 * picture and its size for the shader uniforms, video_draw_game places it through video_fit, and
 * video_draw_rgba lays the UI over it. video_read copies the back buffer with the top row first.
 */
#include "app/video.h"

#include "app/platform.h"
#include "app/settings.h"

#define GL_GLEXT_PROTOTYPES 1
#ifdef __APPLE__
#define GL_SILENCE_DEPRECATION 1
#include <OpenGL/gl.h>
#include <OpenGL/glext.h>
#else
#include <GL/gl.h>
#include <GL/glext.h>
#endif

#include <cstdio>
#include <cstring>

namespace {

// Visible console lines: the unit of integer scaling and the CRT line count.
constexpr int console_lines = 224;

// These start at 1 so quad never divides by zero before the first resize.
int win_w = 1, win_h = 1;
int game_w = 256, game_h = 224;
// -1 matches no setting, so the first clear always applies vsync.
int cur_vsync = -1;
GLuint tex_game, tex_ui;
GLuint prog_sharp, prog_crt, prog_ambient;
bool have_shaders;

// Positions arrive already in clip space because quad computes them, and texture coordinates are
// passed through.
const char *const VS = R"(#version 120
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_Vertex;
}
)";

// Sharp-bilinear: texel centres stay put, edges blend over one output pixel.
const char *const FS_SHARP = R"(#version 120
uniform sampler2D tex;
uniform vec2 texsize;
uniform vec2 scale;
uniform int nearest;
void main() {
    vec2 uv = gl_TexCoord[0].xy;
    if (nearest == 1) {
        gl_FragColor = texture2D(tex, (floor(uv * texsize) + 0.5) / texsize);
        return;
    }
    vec2 t = uv * texsize;
    vec2 fl = floor(t);
    vec2 s = fract(t);
    vec2 region = max(0.5 - 0.5 / scale, vec2(0.0)); // clamp needs lo <= hi when minifying
    vec2 d = s - 0.5;
    vec2 f = (d - clamp(d, -region, region)) * scale + 0.5;
    gl_FragColor = texture2D(tex, (fl + f) / texsize);
}
)";

// Rebuilds scan lines in linear light. Each pixel mixes its two nearest lines, each blurred across
// seven taps, with Gaussian beams that widen for brighter colour. scan blends between plain
// interpolation and the beams, glow adds mip levels 3 and 4.5, and curvature warps the coordinates
// and darkens the edges. The mask fades in as output pixels per line rise from 2 to 4: at 1080
// rows, 1080 / 224 ≈ 4.8 gives the full 0.55 strength, and at 448 rows it gives none. hline's step
// is o / 256 in texture units, so a 1024-wide texture still steps half a console pixel.
const char *const FS_CRT = R"(#version 120
uniform sampler2D tex;
uniform vec2 texsize;
uniform float lines;
uniform vec2 outsize;
uniform vec2 outorg;
uniform int masktype;
uniform float scan;
uniform float glow;
uniform float curv;
uniform vec4 crop;

vec3 lin(vec3 c) { return pow(c, vec3(2.4)); }

vec2 warp(vec2 p) {
    vec2 q = 2.0 * p - 1.0;
    vec2 r = q;
    r.x *= 1.0 + q.y * q.y * 0.031 * curv;
    r.y *= 1.0 + q.x * q.x * 0.041 * curv;
    return r / 2.0 + 0.5;
}

vec2 in_crop(vec2 p) { return crop.xy + p * (crop.zw - crop.xy); }

// One scan line, blurred over seven taps half a console pixel apart.
vec3 hline(float x, float row) {
    float y = (row + 0.5) / lines;
    float px = texsize.x / 256.0;
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    for (int i = -3; i <= 3; i++) {
        float o = 0.5 * float(i);
        float w = exp(-2.2 * o * o);
        sum += lin(texture2D(tex, in_crop(vec2(x + o * px / texsize.x, y))).rgb) * w;
        wsum += w;
    }
    return sum / wsum;
}

float beam(float d, vec3 c) {
    float l = max(c.r, max(c.g, c.b));
    float width = mix(0.28, 0.48, sqrt(l));
    return exp(-0.5 * d * d / (width * width));
}

vec3 mask(vec2 p) {
    float x = p.x;
    if (masktype == 1) x = p.x + mod(floor(p.y), 2.0) * 1.5;
    if (masktype != 0 && masktype != 1) {
        float y = p.y + floor(x / 3.0) * 2.0;
        if (mod(y, 4.0) >= 3.0) return vec3(0.25);
    }
    vec3 m = vec3(0.25);
    int i = int(mod(x, 3.0));
    if (i == 0) m.r = 1.0;
    else if (i == 1) m.g = 1.0;
    else m.b = 1.0;
    return m;
}

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    if (curv > 0.0) {
        uv = warp(uv);
        if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
            gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
            return;
        }
    }
    float ly = uv.y * lines - 0.5;
    float r0 = floor(ly);
    float f = ly - r0;
    vec3 c0 = hline(uv.x, clamp(r0, 0.0, lines - 1.0));
    vec3 c1 = hline(uv.x, clamp(r0 + 1.0, 0.0, lines - 1.0));
    vec3 beamed = c0 * beam(f, c0) + c1 * beam(1.0 - f, c1);
    vec3 plain = mix(c0, c1, f);
    vec3 col = mix(plain, 1.3 * beamed, scan);
    vec2 g = in_crop(uv);
    vec3 halo = 0.5 * lin(texture2D(tex, g, 3.0).rgb) + 0.5 * lin(texture2D(tex, g, 4.5).rgb);
    col += halo * glow * 0.35;
    float ms = outsize.y / lines;
    col *= mix(vec3(1.0), 1.9 * mask(gl_FragCoord.xy - outorg), clamp((ms - 2.0) / 2.0, 0.0, 1.0) * 0.55);
    if (curv > 0.0) {
        vec2 v = uv * (1.0 - uv);
        col *= clamp(pow(40.0 * v.x * v.y, 0.25), 0.0, 1.0);
    }
    gl_FragColor = vec4(pow(clamp(col, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)";

// Mip level bias 6 gives a heavy blur, dimmed to 45%, for the side panels.
const char *const FS_AMBIENT = R"(#version 120
uniform sampler2D tex;
void main() {
    gl_FragColor = vec4(texture2D(tex, gl_TexCoord[0].xy, 6.0).rgb * 0.45, 1.0);
}
)";

// Index 2 (16:9 fill) keeps a 4:3 picture and fills the sides with panels, while index 3 stretches
// to 16:9.
const double aspect_ratio[4] = {8.0 / 7.0, 4.0 / 3.0, 4.0 / 3.0, 16.0 / 9.0};

void set_filters(GLint min, GLint mag) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
}

GLint loc(GLuint prog, const char *name) { return glGetUniformLocation(prog, name); }

} // namespace

// Returns 0 when either stage fails. The vertex stage's compile status is not read, so its failure
// shows up as a failed link.
unsigned video_compile(const char *fragment_source) {
    GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &VS, nullptr);
    glCompileShader(vs);
    GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &fragment_source, nullptr);
    glCompileShader(fs);
    GLint ok = 0;
    glGetShaderiv(fs, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        GLsizei n = 0;
        glGetShaderInfoLog(fs, sizeof log, &n, log);
        // n excludes the terminator; the explicit NUL keeps the print inside log even if n reaches
        // the buffer size.
        log[n < (GLsizei)sizeof log ? n : (GLsizei)sizeof log - 1] = 0;
        std::fprintf(stderr, "shader: %s\n", log);
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // The program keeps what it needs; the shader objects can go.
    glDeleteShader(vs);
    glDeleteShader(fs);
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

// Always returns true. If the sharp or CRT program is missing, every shader path is turned off. A
// missing ambient program alone drops only the side panels.
bool video_init() {
    have_shaders = true;
    prog_sharp = video_compile(FS_SHARP);
    prog_crt = video_compile(FS_CRT);
    prog_ambient = video_compile(FS_AMBIENT);
    have_shaders = prog_sharp && prog_crt;
    glGenTextures(1, &tex_game);
    glGenTextures(1, &tex_ui);
    glEnable(GL_TEXTURE_2D);
    return true;
}

bool video_have_shaders() { return have_shaders; }

// Sizes below 2 become 1, so 0 gives 1 and quad never divides by zero.
void video_resize(int w, int h) {
    win_w = w < 2 ? 1 : w;
    win_h = h < 2 ? 1 : h;
}

int video_width() { return win_w; }
int video_height() { return win_h; }

void video_clear(float r, float g, float b) {
    // Applied here, so a vsync change made in the menu takes effect on the next cleared frame.
    if (cfg.vsync != cur_vsync) {
        plat_vsync(cfg.vsync != 0);
        cur_vsync = cfg.vsync;
    }
    glViewport(0, 0, win_w, win_h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void video_upload_game(const u32 *pixels, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex_game);
    // The CRT glow and the ambient blur sample the mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    game_w = w;
    game_h = h;
}

// Maps a pixel box with a top-left origin to clip space, flipping y: in an 800x600 window, x 0
// with w 400 gives X0 -1 and X1 0.
void quad(float x, float y, float w, float h, float s0, float t0, float s1, float t1) {
    float X0 = 2 * x / win_w - 1, X1 = 2 * (x + w) / win_w - 1;
    float Y0 = 1 - 2 * y / win_h, Y1 = 1 - 2 * (y + h) / win_h;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(X0, Y0);
    glTexCoord2f(s1, t0);
    glVertex2f(X1, Y0);
    glTexCoord2f(s1, t1);
    glVertex2f(X1, Y1);
    glTexCoord2f(s0, t1);
    glVertex2f(X0, Y1);
    glEnd();
}

// Any crop other than 0,0,1,1 counts as a zoom: the box's own ratio is used, and integer scale,
// curvature and panels are off. Worked example: a 1920x1080 box at 4:3 gives hfit 1440 > 1080, so
// outh is 1080 and outw is 1440. Integer scale then cuts outh by 1080 % 224 = 184 to 896, with
// outw 1194 and ox 363.
VideoFit video_fit(const Config &s, int x, int y, int w, int h, float x0, float y0, float x1,
                   float y1) {
    VideoFit f;
    f.zoom = x0 != 0 || y0 != 0 || x1 != 1 || y1 != 1;
    // & 3 keeps any aspect value inside the table.
    f.ratio = f.zoom ? (double)w / h : aspect_ratio[s.aspect & 3];
    int hfit = (int)(w / f.ratio), wfit = (int)(h * f.ratio);
    if (hfit > h) {
        f.outh = h;
        f.outw = wfit;
    } else if (hfit < h) {
        f.outw = w;
        f.outh = hfit;
    } else {
        f.outw = w;
        f.outh = h;
    }
    // Only when at least one whole multiple fits, since below 224 lines the rounding would leave
    // 0.
    if (!f.zoom && s.integer_scale && f.outh >= console_lines) {
        f.outh -= f.outh % console_lines;
        f.outw = (int)(f.ratio * f.outh);
    }
    f.ox = x + (w - f.outw) / 2;
    f.oy = y + (h - f.outh) / 2;
    f.panels = !f.zoom && s.aspect == 2 && f.outw < w;
    return f;
}

void video_draw_game(const Config &s, int x, int y, int w, int h, float x0, float y0, float x1,
                     float y1) {
    VideoFit f = video_fit(s, x, y, w, h, x0, y0, x1, y1);
    glBindTexture(GL_TEXTURE_2D, tex_game);
    glColor4f(1, 1, 1, 1);

    // Each panel overlaps the picture by 2 pixels and shows the blurred outer 12% of its side of
    // the frame.
    if (f.panels && have_shaders && prog_ambient) {
        set_filters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        glUseProgram(prog_ambient);
        glUniform1i(loc(prog_ambient, "tex"), 0);
        quad(x, f.oy, (w - f.outw) / 2 + 2, f.outh, 0, 0, 0.12f, 1);
        quad(f.ox + f.outw - 2, f.oy, x + w - (f.ox + f.outw) + 2, f.outh, 0.88f, 0, 1, 1);
    }

    bool crt = s.filter == 3 && have_shaders;
    // The CRT shader needs mipmaps for its biased glow lookups.
    set_filters(crt ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, GL_LINEAR);
    if (crt) {
        GLuint p = prog_crt;
        glUseProgram(p);
        glUniform1i(loc(p, "tex"), 0);
        glUniform2f(loc(p, "texsize"), game_w, game_h);
        // Console lines inside the crop: 224 for the whole frame, 112 for its top half.
        glUniform1f(loc(p, "lines"), (y1 - y0) * console_lines);
        glUniform2f(loc(p, "outsize"), f.outw, f.outh);
        // GL window coordinates count from the bottom: with win_h 1080, oy 92 and outh 896 this
        // gives 92.
        glUniform2f(loc(p, "outorg"), f.ox, win_h - f.oy - f.outh);
        glUniform1i(loc(p, "masktype"), s.crt_mask);
        glUniform1f(loc(p, "scan"), s.crt_scanlines / 100.0f);
        glUniform1f(loc(p, "glow"), s.crt_glow / 100.0f);
        glUniform1f(loc(p, "curv"), s.crt_curvature && !f.zoom ? 1.0f : 0.0f);
        glUniform4f(loc(p, "crop"), x0, y0, x1, y1);
        // The quad spans 0..1 and the shader applies the crop itself, because warp needs
        // coordinates across the whole picture.
        quad(f.ox, f.oy, f.outw, f.outh, 0, 0, 1, 1);
    } else if (have_shaders) {
        GLuint p = prog_sharp;
        glUseProgram(p);
        glUniform1i(loc(p, "tex"), 0);
        glUniform2f(loc(p, "texsize"), game_w, game_h);
        // Output pixels per texel: 1440 / 256 = 5.625 for the 1x frame, about 1.41 for a 1024-wide
        // one.
        glUniform2f(loc(p, "scale"), f.outw / ((x1 - x0) * game_w), f.outh / ((y1 - y0) * game_h));
        // Only Sharp samples the nearest texel; every other non-CRT filter goes through
        // sharp-bilinear.
        glUniform1i(loc(p, "nearest"), s.filter == 0);
        quad(f.ox, f.oy, f.outw, f.outh, x0, y0, x1, y1);
    } else {
        // Without shaders a CRT setting also ends up here, drawn with linear filtering.
        GLint filter = s.filter == 0 ? GL_NEAREST : GL_LINEAR;
        set_filters(filter, filter);
        quad(f.ox, f.oy, f.outw, f.outh, x0, y0, x1, y1);
    }
    // Back to fixed-function, which the UI draws in video_draw_rgba use.
    if (have_shaders) glUseProgram(0);
}

// Uploaded on every call without mipmaps. Nearest filtering is used when enlarging so UI pixels
// stay square, and linear at equal or smaller size. Blending is turned on only for this draw.
void video_draw_rgba(const u32 *pixels, int w, int h, int x, int y, int dw, int dh, bool blend) {
    glBindTexture(GL_TEXTURE_2D, tex_ui);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    GLint filter = dw > w ? GL_NEAREST : GL_LINEAR;
    set_filters(filter, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glColor4f(1, 1, 1, 1);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    quad(x, y, dw, dh, 0, 0, 1, 1);
    if (blend) glDisable(GL_BLEND);
}

void video_read(u32 *buffer) {
    glReadBuffer(GL_BACK);
    // Four-byte pixels leave no row padding at alignment 4, so buffer must hold exactly win_w *
    // win_h values.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, win_w, win_h, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
    // GL returns rows bottom first; the swap below puts the top row first, and a single row needs
    // none.
    if (win_h < 2) return;
    for (int i = 0; i < win_h / 2; i++) {
        u32 *a = buffer + (size_t)i * win_w, *b = buffer + (size_t)(win_h - 1 - i) * win_w;
        for (int j = 0; j < win_w; j++) {
            u32 t = a[j];
            a[j] = b[j];
            b[j] = t;
        }
    }
}
