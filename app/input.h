// Keyboard and game-controller input, spoken in virtual-key codes and PadWord bits.
#pragma once
#include "core/types.h"

union SDL_Event;
struct SDL_Keysym;

// PadWord: the 21-bit host button set of all open controllers together.
enum {
    PAD_SOUTH,
    PAD_EAST,
    PAD_WEST,
    PAD_NORTH,
    PAD_L1,
    PAD_R1,
    PAD_L2,
    PAD_R2,
    PAD_SELECT,
    PAD_START,
    PAD_L3,
    PAD_R3,
    PAD_HOME,
    PAD_DPAD_UP,
    PAD_DPAD_DOWN,
    PAD_DPAD_LEFT,
    PAD_DPAD_RIGHT,
    PAD_STICK_UP,
    PAD_STICK_DOWN,
    PAD_STICK_LEFT,
    PAD_STICK_RIGHT,
    PAD_BITS
};
extern const char *const pad_button_names[PAD_BITS];
// The PadWord bit of a button.
constexpr u32 pad_bit(int button) { return 1u << button; }

// Virtual-key codes of the keys the menu and the key capture read by name.
enum {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_U = 'U',
    VK_CTRL = 17,
    VK_ALT = 18,
    VK_SUPER = 91,
    VK_LEFT_SHIFT = 160,
    VK_RIGHT_SHIFT = 161,
    VK_ALTGR = 165,
};

void input_init();
void input_event(const SDL_Event &e);
void input_poll();
bool input_key(int vk);
u32 input_pad_buttons();
int input_pad_count();
const char *input_pad_name(int i);
// The last key pressed since the last look, for a key capture. A modifier (Ctrl, Shift,
// Alt, AltGr, Super) counts only when it goes up with no other key pressed while it was
// down: a chord gives no modifier.
int input_last_key_pressed();
int input_last_pad_pressed();
void input_flush_edges();
bool input_bind_down(int i);
u16 input_kovix_mask();

// Presses counted from the event queue, so that a tap that comes and goes between two
// looks still counts. Each take returns the presses since the last take and clears them.
int input_take_key_presses(int vk);
int input_take_pad_presses(u32 bits); // of any PadWord bit in bits
// The presses in the order the queue had them: a key (vk) or a pad button (pad_bit,
// with vk 0). Taking one does not change the counts above.
struct InputPress {
    int vk;
    int pad_bit;
};
bool input_take_press(InputPress *p);
bool input_press_is(const InputPress &p, int i); // p is binding i's key or button
// Drops every counted press and every tap held for the game.
void input_flush_presses();
// A game button tapped since the last frame the game sampled reads as held in
// input_kovix_mask until input_taps_sampled() says a frame has taken it.
void input_taps_sampled();
// Every key and pad button down now reads as up until it has been released: a key that
// acted elsewhere (Enter on "Start game") is not also a press in the game.
void input_hold_off();

// The window's own key combinations (Alt+Enter with either Enter key, Super+F: full screen). The
// key that completes one is the shell's: it counts as no press and reads as up until released.
bool input_shell_chord(const SDL_Keysym &k);

int sdl_vk(const SDL_Keysym &k);
int sdl_vk(int keycode, int scancode); // SDL key code and SDL2 scancode number
const char *key_name(int vk);

// The pieces of the above that do not need SDL, for the loop and for tests.
u32 input_home_rule(u32 w); // bit 12 added when Select and Start are held
u32 input_pad_word(const u8 buttons[15], const i16 axes[6]); // one controller's PadWord
u16 input_mask_from(const bool held[12], u32 pad_word);      // console pad word
