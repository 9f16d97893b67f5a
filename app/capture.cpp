/*
 * Runs a scripted picture test in fixed steps. While the menu shows, ut_menu_step changes settings
 * and sets ut_name. In the game, ut_game_step does the same once UT_WARMUP frames have passed. A
 * set ut_name blocks both until ut_capture or ut_save writes that picture and advances ut_step, so
 * every step waits for its picture. Step 12 measures the emulated frame rate over three seconds;
 * the next step sets app_quit. The first write failure is kept in ut_failed, and ut_finish reports
 * it.
 */
#include "app/capture.h"

#include "app/app.h"
#include "app/bmp.h"
#include "app/menu.h"
#include "app/platform.h"
#include "app/preview.h"
#include "app/settings.h"
#include "app/video.h"
#include "coprocessor/hd/hd.h"

#include <cstdio>
#include <cstdlib>
#include <string>

const char *uitest_prefix;
char ut_name[64];
u32 ut_step;
// Compared with UT_WARMUP by ut_game_step and sampled by the frame-rate measurement of step 12.
i32 ut_game_frames;

// Step 12's measurement state: the tick count and game frame count where it began.
static bool measuring;
static u32 measure_t0;
static i32 measure_f0;

std::string ut_failed;

const char *const ut_pictures[UT_PICTURES] = {
    "01_filter_smooth", "02_crt_aperture",   "03_crt_shadow",     "04_pixelart",
    "05_hd_off",        "06_hd_4x",          "07_aspect_ambient", "08_controls",
    "09_game_crt_hd",   "10_game_smooth_hd", "11_game_ambient",   "12_game_smooth_1x",
};

// For example, prefix "out/ui" and name "04_pixelart" give "out/ui_04_pixelart.bmp".
static std::string picture_path(const std::string &prefix, const char *name) {
    return prefix + "_" + name + ".bmp";
}

std::vector<std::string> ut_picture_paths(const std::string &prefix) {
    std::vector<std::string> paths;
    for (const char *name : ut_pictures)
        paths.push_back(picture_path(prefix, name));
    return paths;
}

void ut_capture() {
    if (!ut_name[0]) return;
    int w = video_width(), h = video_height();
    // At least one pixel is allocated even for a zero size. When allocation fails, null goes to
    // ut_save, which records a failure and still advances the step.
    u32 *buf = (u32 *)std::malloc((size_t)(w > 0 ? w : 1) * (h > 0 ? h : 1) * 4);
    if (buf) video_read(buf);
    ut_save(buf, w, h);
    std::free(buf);
}

void ut_save(const u32 *pixels, int w, int h) {
    std::string name = picture_path(uitest_prefix ? uitest_prefix : "", ut_name);
    // This preset message is what gets reported when pixels is null; otherwise bmp_save may put
    // its own reason here.
    std::string why = name + ": the window's picture could not be held in memory";
    bool saved = pixels && bmp_save(name.c_str(), pixels, w, h, &why);
    // Only the first failure is kept, so later ones never hide it.
    if (!saved && ut_failed.empty()) ut_failed = why;
    ut_name[0] = 0;
    // The step advances whether or not the picture was saved, so the run always goes on to the
    // end.
    ut_step++;
}

int ut_finish(int code) {
    if (ut_failed.empty()) return code;
    std::fprintf(stderr, "--uitest: %s (the first picture the capture run could not write)\n",
                 ut_failed.c_str());
    // A failure turns a success code of 0 into 1 and leaves a nonzero code as it is.
    return code ? code : 1;
}

void ut_menu_step(int &action) {
    // Nothing happens while a picture is still waiting to be written or before the preview is
    // ready.
    if (ut_name[0] || !preview_ready.load(std::memory_order_acquire)) return;
    auto name = [](const char *n) { std::snprintf(ut_name, sizeof ut_name, "%s", n); };
    switch (ut_step) {
    case 0:
        cfg.filter = 1, cfg.hd3d = 4, cfg.aspect = 1;
        ui_debug_set(1, 0);
        name(ut_pictures[0]);
        break;
    case 1:
        cfg.filter = 3;
        ui_debug_set(2, 0);
        name(ut_pictures[1]);
        break;
    case 2:
        cfg.crt_mask = 1;
        name(ut_pictures[2]);
        break;
    case 3:
        cfg.filter = 2, cfg.crt_mask = 0;
        ui_debug_set(1, 0);
        name(ut_pictures[3]);
        break;
    case 4:
        cfg.filter = 1, cfg.hd3d = 1;
        ui_debug_set(8, 0);
        name(ut_pictures[4]);
        break;
    case 5:
        cfg.hd3d = 4;
        name(ut_pictures[5]);
        break;
    case 6:
        cfg.aspect = 2;
        ui_debug_set(6, 0);
        name(ut_pictures[6]);
        break;
    case 7:
        cfg.aspect = 1;
        ui_debug_set(0, 1);
        name(ut_pictures[7]);
        break;
    case 8:
        ui_debug_set(0, 0);
        // Step 8 starts the game without naming a picture, so ut_step stays 8 and ut_game_step
        // takes the ninth picture from inside the game.
        cfg.filter = 3;
        action = ACT_START;
        break;
    }
}

bool ut_game_step() {
    // Each game step also waits for the warmup frame count before changing anything.
    if (ut_name[0] || ut_game_frames < UT_WARMUP) return false;
    auto name = [](const char *n) { std::snprintf(ut_name, sizeof ut_name, "%s", n); };
    switch (ut_step) {
    case 8: name(ut_pictures[8]); break;
    case 9:
        cfg.filter = 1;
        name(ut_pictures[9]);
        break;
    case 10:
        cfg.aspect = 2;
        name(ut_pictures[10]);
        break;
    case 11:
        cfg.aspect = 1, cfg.hd3d = 1;
        hd_scale = 0;
        // Only this step returns true, after turning HD scaling off and resetting it.
        hd_reset();
        name(ut_pictures[11]);
        return true;
    case 12: {
        u32 now = GetTickCount();
        if (!measuring) {
            measuring = true;
            measure_t0 = now;
            measure_f0 = ut_game_frames;
        } else if (now - measure_t0 >= 3000) {
            std::printf("uitest: %.2f emulated frames/s with audio pacing (audio device %s)\n",
                        (ut_game_frames - measure_f0) * 1000.0 / (now - measure_t0),
                        snd ? "open" : "missing");
            std::fflush(stdout);
            ut_step++;
        }
        break;
    }
    default:
        // Once the measurement has advanced the step past 12, the run ends.
        if (ut_step > 12) app_quit = 1;
        break;
    }
    return false;
}
