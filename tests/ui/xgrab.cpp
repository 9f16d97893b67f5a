#include "tests/ui/xgrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool x_grab(unsigned long window, std::vector<u32> &pixels, int &width, int &height) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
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
    XCloseDisplay(d);
    return ok;
}
