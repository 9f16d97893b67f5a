// Sound DSP: register file, BRR decoding, envelopes, noise, voices and echo.
#include "core/apu/apu.h"

// Interpolation weights: a windowed Gaussian, non-decreasing from 0 to 1305, with
// the four weights of every fraction summing to 2047-2049.
const u16 gauss[512] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    1,    1,
    1,    1,    1,    1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    2,    2,    2,
    3,    3,    3,    3,    3,    3,    4,    4,    4,    4,    4,    5,    5,    5,    5,    6,
    6,    6,    6,    7,    7,    7,    8,    8,    8,    9,    9,    9,    10,   10,   10,   11,
    11,   11,   12,   12,   13,   13,   13,   14,   14,   15,   15,   16,   16,   17,   17,   18,
    18,   19,   19,   20,   20,   21,   22,   22,   23,   24,   24,   25,   25,   26,   27,   28,
    28,   29,   30,   30,   31,   32,   33,   34,   34,   35,   36,   37,   38,   39,   40,   40,
    41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,   52,   54,   55,   56,   57,
    58,   59,   61,   62,   63,   64,   66,   67,   68,   69,   71,   72,   73,   75,   76,   78,
    79,   81,   82,   84,   85,   87,   88,   90,   91,   93,   95,   96,   98,   100,  101,  103,
    105,  107,  108,  110,  112,  114,  116,  118,  119,  121,  123,  125,  127,  129,  131,  133,
    135,  138,  140,  142,  144,  146,  148,  151,  153,  155,  157,  160,  162,  164,  167,  169,
    172,  174,  177,  179,  182,  184,  187,  189,  192,  195,  197,  200,  203,  205,  208,  211,
    214,  216,  219,  222,  225,  228,  231,  234,  237,  240,  243,  246,  249,  252,  255,  258,
    261,  264,  268,  271,  274,  277,  281,  284,  287,  291,  294,  297,  301,  304,  308,  311,
    315,  318,  322,  326,  329,  333,  336,  340,  344,  348,  351,  355,  359,  363,  366,  370,
    374,  378,  382,  386,  390,  394,  398,  402,  406,  410,  414,  418,  422,  426,  430,  435,
    439,  443,  447,  451,  456,  460,  464,  469,  473,  477,  482,  486,  490,  495,  499,  504,
    508,  513,  517,  522,  526,  531,  535,  540,  545,  549,  554,  558,  563,  568,  572,  577,
    582,  586,  591,  596,  601,  605,  610,  615,  620,  625,  629,  634,  639,  644,  649,  653,
    658,  663,  668,  673,  678,  683,  688,  692,  697,  702,  707,  712,  717,  722,  727,  732,
    737,  742,  747,  751,  756,  761,  766,  771,  776,  781,  786,  791,  796,  801,  806,  811,
    816,  820,  825,  830,  835,  840,  845,  850,  855,  860,  864,  869,  874,  879,  884,  889,
    893,  898,  903,  908,  913,  917,  922,  927,  932,  936,  941,  946,  950,  955,  960,  964,
    969,  973,  978,  982,  987,  991,  996,  1000, 1005, 1009, 1014, 1018, 1022, 1027, 1031, 1035,
    1040, 1044, 1048, 1053, 1057, 1061, 1065, 1069, 1073, 1077, 1081, 1085, 1089, 1093, 1097, 1101,
    1105, 1109, 1113, 1117, 1120, 1124, 1128, 1131, 1135, 1139, 1142, 1146, 1149, 1153, 1156, 1160,
    1163, 1166, 1170, 1173, 1176, 1179, 1183, 1186, 1189, 1192, 1195, 1198, 1201, 1204, 1207, 1209,
    1212, 1215, 1218, 1220, 1223, 1226, 1228, 1231, 1233, 1236, 1238, 1241, 1243, 1245, 1247, 1250,
    1252, 1254, 1256, 1258, 1260, 1262, 1264, 1266, 1268, 1269, 1271, 1273, 1274, 1276, 1278, 1279,
    1281, 1282, 1283, 1285, 1286, 1287, 1288, 1290, 1291, 1292, 1293, 1294, 1295, 1296, 1296, 1297,
    1298, 1299, 1299, 1300, 1300, 1301, 1301, 1302, 1302, 1303, 1303, 1303, 1303, 1303, 1303, 1305,
};

// Period in DSP steps for each of the 32 rates; rate_fires adds the matching coffs entry to the
// global counter before testing whether the sum is a multiple of that period.
const u16 crates[32] = {30720, 2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                        192,   160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                        16,    12,   10,   8,    6,    5,   4,   3,   2,   1};
const u16 coffs[32] = {1,    0,    1040, 536,  0,    1040, 536,  0,    1040, 536,  0,
                       1040, 536,  0,    1040, 536,  0,    1040, 536,  0,    1040, 536,
                       0,    1040, 536,  0,    1040, 536,  0,    1040, 0,    0};

// Register addresses.
enum {
    // Global registers sit at $xC and $xD; each voice x owns dsp[x * 16] onward, and the echo
    // filter taps are at $0F + k * 16.
    R_MVOLL = 0x0C,
    R_MVOLR = 0x1C,
    R_EVOLL = 0x2C,
    R_EVOLR = 0x3C,
    R_KON = 0x4C,
    R_KOF = 0x5C,
    R_FLG = 0x6C,
    R_ENDX = 0x7C,
    R_EFB = 0x0D,
    R_PMON = 0x2D,
    R_NON = 0x3D,
    R_EON = 0x4D,
    R_DIR = 0x5D,
    R_ESA = 0x6D,
    R_EDL = 0x7D,
};

namespace {

inline int clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// For each rate, 2^64 / period rounded up (wrapping to 0 for the period of 1): a
// multiply then tells whether a 32-bit count is a multiple of the period, without
// the division.
auto make_rate_magic() {
    struct Table {
        u64 m[32];
    } t{};
    for (int r = 0; r < 32; r++)
        t.m[r] = ~0ull / crates[r] + 1;
    return t;
}
// Made at start-up: not every compiler takes crates as a constant expression.
const auto rate_magic = make_rate_magic();

inline bool rate_fires(int r) {
    const u64 c = rate_magic.m[r];
    // Rate 0 never fires. Worked case for period 3: c is 0x5555555555555556, so a count of 3 gives
    // 3c mod 2^64 = 2, which is at most c - 1 and fires, while a count of 1 gives c itself and
    // does not. For period 1, c is 0 and c - 1 is all ones, so every step fires.
    return r != 0 && static_cast<u32>(apu.gcounter + coffs[r]) * c <= c - 1;
}

// The directory holds 4 bytes per source number, the start address at offset 0 and the loop
// address at offset 2; the address and its high byte's address both wrap at 64 KiB.
inline u16 dir_word(int srcn, int off) {
    u16 a = static_cast<u16>(apu.dsp[R_DIR] * 256 + srcn * 4 + off);
    return static_cast<u16>(apu.aram[a] | apu.aram[static_cast<u16>(a + 1)] << 8);
}

void key_on(int x) {
    Voice *v = &apu.vo[x];
    v->block = dir_word(apu.dsp[x * 16 + 4], 0);
    for (i16 &r : v->ring)
        r = 0;
    // With decoded at 3, the first block fills ring slots 3-18, so position 0 interpolates three
    // zeros ahead of the first sample and the filter's two previous samples read as the cleared
    // ring's zeros.
    v->decoded = 3;
    v->position = v->counter = v->level = 0;
    v->mode = ENV_ATTACK;
    v->active = 1;
    apu.dsp[R_ENDX] &= static_cast<u8>(~(1 << x));
    apu_decode_block(v);
}

// Counters run on for hours of play; wrap them instead of overflowing.
inline i32 wrap_add(i32 a, i32 b) {
    return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b));
}
inline i32 wrap_sub(i32 a, i32 b) {
    return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b));
}

void envelope(Voice *v, int x) {
    const u8 adsr1 = apu.dsp[x * 16 + 5], adsr2 = apu.dsp[x * 16 + 6], gain = apu.dsp[x * 16 + 7];
    // Release ignores the rate and drops 8 every step until 0; a key-off or FLG bit 7 is the only
    // way into this mode.
    if (v->mode == ENV_RELEASE) {
        v->level = v->level > 8 ? v->level - 8 : 0;
        return;
    }
    int rate, step;
    // Exponential step, minus one per 256 of level, rounded up: level 2047 gives -8, levels 1-256
    // give -1, and level 0 gives 0 because the shift of -1 stays -1.
    const int expo = -(((v->level - 1) >> 8) + 1);
    if (adsr1 & 0x80) {
        if (v->mode == ENV_ATTACK) {
            rate = (adsr1 & 15) * 2 + 1;
            // Attack rate is A * 2 + 1; only A = 15 (rate 31, firing every step) climbs by 1024.
            step = rate == 31 ? 1024 : 32;
        } else if (v->mode == ENV_DECAY) {
            rate = ((adsr1 >> 4) & 7) * 2 + 16;
            step = expo;
        } else {
            rate = adsr2 & 31;
            step = expo;
        }
    } else if (!(gain & 0x80)) {
        // Direct gain (ADSR off, gain bit 7 clear) sets the level at once to 0-2032 without
        // consulting any rate.
        v->level = (gain & 0x7F) * 16;
        return;
    } else {
        rate = gain & 31;
        // Gain modes: linear decrease, exponential decrease, linear increase, and a bent increase
        // that slows to 8 per step from level $600.
        switch ((gain >> 5) & 3) {
        case 0: step = -32; break;
        case 1: step = expo; break;
        case 2: step = 32; break;
        default: step = v->level < 0x600 ? 32 : 8; break;
        }
    }
    if (!rate_fires(rate)) return;
    int level = v->level + step;
    if (adsr1 & 0x80) {
        // Attack hands over to decay once the level reaches 2016; if the sustain level field is 7,
        // the decay check below then matches at once (2047 >> 8 is 7), and the voice goes straight
        // to sustain in the same step.
        if (v->mode == ENV_ATTACK && level >= 2016) {
            if (level > 2047) level = 2047;
            v->mode = ENV_DECAY;
        }
        if (v->mode == ENV_DECAY && (level >> 8) == (adsr2 >> 5)) v->mode = ENV_SUSTAIN;
    }
    // Whatever the step, the level stays in 0-2047, the range dsp_loaded_check expects.
    v->level = level < 0 ? 0 : level > 2047 ? 2047 : level;
}

// The ring has 32 slots, so any 32-bit index, including a wrapped one, selects slot i mod 32.
inline i16 ring_at(const Voice *v, i32 i) { return v->ring[i & 31]; }

} // namespace

namespace {

// A block's 16 samples with its filter fixed, so that the loop holds no switch.
template <int FILTER> void decode_samples(Voice *v, int shift) {
    // The two previous samples as the ring holds them (doubled, 16-bit wrap), halved.
    int p1 = ring_at(v, wrap_add(v->decoded, -1)) >> 1;
    int p2 = ring_at(v, wrap_add(v->decoded, -2)) >> 1;
    i32 decoded = v->decoded;
    for (int i = 0; i < 16; i++) {
        // A block is a header byte and 8 data bytes; sample i is the high nibble of byte i / 2
        // when i is even, the low one when odd.
        const u8 byte = apu.aram[static_cast<u16>(v->block + 1 + (i >> 1))];
        int n = (i & 1) ? (byte & 15) : (byte >> 4);
        // Sign-extends the nibble: 15 becomes -1 and 8 becomes -8.
        n = (n ^ 8) - 8;
        int smp;
        // Shifts 13-15 give -2048 for a negative nibble and 0 otherwise; for shift 12, a nibble of
        // -8 gives -32768 >> 1 = -16384.
        if (shift <= 12)
            smp = (n * (1 << shift)) >> 1;
        else
            smp = n < 0 ? -2048 : 0;
        if constexpr (FILTER == 1) smp += p1 + ((-p1) >> 4);
        if constexpr (FILTER == 2) smp += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
        if constexpr (FILTER == 3) smp += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);
        smp = clamp16(smp);
        // The clamped sample is stored doubled in 16 bits, so 20000 becomes -25536, and the next
        // sample's filter sees -12768 as its previous value.
        const i16 stored = static_cast<i16>(smp * 2);
        v->ring[decoded & 31] = stored;
        decoded = wrap_add(decoded, 1);
        p2 = p1;
        p1 = stored >> 1;
    }
    v->decoded = decoded;
}

} // namespace

void apu_decode_block(Voice *v) {
    const u8 header = apu.aram[v->block];
    // The header is kept on the voice: the step reads its end and loop bits when this block runs
    // out.
    v->header = header;
    const int shift = header >> 4;
    switch ((header >> 2) & 3) {
    case 0: decode_samples<0>(v, shift); break;
    case 1: decode_samples<1>(v, shift); break;
    case 2: decode_samples<2>(v, shift); break;
    default: decode_samples<3>(v, shift); break;
    }
}

void apu_dsp_write(int reg, u8 val) {
    // The value is stored before acting, so KON and KOF read back as written; any write to ENDX
    // clears it instead.
    apu.dsp[reg] = val;
    switch (reg) {
    case R_KON:
        for (int x = 0; x < 8; x++)
            if (val & (1 << x)) key_on(x);
        break;
    case R_KOF:
        for (int x = 0; x < 8; x++)
            if (val & (1 << x)) apu.vo[x].mode = ENV_RELEASE;
        break;
    case R_FLG:
        if (val & 0x80)
            for (Voice &v : apu.vo) {
                v.level = 0;
                v.mode = ENV_RELEASE;
            }
        break;
    case R_ENDX: apu.dsp[R_ENDX] = 0; break;
    default: break;
    }
}

void apu_dsp_step(i16 *out_l, i16 *out_r, bool hq) {
    // The rate counter counts down through 30719-0 and wraps, one count per step.
    apu.gcounter = apu.gcounter == 0 ? 30719 : apu.gcounter - 1;

    const int nr = apu.dsp[R_FLG] & 31;
    if (nr != 0 && rate_fires(nr))
        apu.noise =
            static_cast<u16>((apu.noise >> 1) ^ (((apu.noise << 13) ^ (apu.noise << 14)) & 0x4000));

    // High-quality instants within this step: two frames at 0 and 2/3, or one at 1/3.
    const int nphi = apu_out.hq_par == 0 ? 2 : 1;
    // hq_par alternates each step, so two steps cover three 48 kHz instants at 0, 2/3 and 4/3 of a
    // step, the last being 1/3 into the second step.
    const float phis[2] = {apu_out.hq_par == 0 ? 0.0f : 1.0f / 3.0f, 2.0f / 3.0f};

    int main_l = 0, main_r = 0, echo_l = 0, echo_r = 0;
    // Output of the previous voice for pitch modulation; an inactive voice passes 0 on.
    int prev = 0;
    const u8 pmon = apu.dsp[R_PMON], non = apu.dsp[R_NON], eon = apu.dsp[R_EON];
    for (int x = 0; x < 8; x++) {
        Voice *v = &apu.vo[x];
        u8 *vr = &apu.dsp[x * 16];
        if (!v->active) {
            vr[8] = vr[9] = 0;
            prev = 0;
            continue;
        }
        // 14-bit pitch, 4096 being one sample per step.
        int p = vr[2] | (vr[3] & 0x3F) << 8;
        if ((pmon & (1 << x)) && x > 0) {
            // Voice 0 is never modulated. For a pitch of 4096 and a previous output of 16384:
            // 16384 >> 5 = 512, and 4096 * 512 >> 10 = 2048, giving 6144.
            p += (p * (prev >> 5)) >> 10;
            p = p < 0 ? 0 : p > 32767 ? 32767 : p;
        }

        // The envelope and the sample do not depend on each other; with the envelope
        // first, a voice at level 0 (its product is 0 whatever the sample) skips the
        // interpolation.
        envelope(v, x);

        int smp = 0;
        const bool is_noise = non & (1 << x);
        if (is_noise) {
            smp = static_cast<i16>(apu.noise * 2);
        } else if (v->level != 0) {
            // Bits 4-11 of the fraction pick the weights, applied oldest to newest as gauss[255 -
            // i], [511 - i], [256 + i], [i].
            const int i = (v->counter >> 4) & 255;
            const i32 pos = v->position;
            int t = (ring_at(v, pos) * gauss[255 - i]) >> 11;
            t += (ring_at(v, wrap_add(pos, 1)) * gauss[511 - i]) >> 11;
            t += (ring_at(v, wrap_add(pos, 2)) * gauss[256 + i]) >> 11;
            // The first three products are cut to 16 bits before the fourth is added; only the
            // total is clamped.
            t = static_cast<i16>(t);
            t += (ring_at(v, wrap_add(pos, 3)) * gauss[i]) >> 11;
            smp = clamp16(t) & ~1;
        }

        const int prod = smp * v->level;
        // Voice register 8 gets the level's top 7 bits, and register 9 gets bits 8-15 of the
        // output before bit 0 is cleared.
        v->output = (prod >> 11) & ~1;
        vr[8] = static_cast<u8>(v->level >> 4);
        vr[9] = static_cast<u8>(prod >> 19);
        prev = v->output;

        const int l = (static_cast<i8>(vr[0]) * v->output) >> 7;
        const int r = (static_cast<i8>(vr[1]) * v->output) >> 7;
        // Clamping after each voice makes the sum depend on voice order once it saturates.
        main_l = clamp16(main_l + l);
        main_r = clamp16(main_r + r);
        if (eon & (1 << x)) {
            echo_l = clamp16(echo_l + l);
            echo_r = clamp16(echo_r + r);
        }

        // Pre-advance counter and position, for the high-quality instants measured from the start
        // of the step.
        const i32 counter0 = v->counter, position0 = v->position;
        v->counter += p;
        while (v->counter >= 4096) {
            v->counter -= 4096;
            v->position = wrap_add(v->position, 1);
            // When 3 or fewer decoded samples lie ahead of the position, the next block is
            // decoded, adding 16 more before the interpolation can run past them.
            if (wrap_sub(v->decoded, v->position) <= 3) {
                if (v->header & 1) {
                    apu.dsp[R_ENDX] |= static_cast<u8>(1 << x);
                    // At a block with the end bit set, the voice's ENDX bit is set and it
                    // continues from its loop address; without the loop bit it is also released at
                    // level 0.
                    v->block = dir_word(vr[4], 2);
                    if (!(v->header & 2)) {
                        v->mode = ENV_RELEASE;
                        v->level = 0;
                    }
                } else {
                    // No end bit: the next block follows the 9 bytes of this one.
                    v->block = static_cast<u16>(v->block + 9);
                }
                apu_decode_block(v);
            }
        }

        if (hq) {
            const float gl = v->level / 2048.0f;
            for (int k = 0; k < nphi; k++) {
                float val;
                if (is_noise) {
                    val = static_cast<float>(smp);
                } else {
                    // Sample position, relative to the step's starting position, at instant
                    // phis[k] of this step's pitch.
                    const float q = (phis[k] * p + counter0) / 4096.0f;
                    const int qi = static_cast<int>(q);
                    const float f = q - qi;
                    const i32 last = wrap_add(v->decoded, -1);
                    float sm[4];
                    for (int j = 0; j < 4; j++) {
                        i32 at = wrap_add(position0, qi + j);
                        // Positions past the newest decoded sample hold that sample.
                        if (wrap_sub(at, last) > 0) at = last;
                        sm[j] = ring_at(v, at);
                    }
                    // Catmull-Rom cubic between sm[1] and sm[2], matching the Gaussian window's
                    // placement.
                    val = sm[1] +
                          0.5f * f *
                              ((sm[2] - sm[0]) + f * ((2 * sm[0] - 5 * sm[1] + 4 * sm[2] - sm[3]) +
                                                      f * (3 * (sm[1] - sm[2]) + sm[3] - sm[0])));
                }
                // The high-quality sum uses the level as a 0-1 gain and the voice volumes over
                // 128, with no echo; the echo reaches that path through hq_echo_term.
                const float a = val * gl;
                apu_out.hq_acc[k * 2] += a * static_cast<i8>(vr[0]) / 128.0f;
                apu_out.hq_acc[k * 2 + 1] += a * static_cast<i8>(vr[1]) / 128.0f;
            }
        }

        // Only a released, silent voice whose block has the end bit and not the loop bit stops; a
        // looping voice keeps running at level 0.
        if (v->mode == ENV_RELEASE && v->level == 0 && (v->header & 3) == 1) v->active = 0;
    }

    // Echo: read the oldest pair, filter the history, write back with feedback.
    const u16 a = static_cast<u16>(apu.dsp[R_ESA] * 256 + apu.echo_off);
    auto rd16 = [](u16 at) {
        return static_cast<i16>(apu.aram[at] | apu.aram[static_cast<u16>(at + 1)] << 8);
    };
    apu.echo_hpos = (apu.echo_hpos + 1) & 7;
    // The newest pair goes into the 8-slot history, halved.
    apu.echo_hist[apu.echo_hpos][0] = static_cast<i16>(rd16(a) >> 1);
    apu.echo_hist[apu.echo_hpos][1] = static_cast<i16>(rd16(static_cast<u16>(a + 2)) >> 1);
    // Both sides per tap; a zero tap adds nothing and is skipped.
    int fir[2] = {0, 0};
    for (int k = 0; k < 8; k++) {
        const int c = static_cast<i8>(apu.dsp[0x0F + k * 16]);
        if (c == 0) continue;
        // Tap 0 reads the oldest slot (hpos + 1) and tap 7 the newest (hpos).
        const i16 *h = apu.echo_hist[(apu.echo_hpos + 1 + k) & 7];
        // Products are summed unclamped; only the total is clamped with bit 0 cleared.
        fir[0] += (c * h[0]) >> 6;
        fir[1] += (c * h[1]) >> 6;
    }
    for (int &f : fir)
        f = clamp16(f) & ~1;

    const int mvol[2] = {static_cast<i8>(apu.dsp[R_MVOLL]), static_cast<i8>(apu.dsp[R_MVOLR])};
    const int evol[2] = {static_cast<i8>(apu.dsp[R_EVOLL]), static_cast<i8>(apu.dsp[R_EVOLR])};
    const int mainv[2] = {main_l, main_r}, echov[2] = {echo_l, echo_r};
    int out[2];
    for (int side = 0; side < 2; side++) {
        // The echo term is kept for the high-quality path, which adds it to its own mix.
        apu_out.hq_echo_term[side] = (fir[side] * evol[side]) >> 7;
        out[side] = clamp16(((mainv[side] * mvol[side]) >> 7) + apu_out.hq_echo_term[side]);
    }
    *out_l = static_cast<i16>(out[0]);
    *out_r = static_cast<i16>(out[1]);

    // With FLG bit 5 clear, the echo voices' sum plus the feedback (filter output times EFB over
    // 128) is written back, little-endian, over the pair just read.
    if (!(apu.dsp[R_FLG] & 0x20)) {
        const int efb = static_cast<i8>(apu.dsp[R_EFB]);
        for (int side = 0; side < 2; side++) {
            const int w = clamp16(echov[side] + ((fir[side] * efb) >> 7)) & ~1;
            const u16 at = static_cast<u16>(a + side * 2);
            apu.aram[at] = static_cast<u8>(w);
            apu.aram[static_cast<u16>(at + 1)] = static_cast<u8>(w >> 8);
        }
    }

    apu.echo_off += 4;
    // Delay bits 0-3 give the buffer length in 2048-byte units, at most 30720 bytes; a setting of
    // 0 makes the length 4, so one 4-byte pair is read and rewritten every step. For a setting of
    // 1, the offset wraps after 512 steps.
    const int len = (apu.dsp[R_EDL] & 15) ? (apu.dsp[R_EDL] & 15) * 2048 : 4;
    if (apu.echo_off >= len) apu.echo_off = 0;
}

const char *dsp_loaded_check() {
    // Each is the range the mixer keeps it in; outside it the arithmetic on it would
    // overflow, or a loop on it would run for minutes.
    for (const Voice &v : apu.vo) {
        if (v.level < 0 || v.level > 2047) return "a sound voice's level is out of range";
        if (v.mode < ENV_ATTACK || v.mode > ENV_RELEASE)
            return "a sound voice's envelope mode is out of range";
        // The step loop subtracts 4096 per pass, so a huge counter would spin there.
        if (v.counter < 0 || v.counter >= 4096)
            return "a sound voice's pitch counter is out of range";
    }
    if (apu.gcounter < 0 || apu.gcounter > 30719) return "the sound rate counter is out of range";
    if (apu.echo_hpos < 0 || apu.echo_hpos > 7)
        return "the sound echo history position is out of range";
    if (apu.echo_off < 0 || apu.echo_off >= 15 * 2048)
        return "the sound echo offset is out of range";
    return nullptr;
}

// It repairs each field to a value dsp_loaded_check accepts, so the mixer's part of the check
// passes afterwards; a bad mode becomes release.
void dsp_state_loaded() {
    for (Voice &v : apu.vo) {
        v.level = v.level < 0 ? 0 : v.level > 2047 ? 2047 : v.level;
        if (v.mode < ENV_ATTACK || v.mode > ENV_RELEASE) v.mode = ENV_RELEASE;
        if (v.counter < 0 || v.counter >= 4096) v.counter = 0;
    }
    if (apu.gcounter < 0 || apu.gcounter > 30719) apu.gcounter = 0;
    apu.echo_hpos &= 7;
    if (apu.echo_off < 0 || apu.echo_off >= 15 * 2048) apu.echo_off = 0;
}
