/*
 * Opens a fresh X connection for each call, closing it before returning, to read a window's
 * pixels, its placement with frame and work area, or whether a window manager announces itself.
 * x_grab and x_place install x_error as Xlib's process-wide error handler and clear x_failed. They
 * call XSync before closing, so a protocol error from their requests reaches the handler and makes
 * the result false rather than ending the program.
 */
#include "tests/ui/xgrab.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {
// Cleared by x_grab and x_place before their requests and read after their XSync; x_wm_running
// neither clears nor reads it.
bool x_failed;
// A window partly off the screen cannot be read back: a failed grab, not the end of the
// test program.
int x_error(Display *, XErrorEvent *) {
    x_failed = true;
    return 0;
}
} // namespace

// On success pixels holds width*height values, with row y starting at index y*width and alpha
// forced to 0xFF. width and height are written only once XGetImage returns an image.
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

namespace {
// The first n CARDINALs of a window property; false when it has fewer.
bool x_cardinals(Display *d, Window w, const char *name, long *out, unsigned long n) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, (long)n, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success)
        return false;
    // Xlib hands back 32-bit format data as an array of long, which is why the loop below indexes
    // it as long.
    bool ok = data && format == 32 && count >= n;
    for (unsigned long i = 0; ok && i < n; i++)
        out[i] = ((long *)data)[i];
    if (data) XFree(data);
    return ok;
}
} // namespace

bool x_place(unsigned long window, XPlace &p) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    x_failed = false;
    XSetErrorHandler(x_error);
    Window root = DefaultRootWindow(d), child;
    XWindowAttributes a;
    long frame[4], area[4];
    // The three queries short-circuit in order, so until the window manager sets
    // _NET_FRAME_EXTENTS the whole call is false even though the geometry was read.
    bool ok = XGetWindowAttributes(d, (Window)window, &a) &&
              XTranslateCoordinates(d, (Window)window, root, 0, 0, &p.x, &p.y, &child) &&
              x_cardinals(d, (Window)window, "_NET_FRAME_EXTENTS", frame, 4);
    if (ok) {
        p.w = a.width;
        p.h = a.height;
        p.left = (int)frame[0];
        p.right = (int)frame[1];
        p.top = (int)frame[2];
        p.bottom = (int)frame[3];
        // Asking for four cardinals takes only the first rectangle of _NET_WORKAREA, as x, y,
        // width, height.
        if (!x_cardinals(d, root, "_NET_WORKAREA", area, 4)) {
            area[0] = area[1] = 0;
            area[2] = DisplayWidth(d, DefaultScreen(d));
            area[3] = DisplayHeight(d, DefaultScreen(d));
        }
        p.area_x = (int)area[0];
        p.area_y = (int)area[1];
        p.area_w = (int)area[2];
        p.area_h = (int)area[3];
    }
    XSync(d, False);
    XCloseDisplay(d);
    return ok && !x_failed;
}

bool x_wm_running() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // Only the presence of exactly one WINDOW value on the root is tested; the window it names is
    // not examined.
    bool ok = XGetWindowProperty(d, DefaultRootWindow(d),
                                 XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                 XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
              data && count == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return ok;
}
