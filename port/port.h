// What the port adds on top of the console: Smooth and the pace boost, hooked in through
// the console's face (core/machine/face.h), and the one way a video frame is run.
#pragma once

// Hooks the port's features into the console. Called once, before kovix_init.
void port_attach();

enum class PortFrame {
    SHOW, // Smooth's bookkeeping around the console's frame, then the in-between picture
    HOLD, // the same without the picture: the caller calls smooth_present itself
    FAST, // fast-forward: no in-between frame is made, so every line is drawn
};
void port_run_frame(PortFrame how = PortFrame::SHOW);
