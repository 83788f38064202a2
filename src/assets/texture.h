// SGI image files (verbatim or run-length encoded, one byte per channel)
// read into RGBA or native-channel pixel buffers.
//
// A file that cannot be opened, or memory the open image cannot get, ends
// the program with status 1. A malformed file (sizes of zero, two bytes per
// channel, tables or rows outside the file, rows that do not expand to
// exactly one row of pixels) is reported as one "Error: ..." line on
// standard error; the whole-file readers then return a null pointer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// An open image. The six header words come first, in the file's order.
struct _ImageRec {
    unsigned short magic;
    unsigned short format;  // STORAGE in the high byte, BPC in the low byte
    unsigned short dimension;
    unsigned short width;
    unsigned short height;
    unsigned short channels;
    // The whole file is read into `bytes` at open, so the stream is closed
    // again straight away and rows expand from memory without a row buffer;
    // both pointers stay null.
    FILE* stream;
    unsigned char* rowBuffer;
    unsigned int* rowOffsets;  // height * channels entries (run-length images only)
    unsigned int* rowLengths;

    std::string path;                       // for messages
    std::vector<unsigned char> bytes;       // the file's content
    std::vector<unsigned int> offsetTable;  // storage behind rowOffsets
    std::vector<unsigned int> lengthTable;  // storage behind rowLengths
    bool failed;                            // a row could not be read
};

void ConvertShort(unsigned short* array, long length);
void ConvertLong(unsigned int* array, long length);

// A new open image, or null after an "Error: ..." line when the header or
// the tables do not describe a readable image.
_ImageRec* ImageOpen(const char* fileName);
void ImageClose(_ImageRec* image);
// Writes row y of channel z (width bytes). A row that is outside the image
// or does not decode is reported, written as zeros, and sets `failed`.
void ImageGetRow(_ImageRec* image, unsigned char* buf, int y, int z);

void bwtorgba(unsigned char* b, unsigned char* l, int n);
void latorgba(unsigned char* b, unsigned char* a, unsigned char* l, int n);
void rgbtorgba(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* l, int n);
void rgbatorgba(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* a,
                unsigned char* l, int n);
void bwtobw(unsigned char* b, unsigned char* l, int n);
void latola(unsigned char* b, unsigned char* a, unsigned char* l, int n);
void rgbtorgb(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* l, int n);

// Whole-file readers: a malloc'd buffer the caller frees, with the width,
// height and channel count written through the three pointers. Rows stay in
// the file's order (the format stores the bottom row first).
unsigned char* read_texture(const char* name, int* width, int* height, int* components);
unsigned char* read_sgi(const char* name, int* width, int* height, int* components);
