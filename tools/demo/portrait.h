#pragma once
// Portrait-like pictures for the demo cards: a coloured background,
// shoulders in a work coat, a head with hair, and the initials on a band,
// written as an uncompressed 24-bit BMP file.
#include <cstdint>
#include <string>

namespace norvala::demo {

struct PortraitStyle {
    uint32_t background = 0x8FA8C8;  // 0xRRGGBB
    uint32_t skin = 0xF0C8A8;
    uint32_t hair = 0x503020;
    uint32_t coat = 0xF4F4F4;
    bool longHair = false;
};

inline constexpr int kPortraitWidth = 120;
inline constexpr int kPortraitHeight = 160;

// initials: up to three capital letters in UTF-8 (Cyrillic or Latin);
// letters without a glyph are left out. False when the file cannot be
// written.
bool writePortrait(const std::string& path, const PortraitStyle& style, const std::string& initials);

}  // namespace norvala::demo
