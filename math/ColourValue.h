#pragma once
// A colour in four floats, nominally 0..1, and its packed 32-bit ARGB form:
// alpha in bits 31..24, then red, green, blue. Vertex colours, text colours
// and the clear colour are packed words.

#include <cstdint>

class ColourValue
{
  public:
    float r, g, b, a;

    constexpr ColourValue(float fR, float fG, float fB, float fA) : r(fR), g(fG), b(fB), a(fA) {}

    constexpr operator std::uint32_t() const
    {
        return (Channel(a) << 24) | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
    }

  private:
    // The upper clamp is tested first and both clamps are inclusive; inside,
    // c·255 + 0.5 truncated rounds halves up. NaN fails every comparison and
    // would reach an undefined conversion, so it lands on the lower clamp.
    static constexpr std::uint32_t Channel(float c)
    {
        if (c >= 1.0f)
            return 255;
        if (!(c > 0.0f))
            return 0;
        return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
    }
};
