// Turns fuzz bytes into floats that reach the interesting cases often: small
// grid values (so that points coincide and edges line up), the special
// values (NaN, infinities, the extremes, subnormals, signed zero) and raw
// bit patterns.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzz {

class FloatSource {
  public:
    FloatSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t left() const { return size_ - at_; }
    bool empty() const { return at_ == size_; }

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    float Float() {
        const uint8_t selector = Byte();
        if (selector < 0x80) {
            // Halves from -16 to 15.5.
            return (static_cast<int>(selector) - 32) * 0.5f;
        }
        if (selector < 0xf0) {
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) {
                bits = bits << 8 | Byte();
            }
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        static const float kSpecial[16] = {
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            FLT_MAX,
            -FLT_MAX,
            FLT_MIN,
            std::numeric_limits<float>::denorm_min(),
            -0.0f,
            1e-30f,
            1e30f,
            -1e30f,
            1e-5f,
            1e-8f,
            5e-9f,
            1.0f + FLT_EPSILON,
            0.1f,
        };
        return kSpecial[selector - 0xf0];
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz
