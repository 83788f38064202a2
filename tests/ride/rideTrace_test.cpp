/*
 * Pins down the CSV text of a ride trace, first one formatted row at a time, then as a file on
 * disk. The file test builds its expected text with the same FormatTraceRow that the row tests
 * check against literal lines, so a wrong format shows up only in the row tests.
 */
#include "ride/rideTrace.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "assets/tempDir.h"
#include "ride/textFile.h"

using snowsled::FormatTraceRow;
using snowsled::TraceRow;

namespace {

TEST(RideTrace, ARowIsTheStepItsRideTimeTheCentreAsPrintedAndTheMotion) {
    const struct {
        // The row holds no time: the second column comes from the step at 120 steps a second, so
        // step 1 gives 0.008333 and 36000 gives 300.
        TraceRow row;
        const char* line;
    } cases[] = {
        {{1, 0.1f, 0.24f, -0.3f, 0.0, -0.25, -1.0, 0.0, false},
         "1,0.008333,0.100000,0.240000,-0.300000,0.000000,-0.250000,-1.000000,0.000000,0\n"},
        {{120, -12.5f, 3.0f, -40.125f, 1.5, -2.0000004, -13.25, 37.5, true},
         "120,1.000000,-12.500000,3.000000,-40.125000,1.500000,-2.000000,-13.250000,37.500000,1\n"},
        {{36000, 1e-7f, 0.0f, -0.0f, -0.0, 1e-9, 0.0, -720.0, false},
         "36000,300.000000,0.000000,0.000000,-0.000000,-0.000000,0.000000,0.000000,-720.000000,"
         "0\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, FormatTraceRow(c.row));
    }
    // The centre is printed as the position lines print it: "%f".
    const float x = -3.14159274f;
    char position[64];
    std::snprintf(position, sizeof position, "posX: %f", x);
    const std::string row = FormatTraceRow({5, x, 0.0f, 0.0f, 0.0, 0.0, 0.0, 0.0, false});
    // Offset 6 skips "posX: "; the search from 2 passes the comma after "5" and finds the one
    // before x, whose text "-3.141593" is 9 characters.
    EXPECT_EQ(std::string(position).substr(6), row.substr(row.find(',', 2) + 1, 9));
}

TEST(RideTrace, TheWidestNumbersStillMakeOneWholeLine) {
    // Printed with "%f", each DBL_MAX takes 309 digits before the point, so this line exceeds 900
    // characters.
    const TraceRow row{INT64_MAX, -FLT_MAX, FLT_MAX,      -FLT_MAX, -DBL_MAX,
                       DBL_MAX,   -DBL_MAX, std::nan(""), true};
    const std::string line = FormatTraceRow(row);
    EXPECT_EQ('\n', line.back());
    EXPECT_EQ(9, std::count(line.begin(), line.end(), ','));
    EXPECT_NE(std::string::npos, line.find(",nan,1\n")) << line;
}

TEST(RideTrace, TheFileHasTheHeaderThenEveryRowWrittenOnceFlushed) {
    TempDir dir;
    const std::string path = dir.File("ride.csv");
    snowsled::LineWriter trace;
    ASSERT_TRUE(trace.Open(path, snowsled::kTraceHeader));
    // The header must be readable before any Flush.
    EXPECT_EQ("step,t,x,y,z,vx,vy,vz,heading,airborne\n", FileText(path));
    std::string expected = "step,t,x,y,z,vx,vy,vz,heading,airborne\n";
    for (int step = 1; step <= 300; ++step) {
        const TraceRow row{step, 0.5f * step, 1.0f, -0.25f * step, 0.1, -0.2, -0.3, 0.5, false};
        trace.Write(FormatTraceRow(row));
        expected += FormatTraceRow(row);
        if (step % 7 == 0) {
            trace.Flush();
            EXPECT_EQ(expected, FileText(path)) << step;
        }
    }
    // The loop last flushes at step 294, so rows 295 to 300 depend on this call.
    trace.Flush();
    EXPECT_EQ(expected, FileText(path));
}

}  // namespace
