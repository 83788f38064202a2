// Preloaded into snowsled by the scripts in bench/. At the first buffer swap
// it writes the seconds since SNOWSLED_T0 (a CLOCK_REALTIME stamp the script
// takes right before exec) to the file SNOWSLED_SWAP_LOG and ends the
// process, so that a run measures exec to the first drawn frame. With
// SNOWSLED_SWAP_ALL set it instead appends the CLOCK_REALTIME time of every
// swap and lets the program run on (bench/key_latency.sh).
#include <GL/glx.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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
            if (every) {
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
