#pragma once
// The utility services the program takes from the graphics platform beside the
// device: the texture loader and the font. The vector and matrix functions of
// the same library are plain computation and live in math/.

#include "platform/api/D3D8.h"

// Decodes a JPEG, BMP or PNG file (a program path, see PlatformFopen) into a
// texture. A file that cannot be read or decoded gives a failure result, a
// null texture, creates nothing, and names the file and the cause on stderr.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR szSrcFile,
                                   IDirect3DTexture8** ppTexture);

inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FF_DONTCARE = 0;
inline constexpr int LF_FACESIZE = 32;

inline constexpr DWORD DT_TOP = 0x00000000;
inline constexpr DWORD DT_LEFT = 0x00000000;

struct LOGFONTA
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};

// A font for one device. Creating one whose description was seen before costs
// no file access and no rasterisation: the service keeps loaded faces and
// rasterised glyphs behind the objects it hands out.
class ID3DXFont
{
  public:
    ULONG AddRef();
    ULONG Release();
    // Draws a NUL-terminated string (iCount -1) or iCount characters, top-left
    // aligned in the rectangle, a new line at each line break, clipped to the
    // rectangle, over what is drawn, in the colour with its alpha. Returns the
    // height of the text drawn.
    INT DrawTextA(LPCSTR szString, INT iCount, RECT* pRect, DWORD dwFormat, D3DCOLOR dwColour);

    struct State;
    State* pState = nullptr;
};

HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* pDevice, const LOGFONTA* pLogFont,
                               ID3DXFont** ppFont);
