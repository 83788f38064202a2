// A whole number on the programs' command lines.
#pragma once

#include <cerrno>
#include <cstdlib>

namespace snowsled {

// The whole text must be the number; the C library's conversions stop
// quietly at the first character they cannot use.
inline bool ParseWhole(const char* text, long long* out) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE)
        return false;
    *out = value;
    return true;
}

}  // namespace snowsled
