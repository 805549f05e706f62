/*
 * Builds BMP files as byte vectors in memory and streams JPEGs through libjpeg, both from pixels
 * given top row first. The BMP writers start from a shared header, append any palette, then append
 * padded rows from last to first before one routine writes the whole vector. The JPEG writer
 * passes rows straight to the open file in their given order. Pixel vectors must hold at least
 * width times height elements, since no size is checked.
 */
#include "tools/mediagen/Images.h"

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace
{

// Emits the low byte first, as BMP fields are little-endian on disk whatever the host; bits above
// 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Both headers; biSizeImage is filled in, as the reader takes the pixels from
// the last biSizeImage bytes of the file.
std::vector<std::uint8_t> Headers(int iWidth, int iHeight, int iBits, std::uint32_t iPaletteBytes)
{
    // Rounds the row up to a multiple of 4 bytes: 33 pixels at 8 bits give 36. The writers compute
    // their padding separately, and it must agree with this.
    const std::uint32_t iStride = ((static_cast<std::uint32_t>(iWidth) * iBits / 8) + 3) & ~3u;
    const std::uint32_t iImage = iStride * static_cast<std::uint32_t>(iHeight);
    const std::uint32_t iOffset = 14 + 40 + iPaletteBytes;
    std::vector<std::uint8_t> out;
    Put16(out, 0x4D42); // "BM"
    Put32(out, iOffset + iImage);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, iOffset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(iWidth));
    // A positive height declares bottom-up rows, which is why the writers loop from the last row.
    Put32(out, static_cast<std::uint32_t>(iHeight));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(iBits));
    Put32(out, 0); // BI_RGB
    Put32(out, iImage);
    Put32(out, 2835); // 72 dpi
    Put32(out, 2835);
    Put32(out, iBits == 8 ? 256 : 0);
    Put32(out, 0);
    return out;
}

bool WriteAll(const char* szPath, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* pFile = std::fopen(szPath, "wb");
    if (!pFile)
    {
        std::fprintf(stderr, "mediagen: cannot write %s\n", szPath);
        return false;
    }
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // Closes even after a short write, and counts a failed close as failure because buffered bytes
    // may only reach the disk then.
    return std::fclose(pFile) == 0 && bOk;
}

} // namespace

bool WriteBmp8(const char* szPath, int iWidth, int iHeight,
               const std::vector<std::uint8_t>& indices, const Rgb (&palette)[256])
{
    // 256 entries of 4 bytes make 1024, so pixels start at 14 + 40 + 1024 = 1078.
    std::vector<std::uint8_t> out = Headers(iWidth, iHeight, 8, 1024);
    for (const Rgb& c : palette)
    {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    // The outer remainder turns 4 into 0 for widths already aligned; 33 gives 3.
    const int iPad = (4 - iWidth % 4) % 4;
    for (int y = iHeight - 1; y >= 0; --y)
    {
        out.insert(out.end(), indices.begin() + static_cast<long>(y) * iWidth,
                   indices.begin() + static_cast<long>(y + 1) * iWidth);
        out.insert(out.end(), static_cast<std::size_t>(iPad), 0);
    }
    return WriteAll(szPath, out);
}

bool WriteBmp24(const char* szPath, int iWidth, int iHeight, const std::vector<Rgb>& pixels)
{
    std::vector<std::uint8_t> out = Headers(iWidth, iHeight, 24, 0);
    const int iPad = (4 - (iWidth * 3) % 4) % 4;
    for (int y = iHeight - 1; y >= 0; --y)
    {
        for (int x = 0; x < iWidth; ++x)
        {
            const Rgb& c = pixels[static_cast<std::size_t>(y) * iWidth + x];
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        out.insert(out.end(), static_cast<std::size_t>(iPad), 0);
    }
    return WriteAll(szPath, out);
}

bool WriteJpeg(const char* szPath, int iWidth, int iHeight, const std::vector<Rgb>& pixels,
               int iQuality)
{
    std::FILE* pFile = std::fopen(szPath, "wb");
    if (!pFile)
    {
        std::fprintf(stderr, "mediagen: cannot write %s\n", szPath);
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Must be in place before the compressor is created, which may already report errors through
    // it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, pFile);
    cinfo.image_width = static_cast<JDIMENSION>(iWidth);
    cinfo.image_height = static_cast<JDIMENSION>(iHeight);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; quality follows because the defaults would
    // overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, iQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        // libjpeg takes a non-const row; it does not write through it.
        JSAMPROW pRow = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(
            &pixels[cinfo.next_scanline * static_cast<std::size_t>(iWidth)]));
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&cinfo, &pRow, 1);
    }
    // Flushes the remaining output to pFile, so the file closes only afterwards.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(pFile) == 0;
}
