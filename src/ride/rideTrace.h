// A ride written as it goes, one line of comma-separated values per fixed
// step, for plotting or comparing rides.
#pragma once

#include <cstdint>
#include <string>

namespace snowsled {

constexpr const char* kTraceHeader = "step,t,x,y,z,vx,vy,vz,heading,airborne";

struct TraceRow {
    std::int64_t step;  // fixed steps run, this one included
    float x, y, z;      // the sled's centre, as the position lines print it
    double vx, vy, vz;  // m/s
    double heading;     // degrees, 0 facing -z, positive after a left turn
    bool airborne;
};

// The row's line with its line break; t is the step number in seconds of
// ride, not of the wall clock.
std::string FormatTraceRow(const TraceRow& row);

}  // namespace snowsled
