/*
 * Translates key events into lines of text and back, with one table of keys behind the key check,
 * the writer and the reader. Reading asks for the header first, then takes one event a line, and
 * the first fault refuses the whole file. FormatKeyEvent writes no header, so whoever makes a file
 * must put that line first for ParseKeyLog to accept it.
 */
#include "ride/keyLog.h"

#include <charconv>
#include <cstring>

#include "ride/textFile.h"

namespace snowsled {

namespace {

struct KeyName {
    unsigned char key;
    const char* name;
};
constexpr KeyName kKeyNames[] = {{'y', "y"}, {'h', "h"}, {'b', "b"},         {'g', "g"},
                                 {'j', "j"}, {'r', "r"}, {kEscapeKey, "esc"}};

const char* NameOf(unsigned char key) {
    for (const KeyName& k : kKeyNames) {
        if (k.key == key) {
            return k.name;
        }
    }
    // Null marks a key outside the table: IsRideKey answers false for it and FormatKeyEvent writes
    // "?", which ReadEvent refuses.
    return nullptr;
}

// One event line, or the reason it is none.
std::string ReadEvent(const std::vector<std::string_view>& words, KeyEvent* event) {
    if (words.size() != 3) {
        return "expected \"STEP down|up KEY\"";
    }
    const std::string_view step = words[0];
    const auto [stop, error] = std::from_chars(step.data(), step.data() + step.size(), event->step);
    // "12x" stops short of the word's end and a number beyond 64 bits sets the error, but "-1"
    // reads well and needs its own test.
    if (error != std::errc() || stop != step.data() + step.size() || event->step < 0) {
        return "the step is not a whole number from 0 to " + std::to_string(INT64_MAX);
    }
    if (words[1] != "down" && words[1] != "up") {
        return "expected \"down\" or \"up\" after the step";
    }
    event->down = words[1] == "down";
    for (const KeyName& k : kKeyNames) {
        if (words[2] == k.name) {
            event->key = k.key;
            return "";
        }
    }
    // The keys are spelled out by hand here and must be kept in step with kKeyNames.
    return "not a ride key (y h b g j r esc)";
}

}  // namespace

bool IsRideKey(unsigned char key) {
    return NameOf(key) != nullptr;
}

std::string FormatKeyEvent(const KeyEvent& event) {
    const char* name = NameOf(event.key);
    return std::to_string(event.step) + (event.down ? " down " : " up ") + (name ? name : "?") +
           "\n";
}

KeyLogReading ParseKeyLog(std::string_view text, const char* fileName) {
    KeyLogReading reading;
    std::size_t number = 0;
    bool headerSeen = false;
    // Drops the events read so far, so that a refused file gives none of them. The line number is
    // captured by reference and is the one current at the call.
    auto refuse = [&](const std::string& what) {
        reading.events.clear();
        reading.error =
            std::string("Error: ") + fileName + ": line " + std::to_string(number) + ": " + what;
        return reading;
    };
    for (const std::string_view line : SplitLines(text)) {
        ++number;
        if (!headerSeen) {
            // The header must match to the letter, but for one carriage return at its end, as
            // Windows line breaks leave.
            if (line != kKeyLogHeader && line != std::string(kKeyLogHeader) + "\r") {
                return refuse(std::string("not a key file (its first line is not \"") +
                              kKeyLogHeader + "\")");
            }
            headerSeen = true;
            continue;
        }
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        KeyEvent event{};
        const std::string problem = ReadEvent(words, &event);
        if (!problem.empty()) {
            return refuse(problem);
        }
        // Equal steps are allowed, as several keys may act before the same step; they keep the
        // file's order. The replay takes keys from the front and relies on steps that never fall.
        if (!reading.events.empty() && event.step < reading.events.back().step) {
            return refuse("the step goes back from " + std::to_string(reading.events.back().step) +
                          " to " + std::to_string(event.step));
        }
        reading.events.push_back(event);
    }
    if (!headerSeen) {
        number = 1;
        return refuse(std::string("not a key file (it is empty)"));
    }
    return reading;
}

KeyLogReading ReadKeyLogFile(const std::string& path) {
    std::string text;
    int error = 0;
    switch (ReadTextFile(path, kMaxKeyLogBytes, &text, &error)) {
        case FileRead::kRead:
            return ParseKeyLog(text, path.c_str());
        case FileRead::kTooLarge:
            return {{},
                    "Error: " + path + ": larger than " + std::to_string(kMaxKeyLogBytes >> 20) +
                        " MiB, not a key file"};
        // Unlike a course, which a folder may lack, a key file that is missing is an error.
        case FileRead::kMissing:
        case FileRead::kFailed:
            break;
    }
    return {{}, "Error: cannot read the key file " + path + ": " + std::strerror(error)};
}

}  // namespace snowsled
