#include "assets/numberScan.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// Character classes of the C locale, the one the program runs in.
bool IsSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
int Lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
bool IsXDigit(int c) {
    return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f');
}

const char* SkipSpace(const char* p, const char* end) {
    while (p != end && IsSpace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

constexpr int kEnd = -1;

// Reads the block the way scanf reads its stream: one character at a time,
// with at most the last one pushed back. Running into the end is noted,
// because then the block alone cannot tell where the number stops.
struct Cursor {
    const char* at;
    const char* end;
    bool hitEnd = false;

    int get() {
        if (at == end) {
            hitEnd = true;
            return kEnd;
        }
        return static_cast<unsigned char>(*at++);
    }
    void unget(int c) {
        if (c != kEnd) {
            --at;
        }
    }
    // Takes the letters of `word` in any case. A wrong letter is taken as
    // well: scanf does not push it back.
    bool expect(const char* word) {
        for (; *word; ++word) {
            const int c = get();
            if (c == kEnd || Lower(c) != *word) {
                return false;
            }
        }
        return true;
    }
};

enum class Form { None, Decimal, Other };

// "nan", "inf" or "infinity", in any case, from its first letter `c` on.
Form TakeNamedFloat(Cursor& in, int c) {
    if (Lower(c) == 'n') {
        return in.expect("an") ? Form::Other : Form::None;
    }
    if (!in.expect("nf")) {
        return Form::None;
    }
    c = in.get();
    if (Lower(c) == 'i') {
        return in.expect("nity") ? Form::Other : Form::None;
    }
    in.unget(c);
    return Form::Other;
}

// Takes the characters "%f" takes, starting at a character that is not
// white space, and says what kind of text they are. The rules are those of
// the GNU C library's scanf, including its leniency: a dangling exponent
// ("1e", "1e+") or a hexadecimal "0x." is taken whole and converted by its
// leading part.
Form TakeFloat(Cursor& in) {
    const char* const start = in.at;
    int c = in.get();
    int signs = 0;
    if (c == '-' || c == '+') {
        signs = 1;
        c = in.get();
        if (c == kEnd) {
            return Form::None;
        }
    }
    if (Lower(c) == 'n' || Lower(c) == 'i') {
        return TakeNamedFloat(in, c);
    }

    bool hex = false;
    int exponentMark = 'e';
    bool gotDigit = false, gotDot = false, gotExponent = false;
    int last = 0;  // the last character taken, an exponent mark in lower case
    if (c == '0') {
        last = c;
        c = in.get();
        if (Lower(c) == 'x') {
            hex = true;
            exponentMark = 'p';
            last = 'x';
            c = in.get();
        } else {
            gotDigit = true;
        }
    }
    for (;; c = in.get()) {
        if (IsDigit(c) || (hex && !gotExponent && IsXDigit(c))) {
            gotDigit = true;
        } else if (gotExponent && last == exponentMark && (c == '-' || c == '+')) {
        } else if (gotDigit && !gotExponent && Lower(c) == exponentMark) {
            gotExponent = gotDot = true;
            c = exponentMark;
        } else if (!gotDot && c == '.') {
            gotDot = true;
        } else {
            in.unget(c);
            break;
        }
        last = c;
    }
    const long taken = in.at - start;
    if (taken == signs || (hex && taken == 2 + signs)) {
        return Form::None;
    }
    return hex ? Form::Other : Form::Decimal;
}

// The value of the text scanf took; false when not even its front is a
// number ("." or "-.").
bool ConvertFloat(const char* start, const char* stop, Form form, float* out) {
    if (form == Form::Decimal) {
        // from_chars rounds correctly, like strtof, but knows no '+'.
        const char* first = *start == '+' ? start + 1 : start;
        float value;
        const std::from_chars_result r = std::from_chars(first, stop, value);
        if (r.ec == std::errc() && r.ptr == stop) {
            *out = value;
            return true;
        }
    }
    // Hexadecimal, infinity, NaN, results beyond the float range and texts
    // only partly a number go to the C library's own conversion, which is
    // the one scanf applies.
    const std::string text(start, stop);
    char* rest = nullptr;
    const float value = std::strtof(text.c_str(), &rest);
    if (rest == text.c_str()) {
        return false;
    }
    *out = value;
    return true;
}

constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};

// Eight digit values, one per byte, the first digit in the lowest byte:
// pairs, then groups of four, then the whole, without carries between lanes.
std::uint64_t EightDigits(std::uint64_t v) {
    v = (v * 10 + (v >> 8)) & 0x00ff00ff00ff00ffull;
    v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffffull;
    return (v & 0xffffffffull) * 10000 + (v >> 32);
}

// Appends the run of digits at p to w (which may wrap when the run is
// long; the caller counts) and answers its length.
__attribute__((always_inline)) inline int TakeDigits(const char*& p, const char* end,
                                                     std::uint64_t& w) {
    int taken = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        // A byte's top bit is set when it is not a digit. Carries and
        // borrows only run towards later bytes, so the flag of the first
        // non-digit is right.
        const std::uint64_t notDigit =
            ((chunk + 0x4646464646464646ull) | (chunk - 0x3030303030303030ull)) &
            0x8080808080808080ull;
        const int n = notDigit ? __builtin_ctzll(notDigit) / 8 : 8;
        if (n == 0) {
            return taken;
        }
        // Zero bytes shifted in ahead of the digits are leading zeros.
        w = w * kPowersOfTen[n] + EightDigits((chunk - 0x3030303030303030ull) << (64 - 8 * n));
        p += n;
        taken += n;
        if (n < 8) {
            return taken;
        }
    }
#endif
    for (; p != end && IsDigit(*p); ++p, ++taken) {
        w = w * 10 + static_cast<unsigned>(*p - '0');
    }
    return taken;
}

// The common case, "-12.345678": sign, at most 15 digits, an optional point,
// no exponent. w and 10^k are then exact doubles, so w / 10^k is the
// correctly rounded double of the decimal (Clinger's fast path). Its
// rounding to float is correct too unless the double lies exactly halfway
// between two floats: a float midpoint strictly between the decimal and its
// double would be a double closer to the decimal. Results stay within the
// normal floats. Answers false, touching nothing, for anything else.
//
// The division is slow, so w is first multiplied by the double nearest
// 10^-k: two roundings of at most 2^-53 each put that product within 2^-52
// of the decimal, less than two steps of a double. Its rounding to float is
// then the decimal's unless a float midpoint lies within a few steps of it;
// only there does the division decide.
inline bool ScanPlainDecimal(const char* p, const char* end, bool final, float* out,
                             const char** next) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr double kInversePowers[] = {1e0,   1e-1,  1e-2,  1e-3, 1e-4,  1e-5,
                                                1e-6,  1e-7,  1e-8,  1e-9, 1e-10, 1e-11,
                                                1e-12, 1e-13, 1e-14, 1e-15};
    // The 29 mantissa bits a float drops: exactly one half of its last place
    // is a midpoint. Near one means within this many steps of a double.
    constexpr std::uint64_t kDropped = 0x1fffffff;
    constexpr std::uint64_t kMidpoint = 0x10000000;
    constexpr std::uint64_t kNear = 8;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    std::uint64_t w = 0;
    const int whole = TakeDigits(p, end, w);
    int fraction = 0;
    bool point = false;
    if (p != end && *p == '.') {
        ++p;
        point = true;
        fraction = TakeDigits(p, end, w);
    }
    if (whole + fraction == 0 || whole + fraction > 15 || (p == end && !final)) {
        return false;
    }
    if (p != end) {
        const int c = Lower(static_cast<unsigned char>(*p));
        // An exponent goes on; "0x" starts a hexadecimal number.
        if (c == 'e' || (c == 'x' && whole == 1 && !point && p[-1] == '0')) {
            return false;
        }
    }
    double d = static_cast<double>(w) * kInversePowers[fraction];
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & kDropped) - (kMidpoint - kNear) <= 2 * kNear) {
        d = static_cast<double>(w) / kPowers[fraction];
        std::memcpy(&bits, &d, sizeof bits);
        if ((bits & kDropped) == kMidpoint) {
            return false;
        }
    }
    const float f = static_cast<float>(d);
    *out = negative ? -f : f;
    *next = p;
    return true;
}

}  // namespace

ScanResult ScanInt(const char* begin, const char* end, bool final, int* out) {
    const char* const start = SkipSpace(begin, end);
    if (start == end) {
        return {final ? ScanStatus::EndOfInput : ScanStatus::NeedMore, end};
    }
    Cursor in{start, end};
    int c = in.get();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = in.get();
    }
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    int digits = 0;
    for (; IsDigit(c); c = in.get(), ++digits) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) {
            tooLarge = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    in.unget(c);
    if (in.hitEnd && !final) {
        return {ScanStatus::NeedMore, start};
    }
    if (digits == 0) {
        return {ScanStatus::NotANumber, in.at};
    }
    // scanf converts with strtol, which saturates at the limits of long,
    // and stores the long into the int, keeping its low bits (GCC defines
    // the narrowing conversion as wrapping).
    const std::uint64_t longMax = LONG_MAX;
    long value;
    if (negative) {
        value = tooLarge || magnitude > longMax ? LONG_MIN : -static_cast<long>(magnitude);
    } else {
        value = tooLarge || magnitude > longMax ? LONG_MAX : static_cast<long>(magnitude);
    }
    *out = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long>(value)));
    return {ScanStatus::Converted, in.at};
}

ScanResult ScanFloat(const char* begin, const char* end, bool final, float* out) {
    const char* const start = SkipSpace(begin, end);
    if (start == end) {
        return {final ? ScanStatus::EndOfInput : ScanStatus::NeedMore, end};
    }
    const char* next = nullptr;
    if (ScanPlainDecimal(start, end, final, out, &next)) {
        return {ScanStatus::Converted, next};
    }
    Cursor in{start, end};
    const Form form = TakeFloat(in);
    if (in.hitEnd && !final) {
        return {ScanStatus::NeedMore, start};
    }
    if (form == Form::None || !ConvertFloat(start, in.at, form, out)) {
        return {ScanStatus::NotANumber, in.at};
    }
    return {ScanStatus::Converted, in.at};
}

ScanRun ScanFloats(const char* begin, const char* end, bool final, float* out, std::size_t max) {
    const char* p = begin;
    std::size_t count = 0;
    while (count < max) {
        const char* const start = SkipSpace(p, end);
        if (start != end && ScanPlainDecimal(start, end, final, &out[count], &p)) {
            ++count;
            continue;
        }
        const ScanResult r = ScanFloat(start, end, final, &out[count]);
        if (r.status != ScanStatus::Converted) {
            return {count, r.status, r.next};
        }
        ++count;
        p = r.next;
    }
    return {count, ScanStatus::Converted, p};
}
