#pragma once
// What every texture loader shares: the header checks made before an image
// is decoded, and the decoder each backend brings (SDL_image on the desktop,
// stb_image in the browser). TextureFile.cpp turns a decoded image into a
// texture the same way for both.

#include <cstddef>
#include <cstdint>

#include "platform/api/D3D8.h"

namespace platform::device::image
{

// Past this a texture is refused before decoding: a header of a few bytes can
// claim 60000 x 60000, which would take seconds and gigabytes to decode.
constexpr int kMaxSide = 8192;

// Reads nBytes at iOffset of the file; false when it holds fewer.
struct Reader
{
    void* pFile;
    bool (*pfnReadAt)(void* pFile, std::int64_t iOffset, void* pOut, std::size_t nBytes);
};

// The size a header states, clamped to int; false when the header is cut short.
bool SizeOfBmp(const Reader& file, int* pWidth, int* pHeight);
bool SizeOfPng(const Reader& file, int* pWidth, int* pHeight);
bool SizeOfJpeg(const Reader& file, int* pWidth, int* pHeight);

// Reads the size of a file already known to be szFormat and checks it against
// the loader's limit; false with the refusal in szWhy.
bool CheckSize(const char* szFormat, bool (*pfnSize)(const Reader&, int*, int*), const Reader& file,
               char* szWhy, std::size_t nWhy);

// Bytes R, G, B, A, top row first: GL's first row is v = 0, which is the
// image's top as the program expects.
struct Rgba
{
    const BYTE* pPixels = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    void* pOwner = nullptr; // the decoder's own record, for Free
};

// The backend's decoder. Decodes a JPEG, PNG or BMP file whatever its name
// says, and nothing else; false with the cause in szWhy.
bool Decode(const char* szNativePath, Rgba* pImage, char* szWhy, std::size_t nWhy);
void Free(Rgba& image);

} // namespace platform::device::image
