#include "assets/triangleReader.h"

#include <algorithm>
#include <future>
#include <vector>

#include "assets/numberScan.h"
#include "math/hugePages.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The last white space in [begin, end), or null when there is none.
const char* LastSpace(const char* begin, const char* end) {
    for (const char* p = end; p != begin;) {
        if (IsSpace(*--p)) {
            return p;
        }
    }
    return nullptr;
}

// Where a piece that starts at `from` ends: at the first white space at
// least `bytes` on, or at `limit` (white space, or the end of all text).
const char* PieceEnd(const char* from, const char* limit, std::size_t bytes) {
    if (static_cast<std::size_t>(limit - from) <= bytes) {
        return limit;
    }
    const char* p = from + bytes;
    while (p != limit && !IsSpace(*p)) {
        ++p;
    }
    return p;
}

// Puts numbers into the records one after another, a record at a time.
class Placer {
  public:
    Placer(Triangle* out, int count) : out(out), count(count) {}

    bool Full() const { return complete == count; }
    int Complete() const { return complete; }
    // Numbers still wanted.
    std::size_t Wanted() const {
        return static_cast<std::size_t>(count - complete) * kNumbersPerTriangle -
               static_cast<std::size_t>(held);
    }

    void Put(float value) {
        numbers[held++] = value;
        if (held == kNumbersPerTriangle) {
            out[complete++] = TriangleFromNumbers(numbers);
            held = 0;
        }
    }
    // Numbers that finish the record under way; 0 between records.
    std::size_t Lead() const {
        return held == 0 ? 0 : static_cast<std::size_t>(kNumbersPerTriangle - held);
    }
    // Puts the first of `count` numbers in turn, as long as any are wanted;
    // answers how many it took.
    std::size_t Put(const float* values, std::size_t count) {
        std::size_t i = 0;
        for (; i < count && !Full(); ++i) {
            Put(values[i]);
        }
        return i;
    }

    // Takes as many whole records from the front of `values` as are wanted,
    // leaving them for another thread to write: answers where they go, with
    // their numbers. Takes none while a record is half done.
    struct Records {
        const float* numbers;
        Triangle* out;
        int count;
    };
    Records TakeWhole(const float* values, std::size_t count) {
        const std::size_t whole = held == 0 ? count / kNumbersPerTriangle : 0;
        const int taken =
            static_cast<int>(std::min(whole, static_cast<std::size_t>(this->count - complete)));
        Records records{values, out + complete, taken};
        complete += taken;
        return records;
    }

  private:
    Triangle* out;
    int count;
    int complete = 0;
    float numbers[kNumbersPerTriangle];
    int held = 0;
};

void WriteRecords(Placer::Records records) {
    for (int i = 0; i < records.count; ++i) {
        records.out[i] = TriangleFromNumbers(records.numbers + i * kNumbersPerTriangle);
    }
}

// Faults in the memory of the records that the second piece, of `numbers`
// numbers, will fill: they follow the first piece's records, which start at
// `first` and are taken to be about as many. This thread writes its own
// piece's records as it scans, and the first touch of fresh memory costs
// about as much as the scanning; so the helper takes that touch on for its
// piece's records, and the two threads finish a round closer together.
void PrepareSecondRecords(Triangle* out, int count, int first, std::size_t numbers) {
    const std::size_t records = numbers / kNumbersPerTriangle;
    const std::size_t total = static_cast<std::size_t>(count);
    const std::size_t begin = std::min(static_cast<std::size_t>(first) + records, total);
    const std::size_t end = std::min(begin + records, total);
    pages::Populate(out + begin, (end - begin) * sizeof(Triangle));
}

struct PieceScanned {
    bool failed;        // a number failed, or the text ended
    ScanStatus status;  // when failed
    const char* next;   // where the scan stopped
};

// Scans the numbers of [from, to) until `wanted` are taken or one fails,
// handing them to `take` a batch at a time. The text after `to` is white
// space, or nothing when `textEnds`; so a number starting before `to` ends
// before it, and running into `to` is running into the end only when
// `textEnds`.
template <typename Take>
PieceScanned ScanPiece(const char* from, const char* to, bool textEnds, std::size_t wanted,
                       Take&& take) {
    constexpr std::size_t kBatch = 4096;
    float batch[kBatch];
    const char* p = from;
    while (wanted > 0) {
        const ScanRun run = ScanFloats(p, to, true, batch, std::min(wanted, kBatch));
        take(batch, run.count);
        wanted -= run.count;
        p = run.next;
        if (run.status == ScanStatus::EndOfInput && !textEnds) {
            return {false, run.status, to};
        }
        if (run.status != ScanStatus::Converted) {
            return {true, run.status, run.next};
        }
    }
    return {false, ScanStatus::Converted, p};
}

// The text of the next round, read on until it holds a whole number: up to
// its last white space, or all of it at the end.
struct RoundText {
    ScanStream::Text text;
    const char* limit;
};

RoundText NextText(ScanStream& in) {
    for (;;) {
        const ScanStream::Text text = in.unread();
        // Numbers that start before the last white space end before it; the
        // text after it may go on in the next block.
        const char* limit = text.final ? text.end : LastSpace(text.begin, text.end);
        if (limit != nullptr && (limit != text.begin || text.final)) {
            return {text, limit};
        }
        in.readMore();
    }
}

}  // namespace

Triangle TriangleFromNumbers(const float* numbers) {
    Triangle t;
    for (int k = 0; k < 3; ++k) {
        const float* corner = numbers + 6 * k;
        t.normal[k] = {corner[0], corner[1], corner[2]};
        t.vertex[k] = {corner[3], corner[4], corner[5]};
    }
    t.faceNormal = FaceNormal(t.vertex[0], t.vertex[1], t.vertex[2]);
    return t;
}

TrianglesRead ReadTrianglesInTurn(ScanStream& in, Triangle* out, int count) {
    for (int complete = 0; complete < count; ++complete) {
        float numbers[kNumbersPerTriangle];
        const ScanStatus s = in.readFloats(numbers, kNumbersPerTriangle);
        if (s != ScanStatus::Converted) {
            return {complete, s};
        }
        out[complete] = TriangleFromNumbers(numbers);
    }
    return {count, ScanStatus::Converted};
}

namespace {

// Starts the helper on the second piece, [middle, last): it scans the
// piece's numbers into *second and faults in the memory they will most
// likely go to, after the records the first piece may complete.
std::future<PieceScanned> ScanSecondPiece(std::vector<float>* second, const char* middle,
                                          const char* last, bool endsText, const Placer& placer,
                                          Triangle* out, int count) {
    second->clear();
    const std::size_t wanted = placer.Wanted();
    const int first = placer.Complete();
    return std::async(
        std::launch::async, [second, middle, last, endsText, wanted, out, count, first] {
            const PieceScanned scanned = ScanPiece(
                middle, last, endsText, wanted, [second](const float* values, std::size_t n) {
                    second->insert(second->end(), values, values + n);
                });
            PrepareSecondRecords(out, count, first, second->size());
            return scanned;
        });
}

// Places the second piece's numbers after the first piece's: the few at
// either end one by one, the whole records between them handed back in
// *waiting, to be written on a thread of their own. Returns where reading
// stopped: once the last number wanted is placed, right after it, however
// far the helper went on.
PieceScanned PlaceSecondPiece(Placer* placer, const std::vector<float>& second,
                              const PieceScanned& after, const char* middle, const char* last,
                              bool endsText, Placer::Records* waiting) {
    const float* values = second.data();
    const std::size_t n = second.size();
    std::size_t used = placer->Put(values, std::min(n, placer->Lead()));
    *waiting = placer->TakeWhole(values + used, n - used);
    used += static_cast<std::size_t>(waiting->count) * kNumbersPerTriangle;
    used += placer->Put(values + used, n - used);
    return placer->Full()
               ? ScanPiece(middle, last, endsText, used, [](const float*, std::size_t) {})
               : after;
}

}  // namespace

TrianglesRead ReadTriangles(ScanStream& in, Triangle* out, int count, TextPieces pieces) {
    Placer placer(out, count);
    auto place = [&placer](const float* values, std::size_t n) { placer.Put(values, n); };
    // The helper scans the second piece into `second`, since where its
    // numbers go is known only once the first piece is placed, and faults in
    // the memory they will most likely go to. Its whole records are then
    // written on a thread of their own while this one reads the next text;
    // this one places the few numbers at either end.
    std::vector<float> second;
    Placer::Records waiting{nullptr, nullptr, 0};
    while (!placer.Full()) {
        std::future<void> writer;
        if (waiting.count > 0) {
            writer = std::async(std::launch::async, WriteRecords, waiting);
        }
        const RoundText round = NextText(in);
        if (writer.valid()) {
            writer.get();
        }
        waiting.count = 0;

        const ScanStream::Text text = round.text;
        const char* middle = PieceEnd(text.begin, round.limit, pieces.pieceBytes);
        const char* last = PieceEnd(middle, round.limit, pieces.pieceBytes);
        const bool endsText = text.final && last == text.end;

        std::future<PieceScanned> helper;
        if (pieces.twoThreads && middle != last) {
            helper = ScanSecondPiece(&second, middle, last, endsText, placer, out, count);
        }
        PieceScanned stopped =
            ScanPiece(text.begin, middle, endsText && middle == last, placer.Wanted(), place);
        const bool firstDecides = stopped.failed || placer.Full();
        if (helper.valid()) {
            const PieceScanned after = helper.get();
            if (!firstDecides) {
                stopped =
                    PlaceSecondPiece(&placer, second, after, middle, last, endsText, &waiting);
            }
        } else if (!firstDecides) {
            stopped = ScanPiece(middle, last, endsText, placer.Wanted(), place);
        }
        in.skipTo(stopped.next);
        if (stopped.failed && !placer.Full()) {
            WriteRecords(waiting);
            return {placer.Complete(), stopped.status};
        }
    }
    WriteRecords(waiting);
    return {placer.Complete(), ScanStatus::Converted};
}
