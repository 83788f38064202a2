/*
 * Checks the log of key presses and releases: which keys belong in it, how an event becomes a line
 * of text, and how the text is read back. An event travels from the formatter through the line
 * writer to disk, then through the reader and parser to an equal event. The parser accepts a log
 * whole or refuses it whole with a one-line error. Steps may repeat from one event to the next but
 * may not go back.
 */
#include "ride/keyLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/tempDir.h"
#include "ride/textFile.h"

using snowsled::KeyEvent;
using snowsled::KeyLogReading;
using snowsled::ParseKeyLog;

namespace {

TEST(KeyLog, RideKeysAreThePushesBrakeTurnsStartAndEsc) {
    // Tries every byte value, so capitals, digits and bytes above 127 are shown to be refused, not
    // just assumed to be.
    for (int key = 0; key < 256; ++key) {
        const bool ride =
            std::string("yhbgjr").find(static_cast<char>(key)) != std::string::npos && key != 0;
        EXPECT_EQ(ride || key == 27, snowsled::IsRideKey(static_cast<unsigned char>(key))) << key;
    }
}

TEST(KeyLog, EveryEventIsOneLineThatReadsBack) {
    // Several events share a step, so their order has to come from the order of the lines. The
    // last one holds the largest step a 64-bit signed number can carry.
    const std::vector<KeyEvent> events = {
        {0, 'y', true},        {0, 'y', false},   {7, 'g', true},   {31, 'g', false},
        {31, 'b', true},       {400, 'b', false}, {400, 'j', true}, {401, 'j', false},
        {401, 'h', true},      {402, 'h', false}, {999, 'r', true}, {999, 'r', false},
        {INT64_MAX, 27, true},
    };
    std::string text = std::string(snowsled::kKeyLogHeader) + "\n";
    for (const KeyEvent& e : events) {
        const std::string line = snowsled::FormatKeyEvent(e);
        EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n'));
        EXPECT_EQ('\n', line.back());
        text += line;
    }
    EXPECT_NE(std::string::npos, text.find("\n7 down g\n31 up g\n")) << text;
    // Esc is a control character, code 27, so it is written as a word where the other keys are
    // written as themselves.
    EXPECT_NE(std::string::npos, text.find("\n9223372036854775807 down esc\n")) << text;
    const KeyLogReading r = ParseKeyLog(text, "keys");
    EXPECT_EQ("", r.error);
    EXPECT_EQ(events, r.events);
}

TEST(KeyLog, CommentsBlankLinesAndWindowsLineEndsSayNothing) {
    const KeyLogReading r = ParseKeyLog(
        "snowsled keys 1\r\n# a ride\r\n\r\n  12\tdown   y \r\n\n# pushed\n12 up y", "keys");
    EXPECT_EQ("", r.error);
    EXPECT_EQ((std::vector<KeyEvent>{{12, 'y', true}, {12, 'y', false}}), r.events);
}

TEST(KeyLog, ADamagedFileIsRefusedInOneLineWithNothingInIt) {
    const std::string header = "snowsled keys 1\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: not a key file (it is empty)"},
        {"snowsled keys 2\n0 down y\n", "line 1: not a key file"},
        {"0 down y\n", "line 1: not a key file"},
        {" snowsled keys 1\n", "line 1: not a key file"},
        {header + "0 down y\n5 down\n", "line 3: expected \"STEP down|up KEY\""},
        {header + "0 down y x\n", "line 2: expected \"STEP down|up KEY\""},
        {header + "-1 down y\n", "line 2: the step is not a whole number"},
        {header + "+1 down y\n", "line 2: the step is not a whole number"},
        {header + "1.5 down y\n", "line 2: the step is not a whole number"},
        {header + "1e3 down y\n", "line 2: the step is not a whole number"},
        {header + "9223372036854775808 down y\n", "line 2: the step is not a whole number"},
        {header + "0 press y\n", "line 2: expected \"down\" or \"up\" after the step"},
        {header + "0 down Y\n", "line 2: not a ride key (y h b g j r esc)"},
        {header + "0 down a\n", "line 2: not a ride key"},
        {header + "0 down escape\n", "line 2: not a ride key"},
        {header + "5 down y\n\n# back\n4 up y\n", "line 5: the step goes back from 5 to 4"},
        {header + std::string("0 down y\0\n", 10), "line 2: not a ride key"},
        // A line cut short by a crash while it was written.
        {header + "0 down y\n12 do", "line 3: expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const KeyLogReading r = ParseKeyLog(c.text, "ride.keys");
        EXPECT_TRUE(r.events.empty());
        EXPECT_EQ(0u, r.error.find(std::string("Error: ride.keys: ") + c.error)) << r.error;
        EXPECT_EQ(std::string::npos, r.error.find('\n'));
    }
}

TEST(KeyLog, AFileWrittenLineByLineReadsBackAfterEveryEvent) {
    TempDir dir;
    const std::string path = dir.File("ride.keys");
    snowsled::LineWriter writer;
    ASSERT_TRUE(writer.Open(path, snowsled::kKeyLogHeader));
    // The header is already on disk before any Write or Flush, so a ride that ends without a key
    // still leaves a valid log.
    EXPECT_EQ("snowsled keys 1\n", FileText(path));
    const std::vector<KeyEvent> events = {{3, 'y', true}, {3, 'y', false}, {40, 27, true}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        writer.Write(snowsled::FormatKeyEvent(events[i]));
        // The reader opens the file separately while the writer still holds it, so it sees only
        // what has been flushed.
        writer.Flush();
        // On disk, as a ride killed now would leave it.
        const KeyLogReading r = snowsled::ReadKeyLogFile(path);
        EXPECT_EQ("", r.error);
        // After event i the file must hold exactly the first i + 1 events.
        EXPECT_EQ(std::vector<KeyEvent>(events.begin(), events.begin() + i + 1), r.events);
    }
}

TEST(KeyLog, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    TempDir dir;
    const std::string missing = dir.File("none.keys");
    // Unlike a missing course, a missing key log is an error, and it carries the system's own
    // reason.
    EXPECT_EQ("Error: cannot read the key file " + missing + ": No such file or directory",
              snowsled::ReadKeyLogFile(missing).error);
    EXPECT_EQ("Error: cannot read the key file " + dir.Path().string() + ": Is a directory",
              snowsled::ReadKeyLogFile(dir.Path().string()).error);
    snowsled::LineWriter writer;
    // Open does not create missing parent folders; it returns false and leaves the writer closed.
    EXPECT_FALSE(writer.Open(dir.File("no/such/folder/ride.keys"), snowsled::kKeyLogHeader));
    EXPECT_FALSE(writer.IsOpen());
    // Nothing to write to, and no harm.
    writer.Write("0 down y\n");
    writer.Flush();
}

}  // namespace
