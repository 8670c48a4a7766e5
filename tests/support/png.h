// A small PNG reader for screenshots: 8-bit RGB or RGBA, not interlaced, as
// headless Chromium writes them. Enough to tell a page from a blank one.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvel_test {

// Decoded pixels with the row filters undone. channels is 3 for RGB and 4 for RGBA; width 0 marks
// a failed read.
struct Image {
    unsigned width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;  // rows of width * channels bytes
};

// Empty image (width 0) when the file is no PNG this reader handles.
inline Image read_png(const std::string& data) {
    Image img;
    // The first eight bytes must be the PNG signature.
    if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return img;
    // Reads a big-endian 32-bit number, the byte order PNG uses for lengths and sizes.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    std::string idat;
    unsigned depth = 0, type = 0, interlace = 0;
    // A chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so 12 + len bytes;
    // CRCs are not checked. A chunk running past the end fails the read.
    for (size_t at = 8; at + 12 <= data.size();) {
        const uint32_t len = be32(at);
        const std::string kind = data.substr(at + 4, 4);
        if (at + 12 + len > data.size()) return Image{};
        if (kind == "IHDR") {
            img.width = be32(at + 8);
            img.height = be32(at + 12);
            depth = uint8_t(data[at + 16]);
            type = uint8_t(data[at + 17]);
            interlace = uint8_t(data[at + 20]);
        } else if (kind == "IDAT") {
            // IDAT data is concatenated, since the one zlib stream may be split over several
            // chunks.
            idat += data.substr(at + 8, len);
        } else if (kind == "IEND") {
            break;
        }
        at += 12 + len;
    }
    // Only depth 8, no interlacing and colour type 2 or 6 are handled. A file without IHDR leaves
    // depth 0 and fails here.
    if (depth != 8 || interlace != 0 || (type != 2 && type != 6)) return Image{};
    img.channels = type == 6 ? 4 : 3;
    const size_t stride = size_t(img.width) * img.channels;
    // Each decompressed row is one filter byte and then stride bytes. Width 100 RGBA gives a
    // stride of 400 and 401 bytes per row, and decompression must fill exactly this size.
    std::vector<uint8_t> raw((stride + 1) * img.height);
    uLongf raw_len = raw.size();
    if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(idat.data()),
                   idat.size()) != Z_OK ||
        raw_len != raw.size())
        return Image{};
    img.pixels.assign(stride * img.height, 0);
    const unsigned bpp = img.channels;
    for (unsigned y = 0; y < img.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &img.pixels[y * stride];
        const uint8_t* up = y ? &img.pixels[(y - 1) * stride] : nullptr;
        for (size_t x = 0; x < stride; ++x) {
            // a, b and c are the left, upper and upper-left bytes, taken from output already
            // unfiltered, and 0 outside the image.
            const int a = x >= bpp ? out[x - bpp] : 0, b = up ? up[x] : 0,
                      c = (up && x >= bpp) ? up[x - bpp] : 0;
            int v = in[x];
            switch (filter) {
                case 1: v += a; break;
                case 2: v += b; break;
                case 3: v += (a + b) / 2; break;
                case 4: {
                    // Paeth: predict a + b - c and take the neighbour closest to it, ties going to
                    // a, then b.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                // Filter 0 and unknown types leave the byte as it is.
                default: break;
            }
            // The cast wraps the sum modulo 256, as the filters require.
            out[x] = uint8_t(v);
        }
    }
    return img;
}

}  // namespace tarvel_test
