// Key files of recorded rides: arbitrary bytes are every event of a file or
// one refusal line with none, and the events read back from their own text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ride/keyLog.h"

namespace {

using fuzz::Check;

// Feeds the input bytes to the key-log parser and aborts when a result breaks its rules. An
// accepted log is written out again event by event and parsed once more, which must give equal
// events. The same bytes then go through a scratch file, where the file reader must agree with the
// parse from memory.
void CheckReading(const snowsled::KeyLogReading& r) {
    if (!r.error.empty()) {
        Check(r.events.empty(), "a refused file gave events");
        Check(r.error.rfind("Error: ride.keys: line ", 0) == 0, "a refusal names the file");
        Check(r.error.find('\n') == std::string::npos, "a refusal is one line");
        return;
    }
    std::string text = std::string(snowsled::kKeyLogHeader) + "\n";
    // Starting from 0 refuses a negative first step. Equal steps pass: 0, 4, 4 is in order, while
    // 4, 3 aborts.
    std::int64_t step = 0;
    for (const snowsled::KeyEvent& e : r.events) {
        Check(e.step >= step, "the steps go back");
        Check(snowsled::IsRideKey(e.key), "not a ride key");
        step = e.step;
        text += snowsled::FormatKeyEvent(e);
    }
    const snowsled::KeyLogReading again = snowsled::ParseKeyLog(text, "ride.keys");
    Check(again.error.empty() && again.events == r.events, "the events do not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const snowsled::KeyLogReading parsed = snowsled::ParseKeyLog(text, "ride.keys");
    CheckReading(parsed);

    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    const std::string path = dir.Write("ride.keys", data, size);
    const snowsled::KeyLogReading read = snowsled::ReadKeyLogFile(path);
    Check(read.events == parsed.events, "the file reads differently");
    // Only the presence of an error is compared, since the reader gets the full scratch path and
    // the parser the bare name.
    Check(read.error.empty() == parsed.error.empty(), "the file reads differently");
    return 0;
}
