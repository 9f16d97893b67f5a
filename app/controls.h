// The controls page of the settings menu: rebinding keys and pad buttons.
#pragma once
#include <string>

extern int csel;    // selected row: 0..15 bindings, 16 "Reset to defaults", 17 "Back"
extern int ccol;    // 0 key column, 1 pad column
extern int capture; // 0 browsing, 1 waiting for a key, 2 waiting for a pad button
extern int chover;  // row under the pointer, -1 none

// The "Controls" row opens the page on its first row and key column.
void ctl_open();
// What the last rebinding took from another row ("K moved from Save state, ..."), or empty.
const std::string &ctl_note();
// One frame of the page inside the menu frame (canvas W x H); the result is always 0.
int ctl_input(int W, int H);
// The selectable row at canvas point (x, y), -1 none, and the column there (-1 the name).
int ctl_hit(int W, int H, int x, int y, int *col);
// A canvas point inside row's cell of column col (-1 the name).
void ctl_point(int W, int H, int row, int col, int *x, int *y);
void ctl_draw(int W, int H);
// The smallest canvas the page fits in, from the fonts' sizes.
int ctl_min_height();
int ctl_min_width();
