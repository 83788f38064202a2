// A ride's keys in a file: each press and release of a ride key with the
// number of the fixed step at which it takes effect, so that playing the file
// back gives the same ride, step for step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace snowsled {

// The keys a ride listens to: pushes, brake, turns, back to the start, and
// Esc, which ends the program.
constexpr unsigned char kEscapeKey = 27;
bool IsRideKey(unsigned char key);

struct KeyEvent {
    // Fixed steps run before the key takes effect: 0 is before the first.
    std::int64_t step;
    unsigned char key;
    bool down;  // pressed, or else released
};

inline bool operator==(const KeyEvent& a, const KeyEvent& b) {
    return a.step == b.step && a.key == b.key && a.down == b.down;
}

// The file's first line; the number counts versions of the format.
constexpr const char* kKeyLogHeader = "snowsled keys 1";
// About 4 million key events, hours of riding with both hands; a larger file
// is refused before it is read whole.
constexpr std::size_t kMaxKeyLogBytes = std::size_t{64} << 20;

// One line of the file, with its line break: "STEP down|up KEY", KEY one of
// y h b g j r esc.
std::string FormatKeyEvent(const KeyEvent& event);

// Every event of a file, or the reason the file is refused in one line
// ("Error: keys.txt: line 3: ..."). Besides the header and the event lines
// the file may hold blank lines and lines starting with '#'. Steps never go
// back.
struct KeyLogReading {
    std::vector<KeyEvent> events;
    std::string error;
};
KeyLogReading ParseKeyLog(std::string_view text, const char* fileName);
KeyLogReading ReadKeyLogFile(const std::string& path);

}  // namespace snowsled
