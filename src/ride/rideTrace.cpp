#include "ride/rideTrace.h"

#include <cinttypes>

#include "ride/rideLaw.h"

namespace snowsled {

std::string FormatTraceRow(const TraceRow& row) {
    // Room for the widest numbers: floats print at most 47 characters with
    // "%f", doubles 317.
    char line[2048];
    const double t = static_cast<double>(row.step) / kRideStepsPerSecond;
    std::snprintf(line, sizeof line, "%" PRId64 ",%.6f,%f,%f,%f,%.6f,%.6f,%.6f,%.6f,%d\n", row.step,
                  t, row.x, row.y, row.z, row.vx, row.vy, row.vz, row.heading,
                  row.airborne ? 1 : 0);
    return line;
}

}  // namespace snowsled
