#pragma once
// The device layer's native contract: everything a port implements for the
// texture loader (an image decoder) and the font service (a rasteriser).
// TextureFile.cpp and Font.cpp, the shared half, are the only callers: no
// other layer reaches platform::device::native. The shared half keeps what
// every backend shares: the header checks made before an image is decoded,
// the texture made from a decoded image, the faces by description, the glyph
// atlas they are packed into, the font objects and the text layout.
// desktop/ImageSdl.cpp and desktop/FontFreeType.cpp implement it over
// SDL2_image, FreeType and fontconfig; web/ImageStb.cpp and web/FontStb.cpp
// over stb_image and stb_truetype. At the end: what the device offers a
// native half in return. No SDL, FreeType or stb header comes in through here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/api/D3DX8.h"

namespace platform::device
{

// Where a face's glyph lies in its atlas, and how it moves the pen.
struct Glyph
{
    bool bPresent = false;
    int x = 0, y = 0, iWidth = 0, iHeight = 0; // in the atlas
    int iLeft = 0, iTop = 0;                   // from the pen on the baseline, y up
    int iAdvance = 0;
};

// A face the font service asked for, by its description: what the rasteriser
// filled in (pNative, iAscent, iLineHeight), and the atlas its glyphs went into.
struct FontFace
{
    LOGFONTA key;
    void* pNative = nullptr; // the rasteriser's face, kept for the whole run; null: not made
    int iAscent = 0;
    int iLineHeight = 0;
    Glyph aGlyphs[256];
    int iAtlasWidth = 0;
    int iAtlasHeight = 0;
    std::vector<BYTE> coverage;
};

} // namespace platform::device

namespace platform::device::native
{

// ---- The image decoder

// Bytes R, G, B, A, top row first: GL's first row is v = 0, which is the
// image's top as the program expects.
struct Rgba
{
    const BYTE* pPixels = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    void* pOwner = nullptr; // the decoder's own record, for FreeImage
};

// Decodes a JPEG, PNG or BMP file whatever its name says, and nothing else,
// once the header checks below let it through; false with the cause in szWhy.
bool DecodeImage(const char* szNativePath, Rgba* pImage, char* szWhy, std::size_t nWhy);
void FreeImage(Rgba& image);

// ---- The font rasteriser

// One rendered glyph: 8-bit coverage rows, top row first.
struct GlyphImage
{
    const BYTE* pRows = nullptr; // null: the glyph takes room but shows nothing
    int iPitch = 0;
    int iWidth = 0, iHeight = 0;
    int iLeft = 0, iTop = 0; // from the pen on the baseline, y up
    int iAdvance = 0;        // whole pixels
};

// Opens the face the description asks for at its size, and fills pNative,
// iAscent and iLineHeight; false, with the cause in szWhy, when no face
// serves it.
bool OpenFace(const LOGFONTA& font, FontFace* pFace, char* szWhy, std::size_t nWhy);
// Renders one Latin-1 character; false when the face has none. The image
// stays valid until the next call.
bool RenderGlyph(FontFace& face, int c, GlyphImage* pImage);

} // namespace platform::device::native

// ---- What the device offers its native half: the header checks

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
// the loader's limit; false with the refusal in szWhy. A decoder calls it
// before it decodes.
bool CheckSize(const char* szFormat, bool (*pfnSize)(const Reader&, int*, int*), const Reader& file,
               char* szWhy, std::size_t nWhy);

} // namespace platform::device::image
