// SPDX-License-Identifier: GPL-3.0-or-later
// The same picture with no toolkit at all: an Xlib window whose image lives in MIT-SHM shared memory,
// the band grown into it and only the gained strip put to the server on every 16 ms tick, with no reply
// awaited. What the X server and a client must pay at the least for a fill at the display's rate. Size
// from the arguments (default 1100 720).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void fill(XImage *image, int x, int y, int w, int h, std::uint32_t colour)
{
    for (int row = y; row < y + h; ++row) {
        auto *line = reinterpret_cast<std::uint32_t *>(image->data + row * image->bytes_per_line);
        for (int col = x; col < x + w; ++col)
            line[col] = colour;
    }
}

std::int64_t nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

int main(int argc, char **argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 1100;
    const int height = argc > 2 ? std::atoi(argv[2]) : 720;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy)) {
        std::fprintf(stderr, "no X display with MIT-SHM\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    Visual *visual = DefaultVisual(dpy, screen);
    const unsigned depth = unsigned(DefaultDepth(dpy, screen));
    const Window window
        = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(width), unsigned(height), 0, 0, 0x1b1619);
    XSelectInput(dpy, window, ExposureMask | StructureNotifyMask);
    XStoreName(dpy, window, "floor");
    XMapWindow(dpy, window);
    XShmSegmentInfo shm {};
    XImage *image = XShmCreateImage(dpy, visual, depth, ZPixmap, nullptr, &shm, unsigned(width), unsigned(height));
    if (!image || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "no 32-bit shared image\n");
        return 1;
    }
    shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = True;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    const GC gc = XCreateGC(dpy, window, 0, nullptr);
    fill(image, 0, 0, width, height, 0x1b1619);

    const std::int64_t start = nowMs();
    int drawn = 0;
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == Expose && event.xexpose.count == 0)
                XShmPutImage(dpy, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
        }
        const int edge = int((nowMs() - start) % 2500 * 600 / 2500);
        if (edge < drawn) {
            fill(image, 40, 40, 600, 52, 0x1b1619);
            XShmPutImage(dpy, window, gc, image, 40, 40, 40, 40, 600, 52, False);
            drawn = 0;
        }
        if (edge > drawn) {
            fill(image, 40 + drawn, 40, edge - drawn, 52, 0xff7aa0);
            XShmPutImage(dpy, window, gc, image, 40 + drawn, 40, 40 + drawn, 40, unsigned(edge - drawn), 52, False);
            drawn = edge;
        }
        XFlush(dpy);
        next.tv_nsec += 16000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
