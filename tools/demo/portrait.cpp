/*
 * Paints a small picture in memory and writes it out as a bitmap file. writePortrait lays flat
 * shapes on a Canvas from back to front, so a later shape covers an earlier one and the order of
 * the calls makes the picture. The initials are cut into UTF-8 characters, looked up in a table of
 * dot patterns and drawn as small squares. Nothing reaches the disk until the painting is
 * finished, and the result of that one write is the result of the whole call.
 */
#include "tools/demo/portrait.h"

#include <cstdio>
#include <map>
#include <vector>

namespace norvala::demo {

namespace {

// A 5x7 capital letter: seven rows, '#' set.
using Glyph = const char* [7];

// The patterns and the map are static, built on the first call, so the pointers handed out stay
// valid for the rest of the program.
const std::map<std::string, const char* const*>& glyphs() {
    static const Glyph A = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const Glyph BE = {"#####", "#....", "#....", "####.", "#...#", "#...#", "####."};
    static const Glyph VE = {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."};
    static const Glyph GE = {"#####", "#....", "#....", "#....", "#....", "#....", "#...."};
    static const Glyph DE = {"..##.", ".#.#.", ".#.#.", ".#.#.", ".#.#.", "#####", "#...#"};
    static const Glyph E = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
    static const Glyph ZHE = {"#.#.#", "#.#.#", ".###.", "..#..", ".###.", "#.#.#", "#.#.#"};
    static const Glyph ZE = {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."};
    static const Glyph I = {"#...#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#"};
    static const Glyph IK = {"#.#.#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#"};
    static const Glyph KA = {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"};
    static const Glyph EL = {"..###", ".#..#", ".#..#", ".#..#", ".#..#", ".#..#", "#...#"};
    static const Glyph EM = {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"};
    static const Glyph EN = {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const Glyph O = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
    static const Glyph PE = {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#"};
    static const Glyph ER = {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."};
    static const Glyph ES = {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."};
    static const Glyph TE = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
    static const Glyph U = {"#...#", "#...#", "#...#", ".####", "....#", "#...#", ".###."};
    static const Glyph EF = {"..#..", ".###.", "#.#.#", "#.#.#", ".###.", "..#..", "..#.."};
    static const Glyph HA = {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"};
    static const Glyph TSE = {"#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "#####", "....#"};
    static const Glyph CHE = {"#...#", "#...#", "#...#", ".####", "....#", "....#", "....#"};
    static const Glyph SHA = {"#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#####"};
    static const Glyph SHCHA = {"#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#####", "....#"};
    static const Glyph EE = {".###.", "#...#", "....#", ".####", "....#", "#...#", ".###."};
    static const Glyph YU = {"#..#.", "#.#.#", "#.#.#", "###.#", "#.#.#", "#.#.#", "#..#."};
    static const Glyph YA = {".####", "#...#", "#...#", ".####", "..#.#", ".#..#", "#...#"};
    // The keys are whole UTF-8 strings. Latin capitals that look like a Cyrillic letter share its
    // pattern by shape and not by sound: Latin "P" draws ER, "H" draws EN and "B" draws VE. Small
    // letters have no entry and are therefore left out of the picture.
    static const std::map<std::string, const char* const*> m = {
        {"А", A},   {"Б", BE},  {"В", VE},   {"Г", GE},  {"Д", DE},    {"Е", E},   {"Ё", E},
        {"Ж", ZHE}, {"З", ZE},  {"И", I},    {"Й", IK},  {"К", KA},    {"Л", EL},  {"М", EM},
        {"Н", EN},  {"О", O},   {"П", PE},   {"Р", ER},  {"С", ES},    {"Т", TE},  {"У", U},
        {"Ф", EF},  {"Х", HA},  {"Ц", TSE},  {"Ч", CHE}, {"Ш", SHA},   {"Щ", SHCHA}, {"Э", EE},
        {"Ю", YU},  {"Я", YA},  {"A", A},    {"B", VE},  {"E", E},     {"H", EN},  {"K", KA},
        {"M", EM},  {"O", O},   {"P", ER},   {"C", ES},  {"T", TE},    {"X", HA},
    };
    return m;
}

// The UTF-8 characters of text, one string each.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xD0 >> 5 is 6, so a Cyrillic letter
        // takes 2 bytes, and the bytes D0 90 D0 91 become two strings. substr stops at the end of
        // the text, so a character cut short gives a shorter string and the loop still ends.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Pixels are 0xRRGGBB values held row by row with the top row first, so (x, y) is at y * w_ + x.
class Canvas {
public:
    Canvas(int w, int h, uint32_t fill) : w_(w), h_(h), px_(std::size_t(w * h), fill) {}
    // Points outside the picture are dropped here, which lets shapes run over the edge. The
    // shoulders, for example, reach down to y 190 in a picture 160 high.
    void set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[std::size_t(y * w_ + x)] = c;
    }
    // The ellipse centred at (cx, cy) with radii rx, ry; from row y0 down only.
    void ellipse(double cx, double cy, double rx, double ry, uint32_t c, int y0 = 0) {
        for (int y = y0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                // The test uses the centre of the pixel, hence the 0.5. With cx 60 and rx 26,
                // column 85 gives 25.5 / 26 and is inside near the middle row, while column 86
                // gives 26.5 / 26 and is outside.
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) set(x, y, c);
            }
    }
    // x1 and y1 are not painted themselves, so rect(49, 62, 54, 66) covers 5 by 4 pixels and
    // neighbouring rectangles meet without overlapping.
    void rect(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c);
    }
    // The background darkened towards the bottom, for some depth.
    void shade(uint32_t base) {
        for (int y = 0; y < h_; ++y) {
            // The factor is 1.0 in the top row and about 0.65 in the bottom one. 0.35 * y is
            // worked out first, in floating point, so the division by h_ does not cut it to zero.
            const double f = 1.0 - 0.35 * y / h_;
            const uint32_t r = uint32_t(((base >> 16) & 0xFF) * f), g = uint32_t(((base >> 8) & 0xFF) * f),
                           b = uint32_t((base & 0xFF) * f);
            for (int x = 0; x < w_; ++x) set(x, y, (r << 16) | (g << 8) | b);
        }
    }
    bool writeBmp(const std::string& path) const {
        // BMP rows are padded to a multiple of 4 bytes. A width of 120 gives 360, which needs no
        // padding; a width of 121 would give 363 and be rounded up to 364.
        const int rowBytes = (w_ * 3 + 3) & ~3;
        // The 54 bytes are the file header of 14 and the info header of 40. Header fields not set
        // below stay 0 from the vector's fill.
        const uint32_t dataSize = uint32_t(rowBytes * h_), fileSize = 54 + dataSize;
        std::vector<uint8_t> out(fileSize, 0);
        // BMP numbers are little-endian; writing them byte by byte gives the same file whatever
        // the byte order of the machine.
        auto u16 = [&](std::size_t at, uint32_t v) {
            out[at] = uint8_t(v);
            out[at + 1] = uint8_t(v >> 8);
        };
        auto u32 = [&](std::size_t at, uint32_t v) {
            u16(at, v & 0xFFFF);
            u16(at + 2, v >> 16);
        };
        out[0] = 'B';
        out[1] = 'M';
        u32(2, fileSize);
        u32(10, 54);         // pixel data offset
        u32(14, 40);         // info header size
        u32(18, uint32_t(w_));
        u32(22, uint32_t(h_));  // positive: bottom-up rows
        u16(26, 1);          // planes
        u16(28, 24);         // bits per pixel
        u32(34, dataSize);
        u32(38, 2835);       // 72 dpi
        u32(42, 2835);
        for (int y = 0; y < h_; ++y) {
            // Row 0 of the canvas is the top of the picture but goes last in the file, to match
            // the positive height in the header.
            uint8_t* row = out.data() + 54 + std::size_t(rowBytes) * std::size_t(h_ - 1 - y);
            for (int x = 0; x < w_; ++x) {
                const uint32_t c = px_[std::size_t(y * w_ + x)];
                // The file wants blue, green, red. Blue is the low byte of the colour, so shifting
                // by 0, 8 and 16 gives that order.
                row[x * 3] = uint8_t(c);
                row[x * 3 + 1] = uint8_t(c >> 8);
                row[x * 3 + 2] = uint8_t(c >> 16);
            }
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its own result counts too, since buffered bytes may fail to reach the disk only then.
        return std::fclose(f) == 0 && ok;
    }

private:
    int w_, h_;
    std::vector<uint32_t> px_;
};

// Scales each channel on its own and cuts off the fraction: 0xFFFFFF with 0.5 gives 0x7F7F7F. f
// must lie between 0 and 1, or a channel could spill into the next one.
uint32_t darker(uint32_t c, double f) {
    return (uint32_t(((c >> 16) & 0xFF) * f) << 16) | (uint32_t(((c >> 8) & 0xFF) * f) << 8) |
           uint32_t((c & 0xFF) * f);
}

}  // namespace

bool writePortrait(const std::string& path, const PortraitStyle& s, const std::string& initials) {
    const int w = kPortraitWidth, h = kPortraitHeight;
    Canvas c(w, h, s.background);
    c.shade(s.background);
    // Long hair falls behind the shoulders.
    if (s.longHair) c.rect(32, 40, 88, 112, s.hair);
    // Shoulders in the coat, with the neck and a collar.
    c.ellipse(60, 150, 52, 40, s.coat, 112);
    c.rect(52, 92, 68, 116, darker(s.skin, 0.92));
    // The collar ellipse is centred on row 112 and drawn from that row down, so just its lower
    // half shows below the neck.
    c.ellipse(60, 112, 12, 8, darker(s.coat, 0.85), 112);
    // Head, hair on top.
    c.ellipse(60, 62, 26, 34, s.skin);
    // Hair covers rows 24 to 67, part of the face included. The next ellipse paints skin back from
    // row 50 down, which leaves a hairline there and a strip of hair at the sides.
    c.ellipse(60, 46, 28, 22, s.hair, 0);
    c.ellipse(60, 66, 24, 28, s.skin, 50);
    // Eyes.
    c.rect(49, 62, 54, 66, 0x302820);
    c.rect(66, 62, 71, 66, 0x302820);
    // A mouth.
    c.rect(54, 80, 66, 82, darker(s.skin, 0.7));
    // The initials on a dark band at the bottom, each letter 3x scaled.
    c.rect(0, h - 28, w, h, 0x283848);
    std::vector<const char* const*> letters;
    for (const std::string& ch : characters(initials)) {
        auto it = glyphs().find(ch);
        if (it != glyphs().end()) letters.push_back(it->second);
    }
    // Each letter is 5 columns wide with one empty column after it, so the next one starts 18
    // pixels further on.
    const int scale = 3, advance = 6 * scale;
    // The gap after the last letter is not counted in the width, hence the + scale. Three letters
    // give (120 - 54 + 3) / 2 = 34 and fill columns 34 to 84.
    int x0 = (w - int(letters.size()) * advance + scale) / 2;
    const int y0 = h - 28 + (28 - 7 * scale) / 2;
    for (const char* const* g : letters) {
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g[row][col] == '#') c.rect(x0 + col * scale, y0 + row * scale, x0 + (col + 1) * scale,
                                               y0 + (row + 1) * scale, 0xFFFFFF);
        x0 += advance;
    }
    return c.writeBmp(path);
}

}  // namespace norvala::demo
