// Guards the translated tables against a ROM other than the one they were made from.
#pragma once

// Compares the SHA-1 of the loaded ROM (`rom`, `rom_size`) with the digests the tables
// were generated from. On a difference it turns both tables off (`rc_enabled`,
// `vrc_enabled` := 0), says so in one line on standard error and returns 0; otherwise it
// returns 1. Empty tables carry no digest and always pass. The process entry calls it
// after loading the ROM and before rc_init and vrc_init.
int game_tables_check();
