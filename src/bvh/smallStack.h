// The stack of pending nodes for the tree walks: the first N entries live in
// the walker's own frame, and only a tree deeper than usual spills the rest
// onto the heap. A depth-first walk holds about one entry per level, and
// trees from real meshes are some 20 levels deep.
#pragma once

#include <vector>

// Entries held in the frame by default: room for trees several times
// deeper than real ones before anything spills.
constexpr int kSmallStackEntries = 96;

template <typename T, int N = kSmallStackEntries>
class SmallStack {
  public:
    bool Empty() const { return size == 0; }

    void Push(const T& value) {
        if (size < N) {
            local[size] = value;
        } else {
            spill.push_back(value);
        }
        ++size;
    }

    // The stack must not be empty.
    T Pop() {
        --size;
        if (size < N) {
            return local[size];
        }
        T value = spill.back();
        spill.pop_back();
        return value;
    }

  private:
    T local[N];
    std::vector<T> spill;
    int size = 0;
};
