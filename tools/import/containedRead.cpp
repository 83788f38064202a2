#include "import/containedRead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>  // memfd_create
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "import/wholeNumber.h"

namespace snowsled {
namespace {

using Clock = std::chrono::steady_clock;

// The child's answer, at the start of the file it shares with the caller;
// its triangles follow it. The marker is written last, with the rest of the
// answer and after the triangles, so a child that dies on the way leaves no
// answer that could be taken for one.
constexpr std::uint32_t kAnswered = 0x736e6f77;
constexpr std::size_t kReasonRoom = 496;
struct Answer {
    std::uint32_t marker;
    std::uint32_t read;  // 1: `count` triangles follow; 0: refused for `reason`
    std::uint64_t count;
    char reason[kReasonRoom];
};
static_assert(sizeof(Answer) % alignof(Triangle) == 0, "the triangles follow the answer aligned");

// The child's exit statuses besides 0 (answered).
constexpr int kOutOfMemory = 3;  // an allocation failed under the limit
constexpr int kNoAnswer = 4;     // the answer could not be written

// The longest --max-seconds and --max-memory the options take.
constexpr long long kMostSeconds = 24 * 60 * 60;
constexpr long long kMostMebibytes = 1 << 20;  // 1 TiB

class Fd {
  public:
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }
    bool Valid() const { return fd >= 0; }

  private:
    int fd;
};

// While it lives, the orphans of this process's children become its own
// children, so that whatever the reader started can be reaped here.
class ReaperOfOrphans {
  public:
    ReaperOfOrphans() {
        int already = 0;
        if (prctl(PR_GET_CHILD_SUBREAPER, &already) == 0 && !already)
            set = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    }
    ~ReaperOfOrphans() {
        if (set)
            prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    ReaperOfOrphans(const ReaperOfOrphans&) = delete;
    ReaperOfOrphans& operator=(const ReaperOfOrphans&) = delete;

  private:
    bool set = false;
};

bool Fail(std::string* error, std::string reason) {
    *error = std::move(reason);
    return false;
}

std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// The reason on one line: a library's message may hold line breaks.
std::string OneLine(const char* text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line.empty() ? "the mesh reader gave no reason" : line;
}

// --- In the child ------------------------------------------------------------

// Runs `step(done, left, at)` (a pread or pwrite of `left` bytes at
// offset `at`, `done` bytes in) until every byte has gone.
template <typename Step>
bool Whole(std::size_t bytes, off_t at, Step step) {
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t moved = step(done, bytes - done, at + static_cast<off_t>(done));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t bytes, off_t at) {
    const char* bytesFrom = static_cast<const char*>(data);
    return Whole(bytes, at, [&](std::size_t done, std::size_t left, off_t to) {
        return pwrite(fd, bytesFrom + done, left, to);
    });
}

bool ReadAll(int fd, void* data, std::size_t bytes, off_t at) {
    char* bytesTo = static_cast<char*>(data);
    return Whole(bytes, at, [&](std::size_t done, std::size_t left, off_t from) {
        return pread(fd, bytesTo + done, left, from);
    });
}

bool WriteAnswer(int fd, bool read, const std::vector<Triangle>& triangles,
                 const std::string& reason) {
    Answer answer{};
    answer.read = read ? 1 : 0;
    answer.count = read ? triangles.size() : 0;
    reason.copy(answer.reason, sizeof answer.reason - 1);
    if (read &&
        !WriteAll(fd, triangles.data(), triangles.size() * sizeof(Triangle), sizeof(Answer)))
        return false;
    answer.marker = kAnswered;
    return WriteAll(fd, &answer, sizeof answer, 0);
}

// Lowers a limit of the child's, never above the hard limit it was given.
void LimitTo(int resource, rlim_t soft, rlim_t hard) {
    rlimit given{};
    if (getrlimit(resource, &given) != 0)
        return;
    const rlimit wanted{std::min(soft, given.rlim_max), std::min(hard, given.rlim_max)};
    setrlimit(resource, &wanted);
}

// The address space the child has from the caller; 0 when unknown.
std::uint64_t MappedBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Nothing the reader prints reaches the terminal, and it reads nothing.
void QuietStreams() {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    for (int stream = 0; stream < 3; ++stream)
        dup2(null, stream);
    if (null > 2)
        close(null);
}

// A crash ends the child with its signal, whatever handlers the caller had
// set for its own crashes (a sanitizer's, say).
void DefaultCrashSignals() {
    sigset_t crashes;
    sigemptyset(&crashes);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&crashes, signal);
    }
    sigprocmask(SIG_UNBLOCK, &crashes, nullptr);
}

[[noreturn]] void BeTheReader(pid_t caller, const ReaderLimits& limits, const TriangleRead& read,
                              int shared) {
    setpgid(0, 0);
    // In a group of its own the child gets no Ctrl-C from the terminal: it
    // goes when the caller goes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != caller)
        _exit(kNoAnswer);
    QuietStreams();
    DefaultCrashSignals();
    LimitTo(RLIMIT_CORE, 0, 0);
    // SIGXCPU at the limit, SIGKILL a second later.
    const auto seconds = static_cast<rlim_t>(limits.seconds);
    LimitTo(RLIMIT_CPU, seconds, seconds + 1);
    const std::uint64_t mapped = MappedBytes();
    if (mapped > 0) {
        const std::uint64_t room = std::min<std::uint64_t>(limits.bytes, RLIM_INFINITY - mapped);
        LimitTo(RLIMIT_AS, mapped + room, mapped + room);
    }
    std::set_new_handler([] { _exit(kOutOfMemory); });

    std::vector<Triangle> triangles;
    std::string reason;
    bool done = false;
    try {
        done = read(&triangles, &reason);
    } catch (const std::exception& e) {
        reason = std::string("the mesh reader failed: ") + e.what();
    }
    _exit(WriteAnswer(shared, done, triangles, reason) ? 0 : kNoAnswer);
}

// --- In the caller -----------------------------------------------------------

bool Exited(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// Waits for the child to end, without reaping it; false once the deadline
// has passed with the child still running.
bool AwaitExit(pid_t child, Clock::time_point deadline) {
    const Fd watch(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    for (;;) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Exited(child);
        if (watch.Valid()) {
            pollfd ready{watch.get(), POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) > 0)
                return true;
        } else if (Exited(child)) {
            return true;
        } else {
            usleep(1000);  // a kernel without process descriptors: look again soon
        }
    }
}

// Reaps the child, then whatever it started (killed with its group, and
// handed to this process as their reaper). The child's wait status.
int ReapAll(pid_t child, rusage* usage) {
    int status = 0;
    while (wait4(child, &status, 0, usage) < 0 && errno == EINTR) {
    }
    for (;;) {
        if (waitpid(-child, nullptr, 0) > 0 || errno == EINTR)
            continue;
        return status;  // no child of this process is left in the group
    }
}

std::string GaveUp(const ReaderLimits& limits) {
    return "the mesh reader gave up after " + std::to_string(limits.seconds) +
           " s (--max-seconds allows more)";
}

std::string WhatStoppedIt(int status, const rusage& usage, const ReaderLimits& limits) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == kOutOfMemory)
            return "the mesh reader ran out of memory: it may take " + Mebibytes(limits.bytes) +
                   " (--max-memory allows more)";
        return "the mesh reader stopped without an answer (exit status " +
               std::to_string(WEXITSTATUS(status)) + ")";
    }
    const int signal = WTERMSIG(status);
    const long processor = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    if (signal == SIGXCPU || (signal == SIGKILL && processor >= limits.seconds))
        return GaveUp(limits);
    return std::string("the mesh reader ") + (signal == SIGABRT ? "aborted" : "crashed") +
           " (signal " + std::to_string(signal) + ")";
}

// The child's triangles, copied out of the file they share. (In small
// pages: advising large ones for an array filled at once costs more here in
// compaction than it saves in faults.)
bool TakeTriangles(int shared, std::uint64_t count, std::vector<Triangle>* triangles) {
    struct stat file {};
    if (fstat(shared, &file) != 0 || count > (SIZE_MAX - sizeof(Answer)) / sizeof(Triangle) ||
        static_cast<std::uint64_t>(file.st_size) < sizeof(Answer) + count * sizeof(Triangle))
        return false;
    triangles->resize(count);
    return ReadAll(shared, triangles->data(), count * sizeof(Triangle), sizeof(Answer));
}

bool TakeAnswer(int shared, int status, const rusage& usage, const ReaderLimits& limits,
                std::vector<Triangle>* triangles, std::string* error) {
    Answer answer{};
    const bool answered = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                          ReadAll(shared, &answer, sizeof answer, 0) && answer.marker == kAnswered;
    if (!answered)
        return Fail(error, WhatStoppedIt(status, usage, limits));
    answer.reason[kReasonRoom - 1] = '\0';
    if (!answer.read)
        return Fail(error, OneLine(answer.reason));
    if (!TakeTriangles(shared, answer.count, triangles)) {
        triangles->clear();
        return Fail(error, "the mesh reader's answer is incomplete");
    }
    return true;
}

// "4096", "800M" or "16G": MiB.
bool ParseMebibytes(const char* text, long long* mebibytes) {
    std::string number(text);
    long long unit = 1;
    if (!number.empty() && std::strchr("mMgG", number.back())) {
        unit = (number.back() == 'g' || number.back() == 'G') ? 1024 : 1;
        number.pop_back();
    }
    long long value = 0;
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0])) ||
        !ParseWhole(number.c_str(), &value) || value > kMostMebibytes / unit)
        return false;
    *mebibytes = value * unit;
    return true;
}

}  // namespace

bool ReadContained(const ReaderLimits& limits, const TriangleRead& read,
                   std::vector<Triangle>* triangles, std::string* error) {
    triangles->clear();
    const Fd shared(memfd_create("snowsled-mesh-reader", MFD_CLOEXEC));
    if (!shared.Valid())
        return Fail(error, std::string("cannot start the mesh reader: ") + std::strerror(errno));
    const ReaperOfOrphans reaper;
    const pid_t caller = getpid();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    const pid_t child = fork();
    if (child < 0)
        return Fail(error, std::string("cannot start the mesh reader: ") + std::strerror(errno));
    if (child == 0)
        BeTheReader(caller, limits, read, shared.get());

    setpgid(child, child);  // as the child does: whichever comes first
    const bool ended = AwaitExit(child, deadline);
    // Whatever the reader started goes with it.
    kill(-child, SIGKILL);
    if (!ended)
        kill(child, SIGKILL);
    rusage usage{};
    const int status = ReapAll(child, &usage);
    if (!ended)
        return Fail(error, GaveUp(limits));
    return TakeAnswer(shared.get(), status, usage, limits, triangles, error);
}

LimitOption TakeReaderLimitOption(int argc, const char* const* argv, int* i, ReaderLimits* limits,
                                  std::string* message) {
    const std::string option = argv[*i];
    if (option != "--max-seconds" && option != "--max-memory")
        return LimitOption::NotMine;
    if (*i + 1 == argc) {
        *message = option + " needs a value";
        return LimitOption::Refused;
    }
    const char* value = argv[++*i];
    long long number = 0;
    if (option == "--max-seconds") {
        if (!ParseWhole(value, &number) || number < 1 || number > kMostSeconds) {
            *message = "--max-seconds needs a whole number of seconds from 1 to " +
                       std::to_string(kMostSeconds) + ", got '" + value + "'";
            return LimitOption::Refused;
        }
        limits->seconds = static_cast<int>(number);
    } else {
        if (!ParseMebibytes(value, &number) || number < 1) {
            *message = std::string("--max-memory needs a size in MiB (or 800M, 16G) from 1 to ") +
                       std::to_string(kMostMebibytes) + ", got '" + value + "'";
            return LimitOption::Refused;
        }
        limits->bytes = static_cast<std::uint64_t>(number) << 20;
    }
    return LimitOption::Taken;
}

void PrintReaderLimitUsage(FILE* to) {
    std::fprintf(to,
                 "  --max-seconds S   time the mesh reader may take, wall clock and processor\n"
                 "                    (default %d)\n"
                 "  --max-memory SIZE memory the mesh reader may take, MiB or 800M, 16G\n"
                 "                    (default %lluM)\n",
                 kReaderSeconds, static_cast<unsigned long long>(kReaderBytes >> 20));
}

}  // namespace snowsled
