// A small seeded generator whose sequence is the same on every platform and
// library (the standard distributions are not), so a seed always gives the
// same scene.
#pragma once

#include <cstdint>

class SceneRandom {
  public:
    // Streams with the same seed but another salt are independent, so adding
    // draws to one part of the scene leaves the others unchanged.
    explicit SceneRandom(std::uint64_t seed, std::uint64_t salt = 0)
        : state(seed * 0x9E3779B97F4A7C15ull ^ (salt + 0x632BE59BD9B4E019ull)) {}

    // SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
    // generators", 2014).
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), from the top 53 bits.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }

  private:
    std::uint64_t state;
};
