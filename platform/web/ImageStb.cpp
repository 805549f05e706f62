// The browser's image decoder: stb_image over the packaged media, with the
// same header checks as the desktop's (see DeviceNative.h).

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device/DeviceNative.h"
#include "platform/os/Files.h"

namespace
{

struct ImageFormat
{
    const char* szName;
    const char* pSignature;
    std::size_t nSignature;
    bool (*pfnSize)(const platform::device::image::Reader&, int*, int*);
};

// The lengths are given by hand because memcmp needs a byte count. The longest, 8, is also the
// size of the buffer in FormatOf, so a longer signature needs a larger buffer there.
const ImageFormat kFormats[] = {
    {"JPEG", "\xFF\xD8\xFF", 3, platform::device::image::SizeOfJpeg},
    {"PNG", "\x89PNG\r\n\x1A\n", 8, platform::device::image::SizeOfPng},
    {"BMP", "BM", 2, platform::device::image::SizeOfBmp},
};

// Seeks from the start on each call, so callers need not care where the last read left the stream.
// A short read counts as failure.
bool ReadAt(void* pFile, std::int64_t iOffset, void* pOut, std::size_t nBytes)
{
    std::FILE* pStream = static_cast<std::FILE*>(pFile);
    return iOffset >= 0 && std::fseek(pStream, static_cast<long>(iOffset), SEEK_SET) == 0 &&
           std::fread(pOut, 1, nBytes, pStream) == nBytes;
}

// Named by its first bytes, never by the file's name.
const ImageFormat* FormatOf(const platform::device::image::Reader& file)
{
    for (const ImageFormat& format : kFormats)
    {
        char head[8];
        // A file shorter than one signature may still match a later one: two bytes "BM" fail the
        // 3-byte and 8-byte reads, then match BMP.
        if (ReadAt(file.pFile, 0, head, format.nSignature) &&
            std::memcmp(head, format.pSignature, format.nSignature) == 0)
            return &format;
    }
    return nullptr;
}

} // namespace

namespace platform::device::native
{

// Writes to pImage only on success; the caller then hands it to FreeImage.
bool DecodeImage(const char* szNativePath, Rgba* pImage, char* szWhy, std::size_t nWhy)
{
    const char* szCause = nullptr;
    std::FILE* pFile = platform::os::OpenRegularFile(szNativePath, "rb", &szCause);
    if (pFile == nullptr)
    {
        std::snprintf(szWhy, nWhy, "%s", szCause);
        return false;
    }
    const image::Reader reader{pFile, ReadAt};
    const ImageFormat* pFormat = FormatOf(reader);
    stbi_uc* pPixels = nullptr;
    int iWidth = 0, iHeight = 0, iChannels = 0;
    if (pFormat == nullptr)
        std::snprintf(szWhy, nWhy, "not a JPEG, PNG or BMP image");
    else if (image::CheckSize(pFormat->szName, pFormat->pfnSize, reader, szWhy, nWhy) &&
             std::fseek(pFile, 0, SEEK_SET) == 0)
    {
        // Decoding starts at the stream's current position, which the header reads moved, hence
        // the rewind above. The 4 asks for four bytes a pixel whatever the file holds; iChannels
        // receives the file's own count.
        pPixels = stbi_load_from_file(pFile, &iWidth, &iHeight, &iChannels, 4);
        if (pPixels == nullptr)
            std::snprintf(szWhy, nWhy, "a %s image that cannot be decoded (%s)", pFormat->szName,
                          stbi_failure_reason());
    }
    // The pixels are in memory of their own, so the file can close first.
    std::fclose(pFile);
    if (pPixels == nullptr)
        return false;
    pImage->pPixels = pPixels;
    pImage->iWidth = iWidth;
    pImage->iHeight = iHeight;
    pImage->pOwner = pPixels;
    return true;
}

void FreeImage(Rgba& image)
{
    stbi_image_free(image.pOwner);
    // Leaves no pointer to the freed pixels behind.
    image = Rgba{};
}

} // namespace platform::device::native
