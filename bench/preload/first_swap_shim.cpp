// Preloaded into snowsled by the scripts in bench/. At the first buffer swap
// it writes the seconds since SNOWSLED_T0 (a CLOCK_REALTIME stamp the script
// takes right before exec) to the file SNOWSLED_SWAP_LOG and ends the
// process, so that a run measures exec to the first drawn frame. With
// SNOWSLED_SWAP_ALL set it instead appends the CLOCK_REALTIME time of every
// swap and lets the program run on (bench/key_latency.sh); with
// SNOWSLED_SWAP_TRACE naming a ride's trace file as well, each time is
// followed by the lines the trace holds by then, so that the steps each frame
// shows can be counted (bench/ride_fps.sh).
#include <GL/glx.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The lines written to the trace so far: the ride writes a tick's rows and
// flushes them before it asks for the tick's frame.
long TraceLines(const char* trace) {
    static std::FILE* in = nullptr;
    static long lines = 0;
    if (in == nullptr) {
        in = std::fopen(trace, "r");
    }
    if (in != nullptr) {
        std::clearerr(in);
        for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
            lines += c == '\n';
        }
    }
    return lines;
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    real(display, drawable);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double seconds =
        static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    const char* log = std::getenv("SNOWSLED_SWAP_LOG");
    const bool every = std::getenv("SNOWSLED_SWAP_ALL") != nullptr;
    const char* start = std::getenv("SNOWSLED_T0");
    if (log != nullptr) {
        if (std::FILE* out = std::fopen(log, "a")) {
            const char* trace = std::getenv("SNOWSLED_SWAP_TRACE");
            if (every && trace != nullptr) {
                std::fprintf(out, "%.6f %ld\n", seconds, TraceLines(trace));
            } else if (every) {
                std::fprintf(out, "%.6f\n", seconds);
            } else if (start != nullptr) {
                std::fprintf(out, "%.4f\n", seconds - std::strtod(start, nullptr));
            }
            std::fclose(out);
        }
    }
    if (!every) {
        _exit(0);
    }
}
