#include "app/options.h"

#include "app/app.h"
#include "app/headless.h"
#include "app/script.h"
#include "coprocessor/hd/hd.h"
#include "coprocessor/vxg/vxg.h"
#include "core/machine/pace.h"
#include "core/machine/rc.h"
#include "core/ppu/smooth.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

// A whole decimal int, nothing else.
static bool parse_int(const char *s, int *out) {
    if (!*s) return false;
    errno = 0;
    char *end;
    long v = std::strtol(s, &end, 10);
    if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

bool runner_parse(int argc, char **argv, RunOptions *o, char *err, size_t errn) {
    auto bad = [&](const char *opt, const char *val, const char *want) {
        std::snprintf(err, errn, "%s needs %s, not \"%s\"", opt, want, val);
        return false;
    };
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has1 = i + 1 < argc;
        const char *v = has1 ? argv[i + 1] : nullptr;
        int n;
        if (!std::strcmp(a, "--version")) {
            o->version = true;
            return true;
        } else if (!std::strcmp(a, "--frames") && has1) {
            if (!parse_int(v, &n)) return bad(a, v, "a frame count");
            o->frames = n;
            i++;
        } else if (!std::strcmp(a, "--shot") && has1) {
            const char *p = v;
            for (;;) {
                char *end;
                errno = 0;
                long f = std::strtol(p, &end, 10);
                if (end == p || errno || f < INT_MIN || f > INT_MAX)
                    return bad(a, v, "comma-separated frame numbers");
                if (o->nshots < SHOT_MAX) o->shots[o->nshots++] = (int)f;
                if (*end != ',' || !end[1]) break;
                p = end + 1;
            }
            i++;
        } else if (!std::strcmp(a, "--shotprefix") && has1) {
            o->shot_prefix = v;
            i++;
        } else if (!std::strcmp(a, "--script") && has1) {
            std::string why;
            if (!script_read(v, &why)) {
                std::snprintf(err, errn, "--script: %s", why.c_str());
                return false;
            }
            i++;
        } else if (!std::strcmp(a, "--cov") && has1) {
            o->cov_prefix = v;
            i++;
        } else if (!std::strcmp(a, "--interp")) {
            rc_enabled = 0;
            vrc_enabled = 0;
        } else if (!std::strcmp(a, "--interp-vxg")) {
            vrc_enabled = 0;
        } else if (!std::strcmp(a, "--hd") && has1) {
            // The factor sizes the HD buffers (256N x 239N pixels); past 8 they would
            // take gigabytes for no visible gain.
            if (!parse_int(v, &n) || n < 0 || n > 8) return bad(a, v, "a factor from 0 to 8");
            hd_scale = n;
            i++;
        } else if (!std::strcmp(a, "--uitest") && has1) {
            uitest_prefix = v;
            i++;
        } else if (!std::strcmp(a, "--polydump") && has1) {
            if (!parse_int(v, &n) || n < 0) return bad(a, v, "a polygon count of 0 or more");
            vxg_hooks_enabled = 1;
            hd_debug = n;
            i++;
        } else if (!std::strcmp(a, "--vxgprof") && has1) {
            o->prof_path = v;
            if (!vxg_prof) vxg_prof = (u32 *)std::calloc(PROF_COUNTERS, 4);
            vrc_enabled = 0;
            i++;
        } else if (!std::strcmp(a, "--wav") && has1) {
            if (o->wav) std::fclose(o->wav);
            o->wav = std::fopen(v, "wb");
            if (o->wav) {
                static const u8 zero[44] = {};
                std::fwrite(zero, 1, sizeof zero, o->wav);
            }
            i++;
        } else if (!std::strcmp(a, "--misslog") && has1) {
            if (rc_misslog) std::fclose(rc_misslog);
            rc_misslog = std::fopen(v, "w");
            i++;
        } else if (!std::strcmp(a, "--wramdump") && has1) {
            if (!parse_int(v, &n)) return bad(a, v, "a frame number");
            o->wramdump_frame = n;
            i++;
        } else if (!std::strcmp(a, "--hashlog") && has1) {
            if (o->hashlog) std::fclose(o->hashlog);
            o->hashlog = std::fopen(v, "w");
            i++;
        } else if (!std::strcmp(a, "--state") && has1) {
            o->state_path = v;
            i++;
        } else if (!std::strcmp(a, "--vxgoc") && has1) {
            if (!parse_int(v, &n)) return bad(a, v, "a divisor from 1 to 256");
            char why[160];
            if (!vxg_set_divisor(n, why, sizeof why)) {
                std::snprintf(err, errn, "--vxgoc: %s", why);
                return false;
            }
            i++;
        } else if (!std::strcmp(a, "--pace") && has1) {
            if (!parse_int(v, &n) || n < 0) return bad(a, v, "a pace cap of 0 or more");
            pace_cap = n;
            i++;
        } else if (!std::strcmp(a, "--smooth")) {
            smooth_on = 1;
            pace_cap = 3;
        } else if (!std::strcmp(a, "--savestate") && i + 2 < argc) {
            if (!parse_int(v, &n)) return bad(a, v, "a frame number");
            o->savestate_frame = n;
            o->savestate_path = argv[i + 2];
            i += 2;
        } else {
            o->rom_path = a;
        }
    }
    return true;
}
