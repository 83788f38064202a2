// SGI image files (verbatim or run-length encoded, one byte per channel)
// read into RGBA or native-channel pixel buffers.
#pragma once

#include <cstdio>

// An open image. The six header words come first, in the file's order.
struct _ImageRec {
    unsigned short magic;
    unsigned short format;  // STORAGE in the high byte, BPC in the low byte
    unsigned short dimension;
    unsigned short width;
    unsigned short height;
    unsigned short channels;
    FILE* stream;
    unsigned char* rowBuffer;  // 256 * width bytes
    unsigned int* rowOffsets;  // height * channels entries (run-length images only)
    unsigned int* rowLengths;
};

void ConvertShort(unsigned short* array, long length);
void ConvertLong(unsigned int* array, long length);

_ImageRec* ImageOpen(const char* fileName);
void ImageClose(_ImageRec* image);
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
// height and channel count written through the three pointers.
unsigned char* read_texture(const char* name, int* width, int* height, int* components);
unsigned char* read_sgi(const char* name, int* width, int* height, int* components);
