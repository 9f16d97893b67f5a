/*
 * Checks the input layer through its public functions: the table from SDL keycode and scancode to
 * virtual key, key names, the controller button word and its Home rule, and the console mask built
 * from bindings and the stick. Later tests feed hand-built SDL key and window events through
 * key_event into input_event. They then read back held keys, the last key pressed, the per-key
 * press counts and the ordered press queue. The event tests first clear edge or press state, and
 * most also reset the shared cfg with cfg_defaults, because that state outlives each test. The
 * InputPads fixture uses SDL virtual joysticks to test hot-plugging and combining two controllers.
 */
#include "app/input.h"
#include "app/osd.h"
#include "app/settings.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each row pairs an SDL keycode and scancode with the expected virtual key, and the punctuation
// rows give raw scancode numbers. Caps Lock, Num Lock and Print Screen must map to 0. Both Ctrl
// keys share 17 and both Super keys share 91, while the two Shift keys stay apart as 160 and 161,
// and so do the two Alt keys as 18 and 165.
TEST(Input, SdlKeysToVirtualKeys) {
    struct Case {
        int keycode, scancode, vk;
    };
    const Case cases[] = {
        {'a', SDL_SCANCODE_A, 65},
        {'z', SDL_SCANCODE_Z, 90},
        {'0', SDL_SCANCODE_0, 48},
        {'9', SDL_SCANCODE_9, 57},
        {'\'', 52, 222},
        {',', 54, 188},
        {'-', 45, 189},
        {'.', 55, 190},
        {'/', 56, 191},
        {';', 51, 186},
        {'=', 46, 187},
        {'[', 47, 219},
        {'\\', 49, 220},
        {']', 48, 221},
        {'`', 53, 192},
        {SDLK_RETURN, 40, 13},
        {SDLK_KP_ENTER, 88, 13},
        {SDLK_ESCAPE, 41, 27},
        {SDLK_BACKSPACE, 42, 8},
        {SDLK_TAB, 43, 9},
        {SDLK_SPACE, 44, 32},
        {SDLK_F1, 58, 112},
        {SDLK_F12, 69, 123},
        {SDLK_PAUSE, 72, 19},
        {SDLK_INSERT, 73, 45},
        {SDLK_HOME, 74, 36},
        {SDLK_PAGEUP, 75, 33},
        {SDLK_DELETE, 76, 46},
        {SDLK_END, 77, 35},
        {SDLK_PAGEDOWN, 78, 34},
        {SDLK_RIGHT, 79, 39},
        {SDLK_LEFT, 80, 37},
        {SDLK_DOWN, 81, 40},
        {SDLK_UP, 82, 38},
        {SDLK_KP_DIVIDE, 84, 111},
        {SDLK_KP_MULTIPLY, 85, 106},
        {SDLK_KP_MINUS, 86, 109},
        {SDLK_KP_PLUS, 87, 107},
        {SDLK_KP_1, 89, 97},
        {SDLK_KP_9, 97, 105},
        {SDLK_KP_0, 98, 96},
        {SDLK_KP_PERIOD, 99, 110},
        {SDLK_F13, 104, 124},
        {SDLK_F24, 115, 135},
        {SDLK_LCTRL, 224, 17},
        {SDLK_RCTRL, 228, 17},
        {SDLK_LSHIFT, 225, 160},
        {SDLK_RSHIFT, 229, 161},
        {SDLK_LALT, 226, 18},
        {SDLK_RALT, 230, 165},
        {SDLK_LGUI, 227, 91},
        {SDLK_RGUI, 231, 91},
        {SDLK_CAPSLOCK, 57, 0},
        {SDLK_NUMLOCKCLEAR, 83, 0},
        {SDLK_PRINTSCREEN, 70, 0},
        // An AZERTY "a" sits where "q" is: the character decides, not the position.
        {'a', SDL_SCANCODE_Q, 65},
    };
    // The keycode is streamed so a failure names its row; a letter row prints its character code,
    // for example 97 for 'a'.
    for (const Case &c : cases)
        EXPECT_EQ(sdl_vk(c.keycode, c.scancode), c.vk) << c.keycode;
}

// key_name must give a fixed label for each virtual key in the table and "-" for 0. Anything
// unnamed gets "Key " plus the decimal number, including negatives, 108 between the keypad codes,
// and values near the int limit.
TEST(Input, KeyNames) {
    struct Case {
        int vk;
        const char *name;
    };
    const Case cases[] = {
        {0, "-"},        {8, "Backspace"},    {9, "Tab"},
        {13, "Enter"},   {17, "Ctrl"},        {18, "Alt"},
        {19, "Pause"},   {27, "Esc"},         {32, "Space"},
        {33, "Page Up"}, {34, "Page Down"},   {35, "End"},
        {36, "Home"},    {37, "Left"},        {38, "Up"},
        {39, "Right"},   {40, "Down"},        {45, "Insert"},
        {46, "Delete"},  {91, "Super"},       {106, "Num *"},
        {107, "Num +"},  {109, "Num -"},      {110, "Num ."},
        {111, "Num /"},  {160, "Left Shift"}, {161, "Right Shift"},
        {48, "0"},       {57, "9"},           {65, "A"},
        {90, "Z"},       {96, "Num 0"},       {105, "Num 9"},
        {112, "F1"},     {118, "F7"},         {135, "F24"},
        {186, ";"},      {187, "="},          {188, ","},
        {189, "-"},      {190, "."},          {191, "/"},
        {192, "`"},      {219, "["},          {220, "\\"},
        {221, "]"},      {222, "'"},          {200, "Key 200"},
        {-5, "Key -5"},  {108, "Key 108"},    {2000000000, "Key 2000000000"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(key_name(c.vk), c.name) << c.vk;
}

// The modifier keys by the names this platform's keyboards bear; the right Alt, AltGr on
// most of them, is a key of its own.
TEST(Input, ModifierKeysByTheirKeycapNames) {
    // Each key goes through sdl_vk first, so the right Alt must come out as 165 and be named
    // "AltGr". Both Ctrl keys and both Super keys share one name because they share one virtual
    // key.
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode sc;
        const char *name;
    };
    const Case cases[] = {
        {SDLK_LALT, SDL_SCANCODE_LALT, "Alt"},
        {SDLK_RALT, SDL_SCANCODE_RALT, "AltGr"},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, "Super"},
        {SDLK_RGUI, SDL_SCANCODE_RGUI, "Super"},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, "Ctrl"},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, "Ctrl"},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, "Left Shift"},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, "Right Shift"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(key_name(sdl_vk(c.sym, c.sc)), c.name) << SDL_GetScancodeName(c.sc);
}

TEST(Input, PadWordFromOneController) {
    // Fifteen buttons, one per SDL controller button, and six axes indexed by
    // SDL_GameControllerAxis, all at rest, must give an empty word.
    u8 buttons[15] = {};
    i16 axes[6] = {};
    EXPECT_EQ(input_pad_word(buttons, axes), 0u);
    // SDL button n lands on its PadWord bit.
    const int bit_of[15] = {0, 1, 2, 3, 8, 12, 9, 10, 11, 4, 5, 13, 14, 15, 16};
    // One button at a time, so each result must be exactly the single bit that bit_of names: Back
    // goes to bit 8, Start to bit 9 and Guide to bit 12. Bits 6, 7 and 17 to 20 are left for the
    // triggers and the left stick.
    for (int b = 0; b < 15; b++) {
        std::memset(buttons, 0, sizeof buttons);
        buttons[b] = 1;
        EXPECT_EQ(input_pad_word(buttons, axes), 1u << bit_of[b]) << b;
    }
    // Buttons are cleared so that only the axis under test sets bits below.
    std::memset(buttons, 0, sizeof buttons);
    struct AxisCase {
        int axis;
        i16 value;
        u32 word;
    };
    // The rows pin the thresholds. A trigger counts only above 12850. The left stick's Y counts
    // only past 16000 either way: negative Y sets bit 17 and positive Y sets bit 18. Negative X
    // sets bit 19 and positive X sets bit 20. The right stick sets no bit even at full travel.
    const AxisCase cases[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12850, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12851, 1u << 6},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 1u << 7},
        {SDL_CONTROLLER_AXIS_LEFTY, -16000, 0},
        {SDL_CONTROLLER_AXIS_LEFTY, -16001, 1u << 17},
        {SDL_CONTROLLER_AXIS_LEFTY, 16001, 1u << 18},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, 1u << 19},
        {SDL_CONTROLLER_AXIS_LEFTX, 16001, 1u << 20},
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, 0},
    };
    for (const AxisCase &c : cases) {
        // The axes are zeroed for each row, so each row tests one axis alone.
        std::memset(axes, 0, sizeof axes);
        axes[c.axis] = c.value;
        EXPECT_EQ(input_pad_word(buttons, axes), c.word) << c.axis << " " << c.value;
    }
}

// Select (bit 8) or Start (bit 9) alone passes through unchanged; both together keep their two
// bits and add Home, bit 12.
TEST(Input, HomeRuleNeedsSelectAndStart) {
    EXPECT_EQ(input_home_rule(1u << 8), 1u << 8);
    EXPECT_EQ(input_home_rule(1u << 9), 1u << 9);
    EXPECT_EQ(input_home_rule(3u << 8), 3u << 8 | 1u << 12);
}

// held has one flag per binding index 0 to 11, and pad is a PadWord. The rows show that opposite
// bindings cancel, and that the stick and the bindings are merged before cancelling: keyboard Left
// with the stick pushed right gives no direction. The same direction from both sources still sets
// a single bit.
TEST(Input, ConsoleMaskFromBindingsAndStick) {
    struct Case {
        std::initializer_list<int> held;
        u32 pad;
        u16 mask;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{0}, 0, 0x0800},
        {{4, 5, 6, 7}, 0, 0x8000 | 0x0080 | 0x4000 | 0x0040},
        {{8, 9, 10, 11}, 0, 0x0020 | 0x0010 | 0x2000 | 0x1000},
        {{0, 1}, 0, 0},         // Up and Down cancel
        {{2, 3, 4}, 0, 0x8000}, // Left and Right cancel
        {{2}, 1u << 20, 0},     // keyboard Left against the stick pushed right
        {{}, 1u << 17, 0x0800}, // the stick steers without a binding
        {{}, 1u << 18 | 1u << 19, 0x0400 | 0x0200},
        {{0}, 1u << 17, 0x0800},
    };
    for (const Case &c : cases) {
        // Built fresh for each row from the listed indices; every other binding reads as released.
        bool held[12] = {};
        for (int i : c.held)
            held[i] = true;
        EXPECT_EQ(input_mask_from(held, c.pad), c.mask);
    }
}

// Builds a zeroed SDL_Event of the given key type and passes it straight to input_event, bypassing
// SDL's queue, so the state changes at once. A repeat of 1 marks an auto-repeat, and mod carries
// the modifier flags on the event.
void key_event(Uint32 type, SDL_Keycode sym, SDL_Scancode sc, int repeat = 0, u16 mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    input_event(e);
}

// Presses of binding i's key or button, taken as the game loop takes them.
int bind_presses(int i) {
    // Drains the whole queue, so any presses of other bindings taken here are lost to later takes.
    int n = 0;
    InputPress p;
    while (input_take_press(&p))
        n += input_press_is(p, i);
    return n;
}

TEST(Input, KeyEventsAndBindings) {
    // The expected masks below rest on these defaults: the Left arrow gives 0x0200, and z gives
    // 0x8000, the bit that clearing cfg.key[BIND_B] removes later.
    cfg_defaults(cfg);
    auto key = [](Uint32 type, SDL_Keycode sym, SDL_Scancode sc, int repeat) {
        key_event(type, sym, sc, repeat);
    };
    // Clears edge state left by earlier tests so that the first press is new; virtual keys 0, 300
    // and -1 must all read as up.
    input_flush_edges();
    EXPECT_FALSE(input_key(0));
    EXPECT_FALSE(input_key(300));
    EXPECT_FALSE(input_key(-1));

    key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, 0);
    EXPECT_TRUE(input_key(37));
    EXPECT_EQ(input_last_key_pressed(), 37);
    EXPECT_EQ(input_last_key_pressed(), 0);            // read and clear
    key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, 1); // auto-repeat
    EXPECT_EQ(input_last_key_pressed(), 0);
    EXPECT_TRUE(input_bind_down(BIND_LEFT));
    EXPECT_EQ(input_kovix_mask(), 0x0200);
    // Marks the current taps as seen by a frame, so a later release of a key held now clears its
    // bit at once.
    input_taps_sampled();

    key(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0);
    key(SDL_KEYDOWN, 'z', SDL_SCANCODE_Z, 0);
    // Left and Right are both held and cancel each other, which leaves only z's 0x8000.
    EXPECT_EQ(input_kovix_mask(), 0x8000);
    input_taps_sampled();
    key(SDL_KEYUP, SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0);
    // Right was still held when the frame sampled it, so its release drops it at once, and Left
    // and B remain: 0x0200 | 0x8000.
    EXPECT_EQ(input_kovix_mask(), 0x8200);

    // A rebound key and an unbound function.
    cfg.key[BIND_B] = 0;
    // The mask reads cfg on each call, so clearing the binding drops 0x8000 while z is still held.
    // Save State's key is not held, and index 16 also reads as up.
    EXPECT_EQ(input_kovix_mask(), 0x0200);
    EXPECT_FALSE(input_bind_down(BIND_SAVE_STATE));
    EXPECT_FALSE(input_bind_down(16));

    // Losing window focus drops every held key, and the mask with them, without any key-up event.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input_event(focus);
    EXPECT_FALSE(input_key(37));
    EXPECT_FALSE(input_key(90));
    EXPECT_EQ(input_kovix_mask(), 0);

    // Pressed again after the focus came back, the key is a new press.
    key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, 0);
    EXPECT_EQ(input_last_key_pressed(), 37);
    key(SDL_KEYUP, SDLK_LEFT, SDL_SCANCODE_LEFT, 0);
    key(SDL_KEYDOWN, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0); // no virtual key: ignored
    // Neither the Left release nor the ignored Caps Lock leaves a new key.
    EXPECT_EQ(input_last_key_pressed(), 0);
    // Empties the queue and restores cfg so that later tests start from the defaults.
    input_flush_presses();
    cfg_defaults(cfg);
}

// Presses come from the event queue: a tap that came and went before anyone looked
// counts, auto-repeats do not, and each take clears what it returned.
TEST(Input, PressesCountedFromTheQueue) {
    cfg_defaults(cfg);
    input_flush_presses();
    // Each pass sends down, repeat and up, which makes five real presses and five repeats; F12 is
    // virtual key 123.
    for (int i = 0; i < 5; i++) {
        key_event(SDL_KEYDOWN, SDLK_F12, SDL_SCANCODE_F12);
        key_event(SDL_KEYDOWN, SDLK_F12, SDL_SCANCODE_F12, 1);
        key_event(SDL_KEYUP, SDLK_F12, SDL_SCANCODE_F12);
    }
    // Every key has been released, so F12 reads as up, yet the count still holds all five presses;
    // taking the count returns it and zeroes it.
    EXPECT_FALSE(input_key(123));
    EXPECT_EQ(input_take_key_presses(123), 5) << "5 taps, none lost";
    EXPECT_EQ(input_take_key_presses(123), 0);
    key_event(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    key_event(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    // Esc is the default key for Menu, and bind_presses matches each queued press against the
    // binding through input_press_is.
    EXPECT_EQ(bind_presses(BIND_MENU), 1) << "the Menu binding's key";
    // 'M' is virtual key 77, which the m keycode maps to, just as 'a' maps to 65.
    cfg.key[BIND_MENU] = 'M';
    key_event(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    // With the binding moved to M, a queued Esc press no longer matches Menu.
    EXPECT_EQ(bind_presses(BIND_MENU), 0) << "Esc no longer opens the menu";
    key_event(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    key_event(SDL_KEYDOWN, 'm', SDL_SCANCODE_M);
    key_event(SDL_KEYUP, 'm', SDL_SCANCODE_M);
    // Flushing empties the queue, so the queued m press is dropped before anything takes it.
    input_flush_presses();
    EXPECT_EQ(bind_presses(BIND_MENU), 0) << "flushed";
    cfg_defaults(cfg);
}

// The presses also come in the order the queue had them: three taps of F3 and one of F2
// between two looks step the slot three times before saving.
TEST(Input, PressesInTheirOrder) {
    cfg_defaults(cfg);
    input_flush_presses();
    // Four taps in the order F3, F3, F2, F3. F2 is the default Save State key (virtual key 113),
    // and F3 is virtual key 114 because F1 is 112.
    for (auto [sym, sc] : {std::pair{SDLK_F3, SDL_SCANCODE_F3},
                           {SDLK_F3, SDL_SCANCODE_F3},
                           {SDLK_F2, SDL_SCANCODE_F2},
                           {SDLK_F3, SDL_SCANCODE_F3}}) {
        key_event(SDL_KEYDOWN, sym, sc);
        key_event(SDL_KEYUP, sym, sc);
    }
    std::string order;
    InputPress p;
    // Each queued press becomes S for Save State, 3 for F3 or ? for anything else, so the string
    // records the queue order.
    while (input_take_press(&p))
        order += input_press_is(p, BIND_SAVE_STATE) ? "S" : p.vk == 114 ? "3" : "?";
    EXPECT_EQ(order, "33S3");
    // Taking from the queue leaves the per-key counts untouched; they are drained separately.
    EXPECT_EQ(input_take_key_presses(114), 3) << "the counts stay for who counts";
    input_flush_presses();
}

// A game button pressed and released between two frames is held for the next frame the
// game samples, and for that frame only.
TEST(Input, TapBetweenFramesIsHeldForTheNextFrame) {
    cfg_defaults(cfg);
    input_flush_presses();
    // x is the default key for A; it goes down and up with no frame in between.
    key_event(SDL_KEYDOWN, 'x', SDL_SCANCODE_X); // A
    key_event(SDL_KEYUP, 'x', SDL_SCANCODE_X);
    // The key is not held, yet the mask shows A (0x0080) on every read until input_taps_sampled
    // reports that a frame has taken it.
    EXPECT_FALSE(input_bind_down(BIND_A));
    EXPECT_EQ(input_kovix_mask(), 0x0080);
    EXPECT_EQ(input_kovix_mask(), 0x0080) << "no frame has taken it yet";
    input_taps_sampled();
    EXPECT_EQ(input_kovix_mask(), 0);
    // Held across frames, it reads as held as before.
    key_event(SDL_KEYDOWN, 'x', SDL_SCANCODE_X);
    // The key was sampled while held, so its release clears the bit straight away without waiting
    // for another frame.
    input_taps_sampled();
    EXPECT_EQ(input_kovix_mask(), 0x0080);
    key_event(SDL_KEYUP, 'x', SDL_SCANCODE_X);
    EXPECT_EQ(input_kovix_mask(), 0);
}

// Keys down when input_hold_off is called (Enter on "Start game") read as up, give no
// press and no tap until they have been released; pressed again, they count.
TEST(Input, KeysHeldAtTheHandOverWaitForARelease) {
    cfg_defaults(cfg);
    input_flush_presses();
    key_event(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN); // Start
    key_event(SDL_KEYDOWN, SDLK_F2, SDL_SCANCODE_F2);         // Save state
    // input_hold_off marks both held keys; they read as up and queue nothing until each one has
    // had a key-up.
    input_hold_off();
    EXPECT_FALSE(input_key(13));
    EXPECT_FALSE(input_bind_down(BIND_START));
    EXPECT_EQ(input_kovix_mask(), 0) << "no Start press reaches the game";
    EXPECT_EQ(bind_presses(BIND_SAVE_STATE), 0);
    // An auto-repeat does not lift the hold, and neither does the release on its own give a press.
    key_event(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, 1); // auto-repeat
    EXPECT_EQ(input_kovix_mask(), 0);
    key_event(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(input_kovix_mask(), 0);
    // After the release a fresh Enter counts as Start (0x1000) again, while F2, never released,
    // stays masked.
    key_event(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(input_bind_down(BIND_START));
    EXPECT_EQ(input_kovix_mask(), 0x1000);
    EXPECT_FALSE(input_key(113)) << "F2 is still held from before";
    // Releasing both keys clears the hold, so later tests see no held keys.
    key_event(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
    key_event(SDL_KEYUP, SDLK_F2, SDL_SCANCODE_F2);
    input_flush_presses();
}

// The key that completes a combination of the window's own (Alt with either Enter, Super+F) is no
// press of the game's, neither while held nor at its release, whichever key goes up
// first; the next plain press of it counts again.
TEST(Input, KeysTheWindowsCombinationsTakeStayOutOfTheGame) {
    // One key event per Ev. mod carries the SDL modifier flags on that event, and the Right
    // Alt+Enter case marks its chord with these flags alone, sending no Alt event at all.
    struct Ev {
        Uint32 type;
        SDL_Keycode sym;
        SDL_Scancode sc;
        int repeat;
        u16 mod;
    };
    constexpr Uint32 D = SDL_KEYDOWN, U = SDL_KEYUP;
    const Ev alt{D, SDLK_LALT, SDL_SCANCODE_LALT, 0, 0},
        alt_up{U, SDLK_LALT, SDL_SCANCODE_LALT, 0, 0};
    struct Case {
        const char *what;
        int vk;
        u16 mask; // the console bit a plain press of the key gives
        std::vector<Ev> events;
    } cases[] = {
        {"Alt+Enter, Enter released first",
         13,
         0x1000,
         {alt,
          {D, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, KMOD_LALT},
          {D, SDLK_RETURN, SDL_SCANCODE_RETURN, 1, KMOD_LALT},
          {U, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, KMOD_LALT},
          alt_up}},
        {"Alt+Enter, Alt released first",
         13,
         0x1000,
         {alt,
          {D, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, KMOD_LALT},
          alt_up,
          {D, SDLK_RETURN, SDL_SCANCODE_RETURN, 1, 0},
          {U, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 0}}},
        {"Alt+keypad Enter",
         13,
         0x1000,
         {alt,
          {D, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, KMOD_LALT},
          alt_up,
          {U, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, 0}}},
        {"Right Alt+Enter",
         13,
         0x1000,
         {{D, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, KMOD_RALT},
          {U, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 0}}},
        {"Super+F, F bound to A",
         'F',
         0x0080,
         {{D, SDLK_LGUI, SDL_SCANCODE_LGUI, 0, 0},
          {D, 'f', SDL_SCANCODE_F, 0, KMOD_LGUI},
          {U, SDLK_LGUI, SDL_SCANCODE_LGUI, 0, 0},
          {U, 'f', SDL_SCANCODE_F, 0, 0}}},
    };
    // Binding A to 'F' gives Super+F an effect in the game, so the F case tests something real.
    // Presses and edges are flushed so that each case starts with nothing held.
    for (const Case &c : cases) {
        cfg_defaults(cfg);
        cfg.key[BIND_A] = 'F';
        input_flush_presses();
        input_flush_edges();
        // After every event, whether down, repeat or a key-up after the modifier has gone, the
        // chord's key must not show: not held, not in the mask, and not as the capture's last key.
        for (const Ev &e : c.events) {
            key_event(e.type, e.sym, e.sc, e.repeat, e.mod);
            EXPECT_FALSE(input_key(c.vk)) << c.what;
            EXPECT_EQ(input_kovix_mask(), 0) << c.what << ": the game saw the key";
            EXPECT_NE(input_last_key_pressed(), c.vk) << c.what << ": a new key for a capture";
        }
        // Neither the per-key count nor the queue may keep a press of the key.
        EXPECT_EQ(input_take_key_presses(c.vk), 0) << c.what;
        InputPress p;
        while (input_take_press(&p))
            EXPECT_NE(p.vk, c.vk) << c.what << ": a press in the queue";
        // Afterwards a plain press with no modifier flags must reach the game again; for vk 13 the
        // main Enter key is used, even in the keypad case.
        SDL_Scancode sc = c.vk == 13 ? SDL_SCANCODE_RETURN : SDL_SCANCODE_F;
        SDL_Keycode sym = c.vk == 13 ? SDL_Keycode{SDLK_RETURN} : SDL_Keycode{'f'};
        key_event(SDL_KEYDOWN, sym, sc);
        EXPECT_EQ(input_kovix_mask(), c.mask) << c.what << ": a plain press afterwards counts";
        key_event(SDL_KEYUP, sym, sc);
    }
    input_flush_presses();
    cfg_defaults(cfg);
}

// What a key capture takes from a run of key events, looked at after each event as the
// capture looks once a frame: a chord gives its key and never its modifier, a window's
// chord gives nothing, and a modifier counts alone, at its release.
TEST(Input, CaptureTakesNoModifierOfAChord) {
    // REPEAT, FOCUS_LOST and FLUSH are markers used only by this test, not SDL event types. The
    // loop turns them into an auto-repeat, a focus-loss window event and a call to
    // input_flush_edges.
    constexpr Uint32 D = SDL_KEYDOWN, U = SDL_KEYUP, REPEAT = 1, FOCUS_LOST = 2, FLUSH = 3;
    struct Ev {
        Uint32 type;
        SDL_Keycode sym;
        SDL_Scancode sc;
        u16 mod;
    };
    const Ev alt{D, SDLK_LALT, SDL_SCANCODE_LALT, 0}, alt_up{U, SDLK_LALT, SDL_SCANCODE_LALT, 0},
        ralt{D, SDLK_RALT, SDL_SCANCODE_RALT, 0}, ralt_up{U, SDLK_RALT, SDL_SCANCODE_RALT, 0},
        ctrl{D, SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0}, ctrl_up{U, SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0},
        shift{D, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0},
        shift_up{U, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0}, super{D, SDLK_LGUI, SDL_SCANCODE_LGUI, 0},
        super_up{U, SDLK_LGUI, SDL_SCANCODE_LGUI, 0};
    auto with = [](Uint32 type, SDL_Keycode sym, SDL_Scancode sc, u16 mod) {
        return Ev{type, sym, sc, mod};
    };
    // taken lists, in order, each nonzero value input_last_key_pressed returned after an event.
    // Ctrl+K yields only 'K' (75), and Ctrl with Shift yields nothing. A lone Alt yields 18, AltGr
    // 165 and Shift 160, each only after its release. Losing focus or flushing edges before the
    // release cancels the modifier.
    struct Case {
        const char *what;
        std::vector<Ev> events;
        std::vector<int> taken;
    } cases[] = {
        {"Alt+Enter",
         {alt, with(D, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT),
          with(U, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), alt_up},
         {}},
        {"Alt+Enter, Alt up first",
         {alt, with(D, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), alt_up,
          with(U, SDLK_RETURN, SDL_SCANCODE_RETURN, 0)},
         {}},
        {"Alt with the keypad's Enter",
         {alt, with(D, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT), alt_up,
          with(U, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0)},
         {}},
        {"AltGr+Enter",
         {ralt, with(D, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT),
          with(U, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT), ralt_up},
         {}},
        {"Super+F",
         {super, with(D, 'f', SDL_SCANCODE_F, KMOD_LGUI), super_up,
          with(U, 'f', SDL_SCANCODE_F, 0)},
         {}},
        {"Ctrl+K gives K",
         {ctrl, with(D, 'k', SDL_SCANCODE_K, KMOD_LCTRL), ctrl_up, with(U, 'k', SDL_SCANCODE_K, 0)},
         {'K'}},
        {"Ctrl and Shift together", {ctrl, shift, shift_up, ctrl_up}, {}},
        {"Alt alone", {alt, alt_up}, {18}},
        {"AltGr alone", {ralt, ralt_up}, {165}},
        {"Shift alone, auto-repeated",
         {shift, with(REPEAT, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0), shift_up},
         {160}},
        {"Alt taken to another window (Alt+Tab)", {alt, {FOCUS_LOST, 0, {}, 0}, alt_up}, {}},
        {"Alt held when the capture began", {alt, {FLUSH, 0, {}, 0}, alt_up}, {}},
    };
    for (const Case &c : cases) {
        // Flushing edges first means keys left down by the previous case cannot count.
        input_flush_edges();
        std::vector<int> taken;
        for (const Ev &e : c.events) {
            if (e.type == FOCUS_LOST) {
                SDL_Event f{};
                f.type = SDL_WINDOWEVENT;
                f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                input_event(f);
            } else if (e.type == FLUSH) {
                input_flush_edges();
            } else if (e.type == REPEAT) {
                key_event(SDL_KEYDOWN, e.sym, e.sc, 1, e.mod);
            } else {
                key_event(e.type, e.sym, e.sc, 0, e.mod);
            }
            // Read once per event, as the capture reads once per frame; a nonzero value is a newly
            // captured key.
            if (int k = input_last_key_pressed()) taken.push_back(k);
        }
        EXPECT_EQ(taken, c.taken) << c.what;
    }
    input_flush_presses();
}

// Controllers for real, through SDL's virtual joysticks.
class InputPads : public ::testing::Test {
  protected:
    // Describes a virtual game controller with every SDL controller axis and button, and SDL_zero
    // clears the fields that are not set. Returns the new device index, or a negative value on
    // failure.
    static int attach(const char *name) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        return SDL_JoystickAttachVirtualEx(&d);
    }
    // Feeds each queued SDL event to input_event; controller added and removed events reach the
    // input code only this way.
    static void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            input_event(e);
    }
    // The dummy video driver and HIDAPI turned off, with only the events subsystem started, keep
    // the test to virtual devices. If a real controller is present the count would not start at 0,
    // so the test is skipped.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        input_init();
        pump();
        if (input_pad_count() != 0) GTEST_SKIP() << "real controllers are attached";
    }
    // Quitting SDL after each test drops the virtual joysticks, so none carry into the next test.
    void TearDown() override { SDL_Quit(); }
};

TEST_F(InputPads, TwoControllersCombineAndCloseUp) {
    cfg_defaults(cfg);
    input_flush_presses();
    int d0 = attach("First pad"), d1 = attach("Second pad");
    ASSERT_GE(d0, 0) << SDL_GetError();
    ASSERT_GE(d1, 0) << SDL_GetError();
    // Cleared so the check below sees a message from this test; the second attach's message is the
    // one left.
    osd_text[0] = 0;
    pump();
    ASSERT_EQ(input_pad_count(), 2);
    EXPECT_STREQ(osd_text, "Controller connected: Second pad");
    EXPECT_STREQ(input_pad_name(0), "First pad");
    EXPECT_STREQ(input_pad_name(1), "Second pad");
    // An index past the connected pads gives an empty name.
    EXPECT_STREQ(input_pad_name(2), "");

    // Opened only to set virtual state: Back on the first pad, and Start with the left stick fully
    // right on the second.
    SDL_Joystick *j0 = SDL_JoystickOpen(d0), *j1 = SDL_JoystickOpen(d1);
    SDL_JoystickSetVirtualButton(j0, SDL_CONTROLLER_BUTTON_BACK, 1);
    SDL_JoystickSetVirtualButton(j1, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(j1, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // Both updates push the virtual values into SDL's state before input_poll reads it, and
    // flushing edges makes every pressed bit new.
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
    input_flush_edges();
    input_poll();
    // Select on one pad and Start on the other make Home, which the Menu binding uses.
    EXPECT_EQ(input_pad_buttons(), 1u << 8 | 1u << 9 | 1u << 12 | 1u << 20);
    // Menu is down through Home, and Start through bit 9.
    EXPECT_TRUE(input_bind_down(BIND_MENU));
    EXPECT_TRUE(input_bind_down(BIND_START));
    // Of the new bits 8, 9, 12 and 20 this reports 8, then -1 once it has been read; a poll with
    // nothing newly pressed leaves it at -1.
    EXPECT_EQ(input_last_pad_pressed(), 8);
    EXPECT_EQ(input_last_pad_pressed(), -1);
    // Start gives 0x1000, as the Enter key does.
    EXPECT_EQ(input_kovix_mask(), 0x2000 | 0x1000 | 0x0100);
    input_poll(); // nothing new
    EXPECT_EQ(input_last_pad_pressed(), -1);

    // Removing the first pad shifts the second down to index 0, and the disconnect message names
    // the pad that was removed.
    SDL_JoystickClose(j0);
    SDL_JoystickDetachVirtual(d0);
    pump();
    ASSERT_EQ(input_pad_count(), 1);
    EXPECT_STREQ(input_pad_name(0), "Second pad");
    EXPECT_STREQ(osd_text, "Controller disconnected: First pad");
    // Only the second pad's Start and stick bits remain; without Select, the Home bit is gone too.
    SDL_JoystickUpdate();
    input_poll();
    EXPECT_EQ(input_pad_buttons(), 1u << 9 | 1u << 20);

    SDL_JoystickClose(j1);
    // With no real controllers, the remaining virtual pad is the last joystick index, which is 0
    // here.
    int last = SDL_NumJoysticks() - 1;
    SDL_JoystickDetachVirtual(last);
    pump();
    EXPECT_EQ(input_pad_count(), 0);
    // With no pads left, the combined word is empty.
    input_poll();
    EXPECT_EQ(input_pad_buttons(), 0u);
}

} // namespace
