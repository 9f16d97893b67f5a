#include "tests/ui/xgrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
bool x_failed;
// A window partly off the screen cannot be read back: a failed grab, not the end of the
// test program.
int x_error(Display *, XErrorEvent *) {
    x_failed = true;
    return 0;
}
} // namespace

bool x_grab(unsigned long window, std::vector<u32> &pixels, int &width, int &height) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    x_failed = false;
    XSetErrorHandler(x_error);
    bool ok = false;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, (Window)window, &a)) {
        if (XImage *img =
                XGetImage(d, (Window)window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
            width = a.width;
            height = a.height;
            pixels.resize((size_t)width * height);
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                    pixels[(size_t)y * width + x] = 0xFF000000u | (u32)XGetPixel(img, x, y);
            XDestroyImage(img);
            ok = true;
        }
    }
    XSync(d, False);
    XCloseDisplay(d);
    return ok && !x_failed;
}
