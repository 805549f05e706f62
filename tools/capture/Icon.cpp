#include "tools/capture/Icon.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

void PutBig32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int iShift = 24; iShift >= 0; iShift -= 8)
        out.push_back(static_cast<unsigned char>(v >> iShift));
}

void PutChunk(std::vector<unsigned char>& out, const char* szType,
              const std::vector<unsigned char>& data)
{
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t iStart = out.size();
    out.insert(out.end(), szType, szType + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data, not the length.
    const uLong crc = crc32(0L, out.data() + iStart, static_cast<uInt>(out.size() - iStart));
    PutBig32(out, static_cast<std::uint32_t>(crc));
}

// How much of source cell [i, i + 1) the span [fFrom, fTo) covers.
double Overlap(int i, double fFrom, double fTo)
{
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
            for (int c = 0; c < 4; ++c)
                p |= static_cast<std::uint32_t>(afSum[c] / fWeights + 0.5) << (8 * c);
            out.pixels[static_cast<std::size_t>(y) * nWidth + x] = p;
        }
    }
    return out;
}

bool WritePng(const std::string& sPath, const Image& image)
{
    std::vector<unsigned char> header;
    PutBig32(header, static_cast<std::uint32_t>(image.nWidth));
    PutBig32(header, static_cast<std::uint32_t>(image.nHeight));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace

    // Every row is filter type 0, then its pixels as R, G, B, A.
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(image.nHeight) * (1 + 4 * image.nWidth));
    for (int y = 0; y < image.nHeight; ++y)
    {
        raw.push_back(0);
        for (int x = 0; x < image.nWidth; ++x)
        {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.nWidth + x];
            raw.insert(raw.end(),
                       {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                        static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
        }
    }
    uLongf nPacked = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(nPacked);
    if (compress2(packed.data(), &nPacked, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    {
        std::fprintf(stderr, "capture: %s: the image could not be compressed\n", sPath.c_str());
        return false;
    }
    packed.resize(nPacked);

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (pFile == nullptr)
    {
        std::fprintf(stderr, "capture: cannot write %s: %s\n", sPath.c_str(), std::strerror(errno));
        return false;
    }
    const bool bOk = std::fwrite(file.data(), 1, file.size(), pFile) == file.size();
    if (std::fclose(pFile) != 0 || !bOk)
    {
        std::fprintf(stderr, "capture: writing %s failed\n", sPath.c_str());
        return false;
    }
    return true;
}
