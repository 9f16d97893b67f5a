/*
 * Turns SDL keyboard and controller events into held keys, a polled controller button word, and
 * press records that queued events keep even when the key is released before anyone looks.
 * input_event updates key state and counts presses as the queue delivers them. input_poll, run
 * once per loop, rebuilds the PadWord from every open controller and counts the presses that axes
 * and the Home rule make, which send no button events. Readers use input_key, input_pad_buttons
 * and input_kovix_mask for held state, and the take functions for counted or ordered presses.
 * input_hold_off marks everything held now as blocked until release, and input_taps_sampled ends
 * the taps a game frame has seen.
 */
#include "app/input.h"

#include "app/osd.h"
#include "app/settings.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>

// Indexed by PadWord bit, in the same order as the PAD_ enum.
const char *const pad_button_names[PAD_BITS] = {"South (A/Cross)",
                                                "East (B/Circle)",
                                                "West (X/Square)",
                                                "North (Y/Triangle)",
                                                "L1/LB",
                                                "R1/RB",
                                                "L2/LT",
                                                "R2/RT",
                                                "Select/Back",
                                                "Start",
                                                "L3",
                                                "R3",
                                                "Home/Guide",
                                                "D-pad Up",
                                                "D-pad Down",
                                                "D-pad Left",
                                                "D-pad Right",
                                                "Stick Up",
                                                "Stick Down",
                                                "Stick Left",
                                                "Stick Right"};

namespace {

constexpr int input_max_pads = 8;
// Trigger axes count as pressed above 12850 of SDL's 0..32767. Stick axes count as a direction
// past 16000 either way from centre.
constexpr int trigger_threshold = 12850;
constexpr int stick_threshold = 16000;

// Held state by virtual-key code, 1..255; index 0 stays unused because sdl_vk returns 0 for
// unmapped keys.
u8 input_keys[256];
int input_last_key;
// Only the first input_npads slots are open controllers; removal moves the last one into the gap.
SDL_GameController *input_pads[input_max_pads];
int input_npads;
// input_pad_state is the raw OR of all controllers. input_pad_prev is the last poll's word with
// the Home rule applied, and it is used to find new presses.
u32 input_pad_state;
u32 input_pad_prev;
// -1 means no new pad press since the last read.
int input_last_pad = -1;

// Presses from the event queue, and what the hold-off of input_hold_off still hides.
int input_key_count[256];
int input_pad_count_of[PAD_BITS];
u32 input_pad_evented; // bits whose press a button event counted since the last poll
// Set by every counted press and cleared only by input_taps_sampled, so a tap shorter than a frame
// still reaches the game.
u8 input_key_tapped[256];
u32 input_pad_tapped;
// Keys and pad bits that read as up and count no presses until they are released.
u8 input_key_blocked[256];
u32 input_pad_blocked;

// The same presses in the order they came, for actions whose order matters (the next
// slot, then save).
constexpr int input_order_max = 64;
InputPress input_order[input_order_max];
int input_order_n;

// A modifier held alone: captured as a key only when it goes up with no other key
// pressed meanwhile, so that a chord (Alt+Enter, Ctrl+K) never binds its modifier.
int input_mod_alone;

bool input_is_modifier(int vk) {
    return vk == VK_CTRL || vk == VK_ALT || vk == VK_SUPER || vk == VK_LEFT_SHIFT ||
           vk == VK_RIGHT_SHIFT || vk == VK_ALTGR;
}

bool input_any_key_down() {
    for (u8 k : input_keys)
        if (k) return true;
    return false;
}

void input_order_add(InputPress p) {
    // Presses past 64 unread ones are dropped from the order, but the counts still record them.
    if (input_order_n < input_order_max) input_order[input_order_n++] = p;
}

// PadWord bit of each SDL controller button 0..14.
const u8 pad_bit_of_button[15] = {
    PAD_SOUTH, PAD_EAST, PAD_WEST, PAD_NORTH,   PAD_SELECT,    PAD_HOME,      PAD_START,     PAD_L3,
    PAD_R3,    PAD_L1,   PAD_R1,   PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT};

// Console pad bit of bindings 0..11 (Up, Down, Left, Right, B, A, Y, X, L, R, Select, Start).
const u16 kovix_bit_of_binding[12] = {0x0800, 0x0400, 0x0200, 0x0100, 0x8000, 0x0080,
                                      0x4000, 0x0040, 0x0020, 0x0010, 0x2000, 0x1000};

const char *input_controller_name(SDL_GameController *c) {
    const char *n = SDL_GameControllerName(c);
    return n && *n ? n : "Gamepad";
}

// Binding values are 1-based and 0 means unbound, so value v tests bit v-1. Example: 10 tests bit
// 9, PAD_START.
bool input_pad_bit_held(int pad_value, u32 w) {
    return pad_value >= 1 && pad_value <= PAD_BITS && (w >> (pad_value - 1) & 1);
}

// One press goes to three places: the ordered queue (vk 0 marks a pad), its bit's count and the
// tap bits.
void input_count_pad(int bit) {
    input_order_add({0, bit});
    input_pad_count_of[bit]++;
    input_pad_tapped |= 1u << bit;
}

} // namespace

u32 input_home_rule(u32 w) {
    // Select and Start held together also act as Home, for controllers without a Home button.
    if ((w >> PAD_SELECT & 1) && (w >> PAD_START & 1)) w |= 1u << PAD_HOME;
    return w;
}

// Example: a left trigger at 20000 sets PAD_L2, and a left stick Y at -20000 sets PAD_STICK_UP.
u32 input_pad_word(const u8 buttons[15], const i16 axes[6]) {
    u32 w = 0;
    for (int b = 0; b < 15; b++)
        if (buttons[b]) w |= 1u << pad_bit_of_button[b];
    if (axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] > trigger_threshold) w |= 1u << PAD_L2;
    if (axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > trigger_threshold) w |= 1u << PAD_R2;
    if (axes[SDL_CONTROLLER_AXIS_LEFTY] < -stick_threshold) w |= 1u << PAD_STICK_UP;
    if (axes[SDL_CONTROLLER_AXIS_LEFTY] > stick_threshold) w |= 1u << PAD_STICK_DOWN;
    if (axes[SDL_CONTROLLER_AXIS_LEFTX] < -stick_threshold) w |= 1u << PAD_STICK_LEFT;
    if (axes[SDL_CONTROLLER_AXIS_LEFTX] > stick_threshold) w |= 1u << PAD_STICK_RIGHT;
    return w;
}

u16 input_mask_from(const bool held[12], u32 pad_word) {
    u16 m = 0;
    for (int i = 0; i < 12; i++)
        if (held[i]) m |= kovix_bit_of_binding[i];
    // The left stick steers whatever the bindings say.
    if (pad_word >> PAD_STICK_UP & 1) m |= 0x0800;
    if (pad_word >> PAD_STICK_DOWN & 1) m |= 0x0400;
    if (pad_word >> PAD_STICK_LEFT & 1) m |= 0x0200;
    if (pad_word >> PAD_STICK_RIGHT & 1) m |= 0x0100;
    // Opposite directions cancel. Example: Up bound and held (0x0800) plus the stick down (0x0400)
    // gives 0x0C00, which is cleared to no vertical direction.
    if ((m & 0x0C00) == 0x0C00) m &= ~0x0C00;
    if ((m & 0x0300) == 0x0300) m &= ~0x0300;
    return m;
}

void input_init() {
    // With labels off, SDL reports face buttons by position, which matches the
    // South/East/West/North names.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void input_event(const SDL_Event &e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // No key may stay stuck while another window has the focus.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Blocks are cleared too, because the matching key-up events will go to the other
            // window.
            std::memset(input_keys, 0, sizeof input_keys);
            std::memset(input_key_blocked, 0, sizeof input_key_blocked);
            input_mod_alone = 0; // its release, if any, is another window's
        }
        break;
    case SDL_KEYDOWN: {
        int vk = sdl_vk(e.key.keysym);
        // Held until its own release, also when the modifier goes up first.
        if (vk > 0 && !e.key.repeat && input_shell_chord(e.key.keysym)) input_key_blocked[vk] = 1;
        if (vk > 0) {
            // fresh means the key was up and this is not an auto-repeat, so holding a key neither
            // counts twice nor changes the capture.
            bool fresh = !input_keys[vk] && !e.key.repeat;
            if (fresh && input_is_modifier(vk))
                input_mod_alone = input_any_key_down() ? 0 : vk;
            else if (fresh)
                input_mod_alone = 0;
            if (fresh && !input_key_blocked[vk] && !input_is_modifier(vk)) input_last_key = vk;
            if (!e.key.repeat && !input_key_blocked[vk]) {
                input_key_count[vk]++;
                input_order_add({vk, -1});
                input_key_tapped[vk] = 1;
            }
            input_keys[vk] = 1;
        }
        break;
    }
    case SDL_KEYUP: {
        int vk = sdl_vk(e.key.keysym);
        // A lone modifier is captured on its release, unless a chord blocked it.
        if (vk > 0 && vk == input_mod_alone) {
            if (!input_key_blocked[vk]) input_last_key = vk;
            input_mod_alone = 0;
        }
        // Release ends both the held state and any block on that key.
        if (vk > 0) input_keys[vk] = input_key_blocked[vk] = 0;
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        // Button numbers 15 and up are ignored. The evented bit is set even for a blocked button,
        // so input_poll does not count the same press again.
        if (e.cbutton.button < 15) {
            int bit = pad_bit_of_button[e.cbutton.button];
            if (!(input_pad_blocked >> bit & 1)) input_count_pad(bit);
            input_pad_evented |= 1u << bit;
        }
        break;
    case SDL_CONTROLLERDEVICEADDED: {
        // For this event, which is a device index; the open list is searched by instance id so
        // that a controller already open is not opened twice. A ninth controller is ignored.
        int d = e.cdevice.which;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(d);
        for (int i = 0; i < input_npads; i++)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(input_pads[i])) == id) return;
        if (input_npads == input_max_pads) return;
        SDL_GameController *c = SDL_GameControllerOpen(d);
        if (!c) return;
        input_pads[input_npads++] = c;
        osd_message("Controller connected: %s", input_controller_name(c));
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        for (int i = 0; i < input_npads; i++) {
            SDL_GameController *c = input_pads[i];
            // For removal, which is already an instance id.
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != e.cdevice.which)
                continue;
            osd_message("Controller disconnected: %s", input_controller_name(c));
            SDL_GameControllerClose(c);
            // Swap-remove: the last controller fills the gap, which changes the order
            // input_pad_name reports.
            input_pads[i] = input_pads[--input_npads];
            input_pads[input_npads] = nullptr;
            break;
        }
        break;
    }
}

void input_poll() {
    u32 w = 0;
    for (int i = 0; i < input_npads; i++) {
        u8 buttons[15];
        i16 axes[6];
        for (int b = 0; b < 15; b++)
            buttons[b] = SDL_GameControllerGetButton(input_pads[i], (SDL_GameControllerButton)b);
        for (int a = 0; a < 6; a++)
            axes[a] = SDL_GameControllerGetAxis(input_pads[i], (SDL_GameControllerAxis)a);
        w |= input_pad_word(buttons, axes);
    }
    // Stored without the Home rule; input_pad_buttons applies the rule when it reads.
    input_pad_state = w;
    w = input_home_rule(w);
    // A bit stays blocked only while it is still held, so its first release frees it.
    input_pad_blocked &= w; // a released button is free again
    u32 fresh = w & ~input_pad_prev;
    // The lowest new bit wins when several appear in one poll. Example: fresh 0b101000 gives bit
    // 3, PAD_NORTH.
    if (fresh) input_last_pad = __builtin_ctz(fresh);
    input_pad_prev = w;
    // Axes and the Select+Start rule send no button event: their presses are the bits
    // this poll finds newly set.
    for (u32 f = fresh & ~input_pad_evented & ~input_pad_blocked; f; f &= f - 1)
        input_count_pad(__builtin_ctz(f));
    // Cleared every poll, so an event covers only the poll that follows it.
    input_pad_evented = 0;
}

bool input_key(int vk) { return vk >= 1 && vk <= 255 && input_keys[vk] && !input_key_blocked[vk]; }

u32 input_pad_buttons() { return input_home_rule(input_pad_state) & ~input_pad_blocked; }

int input_pad_count() { return input_npads; }

const char *input_pad_name(int i) {
    if (i < 0 || i >= input_npads) return "";
    return input_controller_name(input_pads[i]);
}

// Read-and-clear: each key press is reported at most once.
int input_last_key_pressed() {
    int k = input_last_key;
    input_last_key = 0;
    return k;
}

int input_last_pad_pressed() {
    int p = input_last_pad;
    input_last_pad = -1;
    return p;
}

// Drops pending capture edges without touching counts, taps or held state.
void input_flush_edges() {
    input_last_key = 0;
    input_mod_alone = 0;
    input_last_pad = -1;
}

// Out-of-range bindings read as not down. A binding holds when its key or its 1-based pad button
// is down and not blocked.
bool input_bind_down(int i) {
    if (i < 0 || i >= BIND_COUNT) return false;
    return input_key(cfg.key[i]) || input_pad_bit_held(cfg.pad[i], input_pad_buttons());
}

u16 input_kovix_mask() {
    bool held[12];
    for (int i = 0; i < 12; i++) {
        int k = cfg.key[i];
        bool tapped = (k >= 1 && k <= 255 && input_key_tapped[k]) ||
                      input_pad_bit_held(cfg.pad[i], input_pad_tapped);
        // A tap counts as held, so a press and release between two game frames still shows in one
        // frame.
        held[i] = input_bind_down(i) || tapped;
    }
    return input_mask_from(held, input_pad_buttons());
}

// Returns the presses since the last take and resets them; codes outside 1..255 give 0.
int input_take_key_presses(int vk) {
    if (vk < 1 || vk > 255) return 0;
    int n = input_key_count[vk];
    input_key_count[vk] = 0;
    return n;
}

// Sums and clears the count of each bit in bits. Example: bits with PAD_SOUTH and PAD_START gives
// both counts added together.
int input_take_pad_presses(u32 bits) {
    int n = 0;
    for (int b = 0; b < PAD_BITS; b++)
        if (bits >> b & 1) {
            n += input_pad_count_of[b];
            input_pad_count_of[b] = 0;
        }
    return n;
}

// Oldest first. The rest shift down by memmove, at most 63 entries.
bool input_take_press(InputPress *p) {
    if (!input_order_n) return false;
    *p = input_order[0];
    std::memmove(input_order, input_order + 1, sizeof(InputPress) * --input_order_n);
    return true;
}

bool input_press_is(const InputPress &p, int i) {
    if (i < 0 || i >= BIND_COUNT) return false;
    // A key press matches by vk. A pad press has vk 0 and matches a 1-based binding, pad_bit+1.
    return p.vk ? p.vk == cfg.key[i] : p.pad_bit >= 0 && cfg.pad[i] == p.pad_bit + 1;
}

void input_flush_presses() {
    input_order_n = 0;
    std::memset(input_key_count, 0, sizeof input_key_count);
    std::memset(input_pad_count_of, 0, sizeof input_pad_count_of);
    input_taps_sampled();
}

void input_taps_sampled() {
    std::memset(input_key_tapped, 0, sizeof input_key_tapped);
    input_pad_tapped = 0;
}

// Keys follow input_keys and pads follow the last poll's word, so a button pressed after that poll
// is not blocked. The flush then drops presses already counted.
void input_hold_off() {
    for (int vk = 0; vk < 256; vk++)
        input_key_blocked[vk] = input_keys[vk];
    input_pad_blocked = input_pad_prev;
    input_flush_presses();
}

bool input_shell_chord(const SDL_Keysym &k) {
    bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
    // Alt with either Enter, or Super with F.
    return ((k.mod & KMOD_ALT) && enter) || ((k.mod & KMOD_GUI) && k.sym == SDLK_f);
}

int sdl_vk(const SDL_Keysym &k) { return sdl_vk(k.sym, k.scancode); }

int sdl_vk(int keycode, int scancode) {
    // Letters become uppercase ASCII 65..90 and digits keep ASCII 48..57. Example: 'k' gives 10+65
    // = 75, 'K'. Punctuation gets codes 186..192 and 219..222, which key_name turns back into the
    // character.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 65;
    if (keycode >= '0' && keycode <= '9') return keycode;
    switch (keycode) {
    case '\'': return 222;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case ';': return 186;
    case '=': return 187;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '`': return 192;
    }
    // Scancodes map to codes key_name names; for example, both Enter scancodes give 13, "Enter".
    // Keypad 1..9 give 97..105, and scancode 98 gives 96, keypad 0. Anything unmapped gives 0,
    // which every caller skips.
    if (scancode >= 58 && scancode <= 69) return 112 + scancode - 58;    // F1-F12
    if (scancode >= 89 && scancode <= 97) return 97 + scancode - 89;     // keypad 1-9
    if (scancode >= 104 && scancode <= 115) return 124 + scancode - 104; // F13-F24
    switch (scancode) {
    case 40:
    case 88: return 13;
    case 41: return 27;
    case 42: return 8;
    case 43: return 9;
    case 44: return 32;
    case 72: return 19;
    case 73: return 45;
    case 74: return 36;
    case 75: return 33;
    case 76: return 46;
    case 77: return 35;
    case 78: return 34;
    case 79: return 39;
    case 80: return 37;
    case 81: return 40;
    case 82: return 38;
    case 84: return 111;
    case 85: return 106;
    case 86: return 109;
    case 87: return 107;
    case 98: return 96;
    case 99: return 110;
    case 224:
    case 228: return VK_CTRL;
    case 225: return VK_LEFT_SHIFT;
    case 229: return VK_RIGHT_SHIFT;
    case 226: return VK_ALT;
    case 230: return VK_ALTGR;
    case 227:
    case 231: return VK_SUPER;
    }
    return 0;
}

const char *key_name(int vk) {
    switch (vk) {
    case 0: return "-";
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 17: return "Ctrl";
    case 18: return "Alt";
    case 19: return "Pause";
    case 27: return "Esc";
    case 32: return "Space";
    case 33: return "Page Up";
    case 34: return "Page Down";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 45: return "Insert";
    case 46: return "Delete";
    case 91: return "Super";
    case 106: return "Num *";
    case 107: return "Num +";
    case 109: return "Num -";
    case 110: return "Num .";
    case 111: return "Num /";
    case 160: return "Left Shift";
    case 161: return "Right Shift";
    case 165: return "AltGr";
    }
    // The name lives in one static buffer that the next call overwrites, so copy it before calling
    // again.
    static char buf[32];
    if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90))
        std::snprintf(buf, sizeof buf, "%c", vk);
    else if (vk >= 96 && vk <= 105)
        std::snprintf(buf, sizeof buf, "Num %d", vk - 96);
    else if (vk >= 112 && vk <= 135)
        std::snprintf(buf, sizeof buf, "F%d", vk - 111);
    else if (vk >= 186 && vk <= 192)
        std::snprintf(buf, sizeof buf, "%c", ";=,-./`"[vk - 186]);
    else if (vk >= 219 && vk <= 222)
        std::snprintf(buf, sizeof buf, "%c", "[\\]'"[vk - 219]);
    else
        std::snprintf(buf, sizeof buf, "Key %d", vk);
    return buf;
}
