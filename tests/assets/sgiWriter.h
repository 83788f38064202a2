// A small SGI image writer for fixtures: header, verbatim planes, and
// run-length rows laid out in any order. Planes are channel-major: the byte
// of pixel x in row y of channel z is at (z * ysize + y) * xsize + x.
#pragma once

#include <cstdint>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace sgiwriter {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::size_t at, unsigned value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

inline void Put32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline Bytes Header(unsigned storage, unsigned bpc, unsigned xsize, unsigned ysize,
                    unsigned zsize) {
    Bytes out(512, 0);
    Put16(out, 0, 474);
    out[2] = static_cast<std::uint8_t>(storage);
    out[3] = static_cast<std::uint8_t>(bpc);
    Put16(out, 4, zsize > 1 ? 3 : 2);
    Put16(out, 6, xsize);
    Put16(out, 8, ysize);
    Put16(out, 10, zsize);
    Put32(out, 16, 255);  // PIXMAX
    return out;
}

inline Bytes Verbatim(unsigned xsize, unsigned ysize, unsigned zsize, const Bytes& planes,
                      unsigned storage = 0) {
    Bytes out = Header(storage, 1, xsize, ysize, zsize);
    out.insert(out.end(), planes.begin(), planes.end());
    return out;
}

// Runs of three or more equal bytes become run packets, the rest literal
// packets; the row ends with the zero packet.
inline Bytes EncodeRow(const std::uint8_t* row, std::size_t n) {
    Bytes out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 127 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t start = i, count = 0;
        while (i < n && count < 127) {
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2])
                break;
            ++i;
            ++count;
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | count));
        out.insert(out.end(), row + start, row + start + count);
    }
    out.push_back(0);
    return out;
}

// Encoded rows indexed y + z * ysize, stored in the file in `order` (a
// permutation of the row indices; empty means in index order).
inline Bytes RunLength(unsigned xsize, unsigned ysize, unsigned zsize,
                       const std::vector<Bytes>& rows, std::vector<std::size_t> order = {}) {
    Bytes out = Header(1, 1, xsize, ysize, zsize);
    const std::size_t count = rows.size();
    out.resize(512 + 8 * count, 0);
    if (order.empty()) {
        order.resize(count);
        std::iota(order.begin(), order.end(), 0);
    }
    for (std::size_t i : order) {
        Put32(out, 512 + 4 * i, static_cast<std::uint32_t>(out.size()));
        Put32(out, 512 + 4 * (count + i), static_cast<std::uint32_t>(rows[i].size()));
        out.insert(out.end(), rows[i].begin(), rows[i].end());
    }
    return out;
}

inline Bytes RunLengthImage(unsigned xsize, unsigned ysize, unsigned zsize, const Bytes& planes,
                            std::vector<std::size_t> order = {}) {
    std::vector<Bytes> rows;
    for (std::size_t i = 0; i < std::size_t{ysize} * zsize; ++i)
        rows.push_back(EncodeRow(planes.data() + i * xsize, xsize));
    return RunLength(xsize, ysize, zsize, rows, std::move(order));
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

}  // namespace sgiwriter
