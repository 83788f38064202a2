// The contained reader: readers that crash, abort, take memory without end,
// never finish, start processes of their own or print, each turned into one
// line for the caller, with no process left behind; and what a reader reads
// comes back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/containedRead.h"
#include "support/capture.h"

namespace {

using snowsled::ReaderLimits;

// A pipe the child inherits: a reader writes the process ids it starts into
// it, and the test reads them once the call is over.
class PidPipe {
  public:
    PidPipe() { EXPECT_EQ(0, pipe(ends)); }
    ~PidPipe() {
        close(ends[0]);
        close(ends[1]);
    }
    void Send(pid_t pid) const {
        const ssize_t written = write(ends[1], &pid, sizeof pid);
        (void)written;
    }
    std::vector<pid_t> Received() const {
        close(ends[1]);
        ends[1] = -1;
        std::vector<pid_t> pids;
        pid_t pid;
        while (read(ends[0], &pid, sizeof pid) == sizeof pid)
            pids.push_back(pid);
        return pids;
    }

  private:
    mutable int ends[2] = {-1, -1};
};

// Starts a process that sleeps until killed, and notes it and the reader.
void StartASleeper(const PidPipe& pids) {
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        for (;;)
            pause();
    }
    pids.Send(getpid());
    pids.Send(sleeper);
}

// A process that is gone: not running, and reaped (not even a zombie).
bool Gone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizer's allocator ends the process itself
// Takes memory 16 MiB at a time, touching it, until an allocation fails;
// stops by itself at 8 GiB, so that a limit that does not hold fails the
// test instead of the machine.
bool Hog() {
    std::vector<char*> taken;
    for (int step = 0; step < 512; ++step) {
        char* block = new char[16 << 20];
        std::memset(block, 1, 16 << 20);
        taken.push_back(block);
    }
    return false;
}
#endif

void Spin() {
    for (volatile unsigned long turns = 0;; turns = turns + 1) {
    }
}

struct Outcome {
    bool read;
    std::vector<Triangle> triangles;
    std::string error;
    std::string printed;  // on the caller's stdout and stderr
};

Outcome RunReader(const snowsled::TriangleRead& read, ReaderLimits limits = {}) {
    Outcome out;
    out.triangles.resize(3);  // whatever was there goes
    out.printed = CaptureStderr([&] {
        out.printed = CaptureStdout(
            [&] { out.read = snowsled::ReadContained(limits, read, &out.triangles, &out.error); });
    });
    return out;
}

TEST(ReadContained, EveryWayAReaderFailsIsOneLineAndLeavesNoProcess) {
    const ReaderLimits tight{1, std::uint64_t{64} << 20};
    const struct {
        const char* what;
        bool (*fail)();
        const char* words;  // the line holds them
    } cases[] = {
        {"crash", [] { return raise(SIGSEGV) == 0 && false; },
         "the mesh reader crashed (signal 11)"},
        {"bus error", [] { return raise(SIGBUS) == 0 && false; }, "crashed (signal 7)"},
        {"abort", []() -> bool { std::abort(); }, "the mesh reader aborted (signal 6)"},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's allocator ends the process itself
        {"memory", Hog, "the mesh reader ran out of memory: it may take 64 MiB"},
#endif
        {"spin",
         [] {
             Spin();
             return false;
         },
         "the mesh reader gave up after 1 s"},
        // What the processor-time limit sends (the wall clock comes first
        // for a reader on one thread).
        {"processor time", [] { return raise(SIGXCPU) == 0 && false; },
         "the mesh reader gave up after 1 s"},
        {"exit", []() -> bool { std::exit(7); },
         "the mesh reader stopped without an answer (exit status 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PidPipe pids;
        const auto start = std::chrono::steady_clock::now();
        const Outcome out = RunReader(
            [&](std::vector<Triangle>*, std::string*) {
                StartASleeper(pids);
                std::printf("the reader's own words\n");
                std::fprintf(stderr, "and more of them\n");
                return c.fail();
            },
            tight);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(out.read);
        EXPECT_TRUE(out.triangles.empty());
        EXPECT_NE(std::string::npos, out.error.find(c.words)) << out.error;
        EXPECT_EQ(std::string::npos, out.error.find('\n')) << out.error;
        EXPECT_EQ("", out.printed);
        // Bounded by the limit, not by the reader (with room for a busy
        // machine).
        EXPECT_LT(seconds, tight.seconds + 10.0);
        const std::vector<pid_t> started = pids.Received();
        EXPECT_EQ(2u, started.size());
        for (const pid_t pid : started)
            EXPECT_TRUE(Gone(pid)) << "process " << pid << " was left behind";
    }
}

TEST(ReadContained, TheReadersTrianglesComeBackWhole) {
    std::vector<Triangle> made(100000);
    for (size_t i = 0; i < made.size(); ++i) {
        float* numbers = &made[i].vertex[0].x;
        for (size_t k = 0; k < sizeof(Triangle) / sizeof(float); ++k)
            numbers[k] = static_cast<float>(i) + 0.01f * static_cast<float>(k);
    }
    const Outcome out = RunReader([&](std::vector<Triangle>* triangles, std::string*) {
        *triangles = made;
        return true;
    });
    ASSERT_TRUE(out.read) << out.error;
    ASSERT_EQ(made.size(), out.triangles.size());
    EXPECT_EQ(0, std::memcmp(made.data(), out.triangles.data(), made.size() * sizeof(Triangle)));
}

TEST(ReadContained, AReadersOwnReasonComesBackOnOneLine) {
    const struct {
        const char* what;
        snowsled::TriangleRead read;
        const char* error;
    } cases[] = {
        {"refusal",
         [](std::vector<Triangle>* triangles, std::string* reason) {
             triangles->resize(5);
             *reason = "Invalid face index.\nSee the log\n";
             return false;
         },
         "Invalid face index. See the log"},
        {"exception",
         [](std::vector<Triangle>*, std::string*) -> bool { throw std::runtime_error("odd"); },
         "the mesh reader failed: odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = RunReader(c.read);
        EXPECT_FALSE(out.read);
        EXPECT_TRUE(out.triangles.empty());
        EXPECT_EQ(c.error, out.error);
    }
}

// A handler the caller set for its own crashes (a sanitizer's, a crash
// reporter's) must not turn the reader's crash into an answer.
TEST(ReadContained, ACallersCrashHandlerDoesNotHideTheCrash) {
    struct sigaction quiet {
    }, before{};
    quiet.sa_handler = [](int) { _exit(0); };
    sigaction(SIGSEGV, &quiet, &before);
    const Outcome out = RunReader([](std::vector<Triangle>*, std::string*) {
        raise(SIGSEGV);
        return true;
    });
    sigaction(SIGSEGV, &before, nullptr);
    EXPECT_FALSE(out.read);
    EXPECT_EQ("the mesh reader crashed (signal 11)", out.error);
}

TEST(ReaderLimitOptions, TakeSecondsAndSizesAndRefuseTheRest) {
    const struct {
        const char* option;
        const char* value;  // nullptr: none follows
        snowsled::LimitOption answer;
        int seconds;
        std::uint64_t mebibytes;
    } cases[] = {
        {"--max-seconds", "90", snowsled::LimitOption::Taken, 90, 4096},
        {"--max-memory", "800", snowsled::LimitOption::Taken, 30, 800},
        {"--max-memory", "800M", snowsled::LimitOption::Taken, 30, 800},
        {"--max-memory", "16g", snowsled::LimitOption::Taken, 30, 16384},
        {"--max-seconds", "0", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-seconds", "1.5", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-seconds", "86401", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-memory", "0", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-memory", "-5M", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-memory", "2T", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-memory", "G", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-memory", "1025G", snowsled::LimitOption::Refused, 30, 4096},
        {"--max-memory", nullptr, snowsled::LimitOption::Refused, 30, 4096},
        {"--role", "sled", snowsled::LimitOption::NotMine, 30, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + (c.value ? c.value : "(none)"));
        const char* argv[] = {"snowimport", c.option, c.value};
        const int argc = c.value ? 3 : 2;
        int i = 1;
        ReaderLimits limits;
        std::string message;
        EXPECT_EQ(c.answer, snowsled::TakeReaderLimitOption(argc, argv, &i, &limits, &message));
        EXPECT_EQ(c.seconds, limits.seconds);
        EXPECT_EQ(c.mebibytes << 20, limits.bytes);
        EXPECT_EQ(c.answer == snowsled::LimitOption::Refused, !message.empty()) << message;
        EXPECT_EQ(c.answer == snowsled::LimitOption::NotMine ? 1 : argc - 1, i);
    }
}

}  // namespace
