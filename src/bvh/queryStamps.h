// Which entries of a per-thread cache the current query has filled. Each
// entry keeps the number of the query that last filled it, so a new query
// forgets them all by counting up instead of clearing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

class QueryStamps {
  public:
    // A new query over `count` entries, none filled yet.
    void Start(std::size_t count) {
        if (++query == 0) {
            // The counter wrapped: forget every entry rather than mistake one.
            std::fill(filledIn.begin(), filledIn.end(), 0u);
            query = 1;
        }
        if (filledIn.size() < count) {
            filledIn.resize(count, 0u);
        }
    }

    // True the first time entry `i` is asked for in this query, which then
    // fills it.
    bool FirstAsk(std::size_t i) {
        if (filledIn[i] == query) {
            return false;
        }
        filledIn[i] = query;
        return true;
    }

  private:
    unsigned query = 0;
    std::vector<unsigned> filledIn;
};
