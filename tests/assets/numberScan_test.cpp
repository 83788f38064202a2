// The number reader against the C library itself: every input is read both
// by fscanf (from a memory stream) and by the scanner, and the outcome, the
// value's bits and the place the stream is left at must agree.
#include "assets/numberScan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/scanStream.h"

namespace {

struct Outcome {
    int status;           // fscanf's answer: 1, 0 or EOF
    std::uint32_t value;  // the bits stored (untouched when not converted)
    long next;            // where the stream is left

    bool operator==(const Outcome& o) const {
        return status == o.status && value == o.value && next == o.next;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{status " << o.status << ", bits 0x" << std::hex << o.value << std::dec
              << ", next " << o.next << "}";
}

constexpr std::uint32_t kUntouched = 0xdeadbeef;

template <typename Number>
std::uint32_t Bits(Number n) {
    std::uint32_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    return bits;
}

template <typename Number>
Number Untouched() {
    Number n;
    std::memcpy(&n, &kUntouched, sizeof n);
    return n;
}

template <typename Number>
Outcome WithFscanf(const std::string& text, const char* format) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    std::FILE* f = fmemopen(copy.data(), text.size(), "r");
    Number n = Untouched<Number>();
    const int status = std::fscanf(f, format, &n);
    const long next = std::ftell(f);
    std::fclose(f);
    return {status, Bits(n), next};
}

template <typename Number>
Outcome WithScanner(const std::string& text,
                    ScanResult (*scan)(const char*, const char*, bool, Number*)) {
    Number n = Untouched<Number>();
    const ScanResult r = scan(text.data(), text.data() + text.size(), true, &n);
    const int status = r.status == ScanStatus::Converted    ? 1
                       : r.status == ScanStatus::NotANumber ? 0
                       : r.status == ScanStatus::EndOfInput ? EOF
                                                            : 99;
    return {status, Bits(n), r.next - text.data()};
}

void ExpectSameAsFscanf(const std::string& text) {
    SCOPED_TRACE("input \"" + text + "\"");
    EXPECT_EQ(WithFscanf<float>(text, "%f"), WithScanner<float>(text, ScanFloat));
    EXPECT_EQ(WithFscanf<int>(text, "%d"), WithScanner<int>(text, ScanInt));
}

// Forms scanf treats in its own way, and where it stops or fails.
const char* const kTricky[] = {
    // plain numbers, signs, white space
    "0",
    "-0",
    "+0",
    "7",
    "-12.345678",
    "+.5",
    ".5",
    "5.",
    "-.5e3",
    "  \t\n\v\f\r42",
    "12 34",
    "1.5.5",
    "1..",
    "00012",
    "-000.000",
    "1E5",
    "1e+05",
    "1e-5",
    "3.4028235e38",
    // pieces that only start a number
    "",
    " ",
    "\n\t ",
    ".",
    "-",
    "+",
    "-.",
    "+-1",
    "-+1",
    "--1",
    ".e5",
    "e5",
    "x",
    "abc",
    "12abc",
    "1e",
    "1e+",
    "1e-",
    "1e+x",
    "1e5e",
    "1e+-1",
    "1E",
    "0e",
    "0.x",
    "1.e5",
    "1.e",
    // hexadecimal floats
    "0x",
    "0X",
    "-0x",
    "+0x",
    "0x.",
    "0xg",
    "0xp3",
    "0x1",
    "0x1p",
    "0x1p+",
    "0x1P-2",
    "0x1.8p1",
    "0x.8",
    "0xe+1",
    "0x1e+1",
    "0XABCDEFp-10",
    "0x1.fffffep127",
    "0x1.ffffffp127",
    "0x1p-149",
    "0x1p-150",
    "0x1.000001p0",
    "00x1",
    "-0x1.8P+1",
    "0x1p1f",
    // infinity and NaN in any case
    "inf",
    "INF",
    "-Inf",
    "+iNf",
    "infinity",
    "INFINITY",
    "-infinity",
    "infinit",
    "infin",
    "infx",
    "infinityx",
    "in",
    "i",
    "ix",
    "inx",
    "nan",
    "NaN",
    "-nan",
    "+NAN",
    "nan(12)",
    "nan()",
    "nanx",
    "na",
    "n",
    "nx",
    "-i",
    "-n",
    "-x",
    // rounding, range and long digit strings
    "1e-50",
    "-1e-50",
    "1e50",
    "-1e50",
    "1e-45",
    "7e-46",
    "1.4e-45",
    "1.17549435e-38",
    "3.4028236e38",
    "3.40282357e38",
    "16777217",
    "16777219",
    "0.1",
    "0.3",
    "2.5e-1",
    "1.00000005960464477539062",
    "1.000000059604644775390625",
    "1.0000000596046447753906251",
    // short decimals whose nearest double lies exactly halfway between two floats
    "7.71240496635437",
    "8.40360403060913",
    "4.08651328086853",
    "90.2117805480957",
    "0.00987876346334815",
    "0.000493469851789996",
    "123456789012345678901234567890",
    "0.000000000000000000000000000000000000000000001",
    "1e99999999999999999999",
    "1e-99999999999999999999",
    "4294967296",
    "-4294967297",
    // integers beyond int and long
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "99999999999",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551616",
    "-99999999999999999999999",
    // bytes outside the usual set
    "\x80"
    "1",
    "1\xff",
    "\xa0"
    "1",
};

TEST(NumberScan, TrickyFormsMatchFscanf) {
    for (const char* text : kTricky) {
        ExpectSameAsFscanf(text);
    }
    ExpectSameAsFscanf(
        std::string("\0"
                    "1",
                    2));  // a NUL byte is an ordinary character
    ExpectSameAsFscanf(
        std::string("1\0"
                    "2",
                    3));
}

TEST(NumberScan, RandomTextMatchesFscanf) {
    // Short strings over the characters that matter to either conversion.
    const std::string alphabet = "0123456789.eE+-xXpPaAfFiInNtTy( )\t\n";
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> length(1, 10);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 40000; ++i) {
        std::string text;
        for (int n = length(rng); n > 0; --n) {
            text += alphabet[pick(rng)];
        }
        ExpectSameAsFscanf(text);
        if (HasFailure()) {
            return;  // one reported difference is enough
        }
    }
}

TEST(NumberScan, RandomValuesReadBitForBit) {
    // Floats of every magnitude, written in the forms model files use and
    // with more digits than a float holds, so that rounding decides.
    std::mt19937 rng(777);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<int> digits(1, 20);
    const char* const forms[] = {"%.*e", "%.*f", "%.*g", "%.*a"};
    char text[512];
    for (int i = 0; i < 40000; ++i) {
        const std::uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        const char* form = forms[i % 4];
        const int precision = digits(rng);
        std::snprintf(text, sizeof text, form, precision, static_cast<double>(f));
        ExpectSameAsFscanf(text);
        // Halfway between neighbouring floats, where correct rounding matters
        // most: exactly (ties go to even) and just off it.
        const float up = std::nextafter(f, INFINITY);
        if (std::isfinite(f) && std::isfinite(up)) {
            const double half = (static_cast<double>(f) + static_cast<double>(up)) / 2;
            for (int exactDigits : {120, 25, 9}) {
                std::snprintf(text, sizeof text, "%.*e", exactDigits, half);
                ExpectSameAsFscanf(text);
            }
        }
        if (HasFailure()) {
            return;
        }
    }
    // Realistic model numbers.
    std::uniform_real_distribution<double> coordinate(-100, 100);
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(text, sizeof text, "%f", coordinate(rng));
        ExpectSameAsFscanf(text);
    }
}

// Plain decimals of up to 15 digits, as model files hold them, written as
// close to halfway between two floats as 15 digits come: the quick
// multiplication lands within a few doubles of the midpoint there, and only
// the exact division may decide.
TEST(NumberScan, PlainDecimalsNearAFloatMidpointMatchFscanf) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> magnitude(0.0, 6.0);
    char text[64];
    int nearMidpoint = 0;
    for (int i = 0; i < 60000; ++i) {
        const float f = static_cast<float>(std::pow(10.0, magnitude(rng)));
        const double half =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        const int before = std::max(1, static_cast<int>(std::floor(std::log10(half))) + 1);
        std::snprintf(text, sizeof text, i % 2 ? "%.*f" : "-%.*f", 15 - before, half);
        ExpectSameAsFscanf(text);
        nearMidpoint +=
            std::fabs(std::strtod(text + (i % 2 ? 0 : 1), nullptr) - half) <= 1e-14 * half;
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(nearMidpoint, 50000);  // the cases are where they should be
}

TEST(NumberScan, RandomIntegersMatchFscanf) {
    std::mt19937_64 rng(99);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t v = rng() >> (rng() % 64);
        std::snprintf(text, sizeof text, i % 2 ? "%llu" : "-%llu",
                      static_cast<unsigned long long>(v));
        ExpectSameAsFscanf(text);
    }
}

TEST(NumberScan, WhiteSpaceOnlyIsTheEndOfInput) {
    const std::string text = " \n\t";
    float f = 1;
    const ScanResult r = ScanFloat(text.data(), text.data() + text.size(), true, &f);
    EXPECT_EQ(ScanStatus::EndOfInput, r.status);
    EXPECT_EQ(1.0f, f);
}

TEST(NumberScan, ABlockThatMayEndInsideANumberAsksForMore) {
    // Without the rest of the input the scanner cannot know where a number
    // that touches the block's end stops; it resumes after the white space
    // it has passed. "%d" stops at the first non-digit, "%f" goes further.
    struct Case {
        std::string text;
        bool floatAsks, intAsks;
    };
    const Case cases[] = {
        {"  12", true, true},   {" -", true, true},        {"   ", true, true},
        {" 1e", true, false},   {" 1e+", true, false},     {" 0x", true, false},
        {" in", true, false},   {" infinit", true, false}, {"1.5 ", false, false},
        {"inf ", false, false}, {"-7x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* begin = c.text.data();
        const char* end = begin + c.text.size();
        const auto start =
            static_cast<long>(std::min(c.text.find_first_not_of(' '), c.text.size()));
        float f = 0;
        int d = 0;
        const ScanResult rf = ScanFloat(begin, end, false, &f);
        const ScanResult rd = ScanInt(begin, end, false, &d);
        EXPECT_EQ(c.floatAsks, rf.status == ScanStatus::NeedMore);
        EXPECT_EQ(c.intAsks, rd.status == ScanStatus::NeedMore);
        if (c.floatAsks) {
            EXPECT_EQ(start, rf.next - begin);
        } else {
            EXPECT_EQ(WithFscanf<float>(c.text, "%f"), WithScanner<float>(c.text, ScanFloat));
        }
        if (c.intAsks) {
            EXPECT_EQ(start, rd.next - begin);
        }
    }
}

// A sequence of numbers read from a file through tiny blocks gives what
// fscanf gives, number after number, up to the same failure.
TEST(ScanStream, ReadsAFileAsFscanfDoes) {
    const std::string text =
        "3\n-12.345678 0x1.8p1 +.5\tinfinity 1e+5 00012 nan -0 1e-50 1e \n 7 1.5.5 "
        "123456789012345678901234567890.5 -inf 0x1p-149 0.1 oops 1";
    // Pattern: one "%d", then "%f" until one fails.
    for (std::size_t block : {1, 2, 3, 5, 8, 64, 1 << 16}) {
        SCOPED_TRACE("block " + std::to_string(block));
        std::vector<char> copy(text.begin(), text.end());
        std::FILE* expected = fmemopen(copy.data(), copy.size(), "r");
        std::FILE* actual = fmemopen(copy.data(), copy.size(), "r");
        ScanStream stream(actual, block);
        int e = 0, a = 0;
        ASSERT_EQ(std::fscanf(expected, "%d", &e), 1);
        ASSERT_EQ(ScanStatus::Converted, stream.readInt(&a));
        EXPECT_EQ(e, a);
        int numbers = 0;
        for (;;) {
            float ef = 0, af = 0;
            const int status = std::fscanf(expected, "%f", &ef);
            const ScanStatus s = stream.readFloat(&af);
            if (status != 1) {
                EXPECT_EQ(ScanStatus::NotANumber, s);
                break;
            }
            ASSERT_EQ(ScanStatus::Converted, s) << "number " << numbers;
            EXPECT_EQ(Bits(ef), Bits(af)) << "number " << numbers;
            ++numbers;
        }
        EXPECT_EQ(17, numbers);  // up to "oops"
        std::fclose(expected);
        std::fclose(actual);

        // The same numbers read as one batch.
        std::vector<float> reference;
        expected = fmemopen(copy.data(), copy.size(), "r");
        ASSERT_EQ(1, std::fscanf(expected, "%d", &e));
        for (float f; std::fscanf(expected, "%f", &f) == 1;) {
            reference.push_back(f);
        }
        actual = fmemopen(copy.data(), copy.size(), "r");
        ScanStream batch(actual, block);
        ASSERT_EQ(ScanStatus::Converted, batch.readInt(&a));
        std::vector<float> got(reference.size());
        ASSERT_EQ(ScanStatus::Converted,
                  batch.readFloats(got.data(), static_cast<int>(got.size())));
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(Bits(reference[i]), Bits(got[i])) << "number " << i;
        }
        float more[2];
        EXPECT_EQ(ScanStatus::NotANumber, batch.readFloats(more, 2));
        std::fclose(expected);
        std::fclose(actual);
    }
}

TEST(ScanStream, ReportsTheEndAndTheBytesLeft) {
    char path[] = "/tmp/scanStreamXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "12 3.5   \n";
    ASSERT_EQ(static_cast<long>(text.size()), write(fd, text.data(), text.size()));
    close(fd);

    std::FILE* f = std::fopen(path, "r");
    ScanStream stream(f, 4);
    EXPECT_EQ(text.size(), stream.bytesLeft());
    int n = 0;
    ASSERT_EQ(ScanStatus::Converted, stream.readInt(&n));
    EXPECT_EQ(text.size() - 2, stream.bytesLeft());
    float x = 0;
    ASSERT_EQ(ScanStatus::Converted, stream.readFloat(&x));
    EXPECT_EQ(3.5f, x);
    EXPECT_EQ(ScanStatus::EndOfInput, stream.readFloat(&x));
    EXPECT_EQ(0u, stream.bytesLeft());
    std::fclose(f);

    // A stream of unknown size is counted by reading it.
    std::FILE* pipe = popen(("cat " + std::string(path)).c_str(), "r");
    ScanStream piped(pipe, 4);
    ASSERT_EQ(ScanStatus::Converted, piped.readInt(&n));
    EXPECT_EQ(text.size() - 2, piped.bytesLeft());
    ASSERT_EQ(ScanStatus::Converted, piped.readFloat(&x));
    EXPECT_EQ(3.5f, x);
    pclose(pipe);
    std::remove(path);
}

}  // namespace
