/*
 * Cuts a square out of an image and resamples an image by area averaging; capture crops a frame
 * once, then scales that square to each icon size. Both functions leave the source alone and
 * answer unusable sizes with an empty image, so callers can test pixels.empty(). The source must
 * hold nWidth * nHeight pixels.
 */
#include "tools/capture/Icon.h"

namespace
{

// How much of source cell [i, i + 1) the span [fFrom, fTo) covers.
double Overlap(int i, double fFrom, double fTo)
{
    // Clips the span to the cell: for i = 1 and the span 0 to 1.5 this leaves 1 to 1.5, so 0.5.
    const double fLow = fFrom > i ? fFrom : i;
    const double fHigh = fTo < i + 1 ? fTo : i + 1;
    return fHigh > fLow ? fHigh - fLow : 0.0;
}

} // namespace

Image CropSquare(const Image& source, int x, int y, int iSize)
{
    Image out;
    if (iSize <= 0 || x < 0 || y < 0 || x + iSize > source.nWidth || y + iSize > source.nHeight)
        return out;
    out.nWidth = out.nHeight = iSize;
    out.pixels.reserve(static_cast<std::size_t>(iSize) * iSize);
    for (int row = y; row < y + iSize; ++row)
        for (int col = x; col < x + iSize; ++col)
            out.pixels.push_back(
                source.pixels[static_cast<std::size_t>(row) * source.nWidth + col]);
    return out;
}

Image ScaleArea(const Image& source, int nWidth, int nHeight)
{
    Image out;
    if (nWidth <= 0 || nHeight <= 0 || source.nWidth <= 0 || source.nHeight <= 0)
        return out;
    out.nWidth = nWidth;
    out.nHeight = nHeight;
    out.pixels.resize(static_cast<std::size_t>(nWidth) * nHeight);
    // Source pixels per output pixel, 1.5 for three into two; below 1 the image is enlarged.
    const double fScaleX = static_cast<double>(source.nWidth) / nWidth;
    const double fScaleY = static_cast<double>(source.nHeight) / nHeight;
    for (int y = 0; y < nHeight; ++y)
    {
        const double fY0 = y * fScaleY, fY1 = (y + 1) * fScaleY;
        for (int x = 0; x < nWidth; ++x)
        {
            const double fX0 = x * fScaleX, fX1 = (x + 1) * fScaleX;
            double afSum[4] = {0, 0, 0, 0};
            double fWeights = 0;
            // Starts at the cell holding fY0. The height is tested as well because rounding can
            // put fY1 just past the last row.
            for (int sy = static_cast<int>(fY0); sy < source.nHeight && sy < fY1; ++sy)
            {
                const double fWy = Overlap(sy, fY0, fY1);
                for (int sx = static_cast<int>(fX0); sx < source.nWidth && sx < fX1; ++sx)
                {
                    const double fW = fWy * Overlap(sx, fX0, fX1);
                    const std::uint32_t p =
                        source.pixels[static_cast<std::size_t>(sy) * source.nWidth + sx];
                    for (int c = 0; c < 4; ++c)
                        afSum[c] += fW * ((p >> (8 * c)) & 0xFF);
                    fWeights += fW;
                }
            }
            std::uint32_t p = 0;
            // Dividing by the summed weights gives the mean, and 0.5 rounds it to nearest. A full
            // 255 becomes 255.5 and truncates back, so no channel spills into the next.
            for (int c = 0; c < 4; ++c)
                p |= static_cast<std::uint32_t>(afSum[c] / fWeights + 0.5) << (8 * c);
            out.pixels[static_cast<std::size_t>(y) * nWidth + x] = p;
        }
    }
    return out;
}
