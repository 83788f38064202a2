// Interleaving of separate channel rows into rows of whole pixels.
#include "assets/texture.h"

// The one sample fills all three colours and alpha is opaque: 0x40 becomes 40 40 40 ff. l needs 4
// * n bytes and must not overlap b, since writing the first pixel would cover samples 1 to 3
// before they are read.
void bwtorgba(unsigned char* b, unsigned char* l, int n) {
    for (int i = 0; i < n; ++i, l += 4) {
        l[0] = l[1] = l[2] = b[i];
        l[3] = 0xff;
    }
}

void latorgba(unsigned char* b, unsigned char* a, unsigned char* l, int n) {
    for (int i = 0; i < n; ++i, l += 4) {
        l[0] = l[1] = l[2] = b[i];
        l[3] = a[i];
    }
}

void rgbtorgba(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* l, int n) {
    for (int i = 0; i < n; ++i, l += 4) {
        l[0] = r[i];
        l[1] = g[i];
        l[2] = b[i];
        l[3] = 0xff;
    }
}

void rgbatorgba(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* a,
                unsigned char* l, int n) {
    for (int i = 0; i < n; ++i, l += 4) {
        l[0] = r[i];
        l[1] = g[i];
        l[2] = b[i];
        l[3] = a[i];
    }
}

// One byte per pixel on both sides, so this is a plain copy.
void bwtobw(unsigned char* b, unsigned char* l, int n) {
    for (int i = 0; i < n; ++i)
        l[i] = b[i];
}

void latola(unsigned char* b, unsigned char* a, unsigned char* l, int n) {
    for (int i = 0; i < n; ++i, l += 2) {
        l[0] = b[i];
        l[1] = a[i];
    }
}

// Pixels are packed three bytes apart with no padding, so l needs 3 * n bytes.
void rgbtorgb(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* l, int n) {
    for (int i = 0; i < n; ++i, l += 3) {
        l[0] = r[i];
        l[1] = g[i];
        l[2] = b[i];
    }
}
