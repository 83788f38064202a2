// Sends key presses to a window the way xdotool --window does (XSendEvent),
// and prints the CLOCK_REALTIME time at which each press was flushed to the
// server, one a line. Used by bench/key_latency.sh, without the start-up of
// one xdotool process per key in the measured time.
// Usage: send_keys WINDOW_ID COUNT KEYS (KEYS cycles, e.g. "yh")
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void Send(Display* display, Window window, unsigned int keycode, int type) {
    XKeyEvent event{};
    event.type = type;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = keycode;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strlen(argv[3]) == 0) {
        std::fprintf(stderr, "usage: send_keys WINDOW_ID COUNT KEYS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "send_keys: no display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int count = std::atoi(argv[2]);
    const char* keys = argv[3];
    const timespec pause{0, 250 * 1000 * 1000};
    for (int i = 0; i < count; ++i) {
        const char name[2] = {keys[i % std::strlen(keys)], '\0'};
        const unsigned int keycode = XKeysymToKeycode(display, XStringToKeysym(name));
        Send(display, window, keycode, KeyPress);
        Send(display, window, keycode, KeyRelease);
        XFlush(display);
        std::printf("%.6f\n", Now());
        std::fflush(stdout);
        nanosleep(&pause, nullptr);
    }
    XCloseDisplay(display);
    return 0;
}
