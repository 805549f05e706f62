// Real pixels from the offscreen backend: what the scene relies on the device
// to draw, read back from the back buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Setup.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "platform/window/WindowNative.h"
#include "tests/platform/TestImages.h"
#include "tests/support/RowName.h"
#include "tests/support/TestDevice.h"
#include "tests/support/TestFolder.h"

namespace
{

// Tests place their probe pixels by this size. Column x has its centre at (x + 0.5) / 64 of the
// width, so x = 8 lies at about 0.13 and x = 32 just right of the middle.
constexpr int kSize = 64;
// No test expects a draw to produce this colour, so a pixel that equals it was left alone by
// whatever was drawn after the clear.
constexpr DWORD kClear = 0xFF00F014;

// 0x102 is D3DFVF_XYZ | D3DFVF_TEX1. The fields must stay in the order the format fixes, position
// and then texture coordinates, because Draw copies these structs byte for byte into the vertex
// buffer. With no colour field, its layout differs from ColourVertex, which
// StateCacheChangesNoPixel uses to force a change of layout.
struct TexVertex // 0x102
{
    float x, y, z, u, v;
};

// 0x142 adds D3DFVF_DIFFUSE to the format above, and the colour has to sit between position and
// texture coordinates. Six fields of four bytes give a stride of 24, which the buffer size sums in
// the tests below rest on.
struct ColourVertex // 0x142
{
    float x, y, z;
    DWORD dwColour;
    float u, v;
};

// Gives each test a fresh 64 × 64 offscreen device that is already cleared. No transforms are set,
// so vertex positions act as clip space: x and y run from -1 to 1 with y upwards, and z is the
// depth.
struct Offscreen : ::testing::Test
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    // Holds the reference to each buffer that Draw makes until TearDown. Tests may take the latest
    // one with back() and rewrite it, but must not release it.
    std::vector<IDirect3DVertexBuffer8*> buffers;
    std::vector<DWORD> pixels = std::vector<DWORD>(kSize * kSize);
    // Counted before the device is made, so TearDown can tell objects this test left behind from
    // those that were alive already.
    int iLiveBefore = 0;
    TestFolder folder;

    void SetUp() override
    {
        iLiveBefore = seams::LiveDeviceObjects();
        // When this fails, GoogleTest skips the test body but still runs TearDown, which is why
        // the pointers start as null and are checked there.
        ASSERT_EQ(
            testdevice::Make(platform::Backend::Offscreen, kSize, kSize, &pDirect3D, &pDevice),
            S_OK);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    }

    void TearDown() override
    {
        // What was made from the device goes first, then the device, then the interface that made
        // it. The live count at the end is right only once all three are released.
        for (IDirect3DVertexBuffer8* pBuffer : buffers)
            pBuffer->Release();
        if (pDevice != nullptr)
            pDevice->Release();
        if (pDirect3D != nullptr)
            pDirect3D->Release();
        // Both settings outlast the fixture. Some tests leave the cache bypassed, and without this
        // reset the tests that follow would run that way too.
        seams::BypassStateCache(false);
        seams::UseBackend(platform::Backend::Null);
        EXPECT_EQ(seams::LiveDeviceObjects(), iLiveBefore);
    }

    // Uploads the vertices to a new buffer and draws them as a triangle list, so their number
    // should be a multiple of three: 7 vertices would draw 2 triangles and ignore the last. The
    // vertex format and stream stay set afterwards, and tests rely on that to repeat the draw with
    // a bare DrawPrimitive. A failed ASSERT leaves this function but not the test that called it.
    template <class Vertex> void Draw(DWORD dwFVF, const std::vector<Vertex>& vertices)
    {
        IDirect3DVertexBuffer8* pBuffer = nullptr;
        UINT iBytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        ASSERT_EQ(pDevice->CreateVertexBuffer(iBytes, D3DUSAGE_WRITEONLY, dwFVF, D3DPOOL_MANAGED,
                                              &pBuffer),
                  S_OK);
        buffers.push_back(pBuffer);
        BYTE* pBytes = nullptr;
        pBuffer->Lock(0, 0, &pBytes, 0);
        std::memcpy(pBytes, vertices.data(), iBytes);
        pBuffer->Unlock();
        pDevice->SetVertexShader(dwFVF);
        pDevice->SetStreamSource(0, pBuffer, sizeof(Vertex));
        ASSERT_EQ(
            pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size() / 3)),
            S_OK);
    }

    // A quad over the whole target at depth z, (0, 0) at its top-left.
    void FullQuad(DWORD dwColour, float z)
    {
        ColourVertex a{-1, 1, z, dwColour, 0, 0}, b{1, 1, z, dwColour, 1, 0};
        ColourVertex c{-1, -1, z, dwColour, 0, 1}, d{1, -1, z, dwColour, 1, 1};
        // Both triangles run clockwise on screen, so they survive the default D3DCULL_CCW. They
        // share the edge from b to c, from the top right to the bottom left, which is the diagonal
        // WireframeDrawsEdgesOnly counts.
        Draw<ColourVertex>(0x142, {a, b, c, c, b, d});
    }

    // Makes the pixel equal the vertex colour. Lighting has to go off as well as the stage being
    // set: with it on, the diffuse colour comes out black, as a case of
    // StageZeroPicksTheColourAsTheStatesSay shows.
    void UseVertexColour()
    {
        pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }

    // A 2 × 2 texture loaded from a file of these pixels (0xRRGGBB, top row first).
    IDirect3DTexture8* Texture2x2(const char* szName, const std::vector<std::uint32_t>& pixels)
    {
        const std::string path = (folder / szName).string();
        EXPECT_TRUE(testimages::WriteBmp(path, 2, 2, pixels));
        IDirect3DTexture8* pTexture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileA(pDevice, path.c_str(), &pTexture), S_OK);
        return pTexture;
    }

    // Red, green / blue, white.
    IDirect3DTexture8* QuadrantTexture()
    {
        return Texture2x2("quadrants.bmp", {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    }

    // All four texels are equal, so the sampled colour does not depend on the coordinate or on
    // filtering.
    IDirect3DTexture8* SolidTexture(std::uint32_t iColour)
    {
        return Texture2x2("solid.bmp", std::vector<std::uint32_t>(4, iColour));
    }

    // Replaces the whole of pixels, so a test that compares two pictures must copy the first. If
    // the read fails, the ASSERT ends just this function, and later checks see the pixels of the
    // read before.
    void Read() { ASSERT_TRUE(seams::ReadBackBuffer(pixels.data(), kSize, kSize)); }

    // Rows count from the top, so At(7, 8) is element 8 * 64 + 7 = 519. Neither coordinate is
    // checked against the size.
    DWORD At(int x, int y) const { return pixels[static_cast<std::size_t>(y * kSize + x)]; }
};

TEST_F(Offscreen, ClearColourReadsBackExactly)
{
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Read();
    for (DWORD dw : pixels)
        ASSERT_EQ(dw, kClear);
    int iWidth = 0, iHeight = 0;
    ASSERT_TRUE(seams::BackBufferSize(&iWidth, &iHeight));
    EXPECT_EQ(iWidth, kSize);
    EXPECT_EQ(iHeight, kSize);
    // A read of any size but the back buffer's own must be refused, and before it writes: pixels
    // has room for 4,096 values, while 65 rows would need 4,160.
    EXPECT_FALSE(seams::ReadBackBuffer(pixels.data(), kSize, kSize + 1));
}

// Rectangles are in the device's rows, top first, and a clear of more of them
// than one command carries clears every one.
TEST_F(Offscreen, AClearOfRectanglesClearsThoseRectanglesOnly)
{
    // The right and bottom edges are exclusive, so the rectangle covers 0 to 7 both ways. The
    // checks take its last pixel and its neighbours. OpenGL counts rows from the bottom;
    // unconverted, the clear would land on rows 56 to 63, where At(0, 56) would catch it.
    const D3DRECT topLeft{0, 0, 8, 8};
    pDevice->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    Read();
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(7, 7), 0xFFFF0000u);
    EXPECT_EQ(At(8, 7), kClear);
    EXPECT_EQ(At(7, 8), kClear);
    EXPECT_EQ(At(0, kSize - 8), kClear) << "the bottom left";

    // The first 4,999 rectangles all name the top-left pixel and the last one names the
    // bottom-right corner. Blue at both ends shows that the start of the list and its very end
    // were cleared.
    std::vector<D3DRECT> many(5000, D3DRECT{0, 0, 1, 1});
    many.back() = D3DRECT{kSize - 8, kSize - 8, kSize, kSize};
    pDevice->Clear(static_cast<DWORD>(many.size()), many.data(), D3DCLEAR_TARGET, 0xFF0000FF, 1.0f,
                   0);
    Read();
    EXPECT_EQ(At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(kSize - 1, kSize - 1), 0xFF0000FFu) << "the last of 5,000 rectangles";
    EXPECT_EQ(At(kSize - 9, kSize - 1), kClear);
}

TEST_F(Offscreen, TextureCoordinateZeroIsTheImagesTopLeft)
{
    IDirect3DTexture8* pTexture = QuadrantTexture();
    ASSERT_NE(pTexture, nullptr);
    pDevice->SetTexture(0, pTexture);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The black vertex colour shows up if the stage takes the diffuse colour instead of the texel,
    // or multiplies the two.
    FullQuad(0xFF000000, 0.5f);
    Read();
    // Each probe lies about an eighth of the way in from two edges, well inside one texel's
    // quarter. Four different colours tell a flip in either direction from a swap of the axes.
    EXPECT_EQ(At(8, 8), 0xFFFF0000u);
    EXPECT_EQ(At(kSize - 8, 8), 0xFF00FF00u);
    EXPECT_EQ(At(8, kSize - 8), 0xFF0000FFu);
    EXPECT_EQ(At(kSize - 8, kSize - 8), 0xFFFFFFFFu);
    pTexture->Release();
}

TEST_F(Offscreen, StageZeroPicksTheColourAsTheStatesSay)
{
    // One row of stage states and the pixel they must give. The second argument is not in the
    // table and stays at its Direct3D default, D3DTA_CURRENT, which at stage 0 means the vertex
    // colour. So modulate gives red 0xFF × 0x40 = 0x40, and green and blue 0 × anything = 0.
    struct Case
    {
        const char* szName;
        DWORD dwLighting, dwOp, dwArg1;
        bool bTexture;
        DWORD dwExpected;
    };
    // The vertex colour is 0x40 grey-blue; the texel at the top-left is red.
    const Case aCases[] = {
        {"unlit vertex colour", FALSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, false, 0xFF4080C0},
        {"lit vertex colour is black", TRUE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, false, 0xFF000000},
        {"lighting leaves the texel", TRUE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, true, 0xFFFF0000},
        {"no texture samples grey", FALSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, false, 0xFF808080},
        {"modulate texel by colour", FALSE, D3DTOP_MODULATE, D3DTA_TEXTURE, true, 0xFF400000},
    };
    IDirect3DTexture8* pTexture = QuadrantTexture();
    for (const Case& c : aCases)
    {
        // Without this, a case that drew nothing would still show the pixel of the case before it,
        // and could pass on it.
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->SetRenderState(D3DRS_LIGHTING, c.dwLighting);
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, c.dwOp);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, c.dwArg1);
        pDevice->SetTexture(0, c.bTexture ? pTexture : nullptr);
        FullQuad(0xFF4080C0, 0.5f);
        Read();
        EXPECT_EQ(At(4, 4), c.dwExpected) << c.szName;
    }
    pTexture->Release();
}

// Every colour operation stage 0 takes, each against the pixel it computes.
// Each operation's arguments are picked so that no other operation's formula
// gives the same pixel from them.
TEST_F(Offscreen, EachColourOperationComputesItsOwnPixel)
{
    constexpr DWORD kDisable = 1, kSelectArg2 = 3, kModulate2x = 5, kModulate4x = 6, kAdd = 7;
    constexpr DWORD kUnnamed = 24; // an operation the device draws as D3DTOP_MODULATE
    // The arguments are chosen to expose mix-ups. Disable names the texture twice, so the vertex
    // colour can't have come from an argument, and select arg 2 swaps the pair so that taking the
    // first argument would give 0x609030.
    struct Case
    {
        const char* szName;
        DWORD dwOp, dwArg1, dwArg2;
        DWORD dwExpected;
    };
    // The texel is 0xC04020, the vertex colour 0x609030.
    const Case aCases[] = {
        {"disable: the vertex colour", kDisable, D3DTA_TEXTURE, D3DTA_TEXTURE, 0xFF609030},
        {"select arg 1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFC04020},
        {"select arg 2", kSelectArg2, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0xFFC04020},
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF482406},
        {"modulate 2x", kModulate2x, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF91480C},
        {"modulate 4x, clamped", kModulate4x, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFF9118},
        {"add, clamped", kAdd, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFD050},
        {"any other modulates", kUnnamed, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF482406},
    };
    IDirect3DTexture8* pTexture = SolidTexture(0xC04020);
    ASSERT_NE(pTexture, nullptr);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetTexture(0, pTexture);
    for (const Case& c : aCases)
    {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        // The operation that falls back to modulate must be accepted with S_OK too, not just
        // drawn.
        ASSERT_EQ(pDevice->SetTextureStageState(0, D3DTSS_COLOROP, c.dwOp), S_OK) << c.szName;
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, c.dwArg1);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, c.dwArg2);
        FullQuad(0xFF609030, 0.5f);
        Read();
        EXPECT_EQ(At(kSize / 2, kSize / 2), c.dwExpected) << c.szName;
    }
    pTexture->Release();
}

TEST_F(Offscreen, DepthRangeRunsFromZeroToOne)
{
    struct Case
    {
        float z;
        bool bDrawn;
    };
    // Direct3D clips depth to 0..1 where OpenGL's default clip range starts at -1, so -0.01 would
    // be visible if the range were not converted. The case at 1.0 also needs the less-or-equal
    // test, because it meets a depth buffer cleared to 1.0.
    const Case aCases[] = {
        {-0.01f, false}, {0.0f, true}, {0.5f, true}, {1.0f, true}, {1.01f, false}};
    UseVertexColour();
    for (const Case& c : aCases)
    {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        FullQuad(0xFFFF0000, c.z);
        Read();
        EXPECT_EQ(At(kSize / 2, kSize / 2), c.bDrawn ? 0xFFFF0000u : kClear) << "z " << c.z;
    }
}

TEST_F(Offscreen, DepthTestPassesLessOrEqualAndCanBeTurnedOff)
{
    UseVertexColour();
    // Depth testing is not switched on here, so the hidden third quad also shows that the device
    // starts with it enabled.
    FullQuad(0xFFFF0000, 0.5f);
    FullQuad(0xFF00FF00, 0.5f); // equal depth passes
    FullQuad(0xFF0000FF, 0.7f); // behind: hidden
    Read();
    EXPECT_EQ(At(kSize / 2, kSize / 2), 0xFF00FF00u);
    pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The depth buffer still holds 0.5 from the quads above, so a quad at 0.9 can show only if the
    // test is really off.
    FullQuad(0xFF0000FF, 0.9f);
    Read();
    EXPECT_EQ(At(kSize / 2, kSize / 2), 0xFF0000FFu);
}

TEST_F(Offscreen, WireframeDrawsEdgesOnly)
{
    UseVertexColour();
    pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    FullQuad(0xFFFF0000, 0.5f);
    Read();
    // Column 16, row 32 is in the upper-left triangle. The diagonal crosses that row near column
    // 31, so no edge comes close to this pixel.
    EXPECT_EQ(At(kSize / 4, kSize / 2), kClear) << "inside a triangle";
    int iEdge = 0;
    for (DWORD dw : pixels)
        iEdge += dw == 0xFFFF0000u ? 1 : 0;
    // The shared diagonal at least, and far from a filled quad.
    EXPECT_GT(iEdge, kSize - 4);
    // Four sides and the diagonal are at most 5 × 64 = 320 pixels, and fewer in practice because
    // they share corners. The outer sides lie exactly on the target's border and may fall outside
    // it, so the lower bound counts on the diagonal alone. A filled quad would give 4,096.
    EXPECT_LT(iEdge, 5 * kSize);
}

TEST_F(Offscreen, CullModeDropsTheWindingItNames)
{
    // Clockwise as seen on the left half, counter-clockwise on the right.
    ColourVertex cw[3] = {{-1, 1, 0.5f, 0xFFFF0000, 0, 0},
                          {0, -1, 0.5f, 0xFFFF0000, 0, 0},
                          {-1, -1, 0.5f, 0xFFFF0000, 0, 0}};
    ColourVertex ccw[3] = {{1, 1, 0.5f, 0xFF0000FF, 0, 0},
                           {0.1f, -1, 0.5f, 0xFF0000FF, 0, 0},
                           {1, -1, 0.5f, 0xFF0000FF, 0, 0}};
    // The cull mode names the winding that is dropped, so D3DCULL_CCW leaves the clockwise
    // triangle. Both triangles go into one draw, so that the same state judges both.
    struct Case
    {
        DWORD dwCull;
        bool bClockwiseShown, bCounterShown;
    };
    const Case aCases[] = {
        {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    UseVertexColour();
    for (const Case& c : aCases)
    {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->SetRenderState(D3DRS_CULLMODE, c.dwCull);
        Draw<ColourVertex>(0x142, {cw[0], cw[1], cw[2], ccw[0], ccw[1], ccw[2]});
        Read();
        EXPECT_EQ(At(4, kSize - 4) == 0xFFFF0000u, c.bClockwiseShown) << "cull " << c.dwCull;
        EXPECT_EQ(At(kSize - 4, kSize - 4) == 0xFF0000FFu, c.bCounterShown) << "cull " << c.dwCull;
    }
}

TEST_F(Offscreen, TransformsApplyWorldThenViewThenProjection)
{
    UseVertexColour();
    Matrix4 matWorld, matView, matProjection;
    // The eye is 5 units in front of the triangle's plane. A 45 degree field of view scales by
    // about 2.414, so x = 0.5 lands at 2.414 × 0.5 / 5 = 0.241, or column 39.7.
    Vec3 vEye(0, 0, -5), vAt(0, 0, 0), vUp(0, 1, 0);
    D3DXMatrixLookAtLH(&matView, &vEye, &vAt, &vUp);
    D3DXMatrixPerspectiveFovLH(&matProjection, D3DX_PI / 4, 1.0f, 1.0f, 100.0f);
    // A unit triangle moved to the right of the view's centre.
    D3DXMatrixTranslation(&matWorld, 1.0f, 0.0f, 0.0f);
    pDevice->SetTransform(D3DTS_WORLD, &matWorld);
    pDevice->SetTransform(D3DTS_VIEW, &matView);
    pDevice->SetTransform(D3DTS_PROJECTION, &matProjection);
    Draw<ColourVertex>(0x142, {{-0.5f, 0.5f, 0, 0xFFFF0000, 0, 0},
                               {0.5f, -0.5f, 0, 0xFFFF0000, 0, 0},
                               {-0.5f, -0.5f, 0, 0xFFFF0000, 0, 0}});
    Read();
    // Moved by 1, the triangle spans columns 39.7 to 55.2. Unmoved it would span 24.3 to 39.7 and
    // cover this pixel, so the check fails if the world matrix is left out. Pixel (46, 36) is
    // below the slanted edge, inside the moved triangle.
    EXPECT_EQ(At(26, 34), kClear) << "left of centre";
    EXPECT_EQ(At(46, 36), 0xFFFF0000u) << "right of centre";
}

TEST_F(Offscreen, TextColoursItsRectangleAndNothingOutside)
{
    const LOGFONTA font = testdevice::FrameRateFont();
    ID3DXFont* pFont = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(pDevice, &font, &pFont), S_OK);
    RECT rect{4, 6, 40, 30};
    // Two lines; the second runs past the rectangle's right edge.
    INT iHeight = pFont->DrawTextA("HHH\nWWWWWWWWWW", -1, &rect, DT_TOP | DT_LEFT, 0xFFFF0000);
    // The font goes before the pixels are read, so text already drawn must not depend on the font
    // object staying alive.
    pFont->Release();
    // Two lines of 16 pixels each. The second therefore starts at row 6 + 16 = 22, the row the
    // scan below uses to find it.
    EXPECT_EQ(iHeight, 32);
    Read();
    int iFull = 0, iOutside = 0;
    bool bSecondLine = false;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            bool bInside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            DWORD dw = At(x, y);
            // Any change of colour counts here, not just full red, because the soft edge of a
            // clipped glyph would also be outside the rectangle. The right and bottom edges are
            // exclusive.
            if (!bInside && dw != kClear)
                ++iOutside;
            if (dw == 0xFFFF0000u)
                ++iFull;
            if (bInside && y >= 22 && dw != kClear)
                bSecondLine = true;
        }
    EXPECT_EQ(iOutside, 0);
    EXPECT_GT(iFull, 20) << "solid strokes take the colour exactly";
    EXPECT_TRUE(bSecondLine);
}

TEST_F(Offscreen, TextPastOneDrawIsDroppedAndSaid)
{
    const LOGFONTA font = testdevice::FrameRateFont();
    ID3DXFont* pFont = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(pDevice, &font, &pFont), S_OK);
    // 3,000 glyphs with 952 dropped means 2,048 fit into one draw. A change to that capacity
    // changes the number expected in the message.
    const std::string sLong(3000, 'H');
    // Wide enough that no glyph is clipped away: every one needs a slot.
    RECT rect{0, 0, 100000, kSize};
    ::testing::internal::CaptureStderr();
    pFont->DrawTextA(sLong.c_str(), -1, &rect, DT_TOP | DT_LEFT, 0xFFFF0000);
    pFont->DrawTextA(sLong.c_str(), -1, &rect, DT_TOP | DT_LEFT, 0xFFFF0000);
    // The read comes before the capture ends, so both texts have been drawn by the time the
    // messages are collected.
    Read();
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    pFont->Release();
    EXPECT_NE(sErr.find("ID3DXFont::DrawTextA: 952 glyphs dropped"), std::string::npos) << sErr;
    // Looks for a second "dropped" after the first. If there were no first one, npos + 1 would
    // wrap to 0 and this check would pass, so it needs the check above it.
    EXPECT_EQ(sErr.find("dropped", sErr.find("dropped") + 1), std::string::npos)
        << "said once, not every draw: " << sErr;
    EXPECT_EQ(At(2, 8), 0xFFFF0000u) << "the glyphs that fit are drawn";
}

TEST_F(Offscreen, StateCacheChangesNoPixel)
{
    // Draws that flip state back and forth, so a stale cache would show.
    auto DrawScene = [&]() {
        IDirect3DTexture8* pTexture = QuadrantTexture();
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->SetTexture(0, pTexture);
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Lies at 0.6, behind the wireframe at 0.5 and the last triangle at 0.4, so the later
        // draws pass the depth test and stay visible.
        FullQuad(0xFF000000, 0.6f);
        UseVertexColour();
        pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        Draw<ColourVertex>(0x142, {{-1, 1, 0.5f, 0xFF00FFFF, 0, 0},
                                   {1, 0, 0.5f, 0xFFFF00FF, 0, 0},
                                   {0, -1, 0.5f, 0xFFFFFF00, 0, 0}});
        const LOGFONTA font = testdevice::FrameRateFont();
        ID3DXFont* pFont = nullptr;
        D3DXCreateFontIndirect(pDevice, &font, &pFont);
        RECT rect{0, 0, 60, 60};
        // Text is drawn in the middle of wireframe state and with a half-transparent colour.
        // Whatever the text draw changes must be known to the cache, or the triangle after it
        // comes out wrong.
        pFont->DrawTextA("Ab", -1, &rect, 0, 0x80FFFFFF);
        pFont->Release();
        pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Draw<TexVertex>(0x102, {{0, 0, 0.4f, 0, 0}, {1, 0, 0.4f, 1, 0}, {0, -1, 0.4f, 0, 1}});
        pTexture->Release();
        // Texture, lighting and fill mode are put back at the end of the scene, so that the second
        // run starts from the same state as the first and can differ only through the cache.
        pDevice->SetTexture(0, nullptr);
        pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
        Read();
    };
    DrawScene();
    // A copy is needed because the second DrawScene reads into the same vector.
    std::vector<DWORD> cached = pixels;
    seams::BypassStateCache(true);
    DrawScene();
    EXPECT_TRUE(cached == pixels);
}

// The bypass is what proves the cache right, so it holds nothing back: a draw
// repeated with the cache bypassed sends every state again, at least as many
// as the device's first draw did (all but what making its program set), and
// through the cache none.
TEST_F(Offscreen, ABypassedCacheSendsEveryStateAgain)
{
    // Draws are carried out later on the device's thread, so the counter means something only
    // after that thread has caught up. Taken without waiting, it could leave out states of the
    // draw being measured.
    auto Sent = [] {
        seams::FinishRendering();
        return seams::StatesSent();
    };
    UseVertexColour();
    int iBefore = Sent();
    FullQuad(0xFFFF0000, 0.5f);
    const int iFirst = Sent() - iBefore;
    // With a first count of 0, the last check of this test would hold whatever the bypass did.
    EXPECT_GT(iFirst, 0);
    iBefore = Sent();
    // Repeats FullQuad's draw through the format and stream it left set. Calling FullQuad again
    // would make a new buffer, which is not the same draw.
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    EXPECT_EQ(Sent() - iBefore, 0) << "the same draw again, through the cache";
    seams::BypassStateCache(true);
    iBefore = Sent();
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    EXPECT_GE(Sent() - iBefore, iFirst) << "the same draw again, the cache bypassed";
}

// Draws run on the device's own thread, after the call returns: each must
// still show the bytes its buffer held when it was made, whatever the program
// writes next, however many frames are waiting, and however big the buffer.
TEST_F(Offscreen, ADrawShowsTheBytesItsBufferHeldWhenMade)
{
    UseVertexColour();
    FullQuad(0xFFFF0000, 0.5f);
    // FullQuad's buffer, still set as stream 0. The loop further down draws from it with
    // DrawPrimitive and no further setup.
    IDirect3DVertexBuffer8* pBuffer = buffers.back();
    BYTE* pBytes = nullptr;
    pBuffer->Lock(0, 0, &pBytes, 0);
    // Rewrites just the colours. The positions must still be in the locked memory from the first
    // upload, even though the buffer was made write-only.
    for (int i = 0; i < 6; ++i)
        reinterpret_cast<ColourVertex*>(pBytes)[i].dwColour = 0xFF0000FF;
    pBuffer->Unlock();
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Read();
    EXPECT_EQ(At(kSize / 2, kSize / 2), 0xFFFF0000u) << "the draw came before the write";

    // Frames handed over faster than they are drawn, each from rewritten bytes.
    const DWORD aColours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (DWORD dwColour : aColours)
    {
        pBuffer->Lock(0, 0, &pBytes, 0);
        for (int i = 0; i < 6; ++i)
            reinterpret_cast<ColourVertex*>(pBytes)[i].dwColour = dwColour;
        pBuffer->Unlock();
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    Read();
    // Five frames were queued without waiting for any of them, and the last must show its own
    // colour. One read from a later or earlier state of the buffer would show another.
    EXPECT_EQ(At(kSize / 2, kSize / 2), aColours[4]);

    // Larger than the device copies whole into its command stream.
    std::vector<ColourVertex> big(3 * 70000, ColourVertex{0, 0, 0.5f, 0xFF00FF00, 0, 0});
    // At 0.25 the quad is in front of the 0.5 that the last frame left in the depth buffer, which
    // is not cleared in between.
    ColourVertex a{-1, 1, 0.25f, 0xFF808080, 0, 0}, b{1, 1, 0.25f, 0xFF808080, 1, 0};
    ColourVertex c{-1, -1, 0.25f, 0xFF808080, 0, 1}, d{1, -1, 0.25f, 0xFF808080, 1, 1};
    const ColourVertex aQuad[] = {a, b, c, c, b, d};
    std::copy(aQuad, aQuad + 6, big.end() - 6);
    Draw<ColourVertex>(0x142, big);
    Read();
    EXPECT_EQ(At(kSize / 2, kSize / 2), 0xFF808080u) << "the quad at the end of a big buffer";
}

// Two buffers of 600 KB drawn in one frame: the bytes of each go into the
// command packet with its draw, and each fits a packet alone but not beside
// the other. (Both are made first: making a buffer hands the packet over.)
TEST_F(Offscreen, BuffersThatFillAPacketAreDrawnEach)
{
    UseVertexColour();
    auto HalfAtTheEnd = [](float fLeft, DWORD dwColour) {
        // 25,200 vertices × 24 bytes = 604,800 bytes, and two such buffers make 1,209,600. The
        // count has to keep one buffer within a packet and the pair beyond it, so it must change
        // along with ColourVertex or the packet size. As the visible quad is at the end, a buffer
        // cut short would lose it.
        std::vector<ColourVertex> big(3 * 8400, ColourVertex{0, 0, 0.5f, 0xFF808080, 0, 0});
        const float fRight = fLeft + 1.0f;
        ColourVertex a{fLeft, 1, 0.5f, dwColour, 0, 0}, b{fRight, 1, 0.5f, dwColour, 0, 0};
        ColourVertex c{fLeft, -1, 0.5f, dwColour, 0, 0}, d{fRight, -1, 0.5f, dwColour, 0, 0};
        const ColourVertex aQuad[] = {a, b, c, c, b, d};
        std::copy(aQuad, aQuad + 6, big.end() - 6);
        return big;
    };
    const std::vector<ColourVertex> halves[] = {HalfAtTheEnd(-1.0f, 0xFFFF0000),
                                                HalfAtTheEnd(0.0f, 0xFF0000FF)};
    const UINT iBytes = static_cast<UINT>(halves[0].size() * sizeof(ColourVertex));
    IDirect3DVertexBuffer8* apBuffers[2] = {};
    // Draw can't be used here: it makes a buffer and draws it in one call, so making the second
    // would hand over the packet that holds the first draw.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(pDevice->CreateVertexBuffer(iBytes, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED,
                                              &apBuffers[i]),
                  S_OK);
        buffers.push_back(apBuffers[i]);
        BYTE* pBytes = nullptr;
        apBuffers[i]->Lock(0, 0, &pBytes, 0);
        std::memcpy(pBytes, halves[i].data(), iBytes);
        apBuffers[i]->Unlock();
    }
    pDevice->SetVertexShader(0x142);
    for (IDirect3DVertexBuffer8* pBuffer : apBuffers)
    {
        pDevice->SetStreamSource(0, pBuffer, sizeof(ColourVertex));
        // 8,400 triangles are the whole buffer, and the last two are the quad that shows.
        ASSERT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 8400), S_OK);
    }
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Read();
    EXPECT_EQ(At(kSize / 4, kSize / 2), 0xFFFF0000u);
    EXPECT_EQ(At(3 * kSize / 4, kSize / 2), 0xFF0000FFu);
}

// A GL name a released buffer had may come back for the next one (Mesa gives
// names back only when told to): what the state cache knew of the old buffer
// must not stand for the new one.
struct OffscreenReusingNames : Offscreen
{
    void SetUp() override
    {
        // Set before the base SetUp makes the device, because the driver has to find the variable
        // when it starts. TearDown goes the other way round and removes it after the device is
        // gone.
        ASSERT_EQ(setenv("force_gl_names_reuse", "true", 1), 0);
        Offscreen::SetUp();
    }
    void TearDown() override
    {
        Offscreen::TearDown();
        unsetenv("force_gl_names_reuse");
    }
};

TEST_F(OffscreenReusingNames, ABufferMadeWhereOneWasReleasedDrawsItsOwnVertices)
{
    UseVertexColour();
    // Makes, fills and draws a new pair of buffers. They are handed to the caller, who releases
    // them, and are not added to the fixture's list, because the test has to decide when the first
    // pair dies.
    auto DrawIndexedQuad = [&](DWORD dwColour, IDirect3DVertexBuffer8** ppVertices,
                               IDirect3DIndexBuffer8** ppIndices) {
        ColourVertex aQuad[4] = {{-1, 1, 0.5f, dwColour, 0, 0},
                                 {1, 1, 0.5f, dwColour, 0, 0},
                                 {-1, -1, 0.5f, dwColour, 0, 0},
                                 {1, -1, 0.5f, dwColour, 0, 0}};
        const WORD aIndices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_EQ(pDevice->CreateVertexBuffer(sizeof aQuad, D3DUSAGE_WRITEONLY, 0x142,
                                              D3DPOOL_MANAGED, ppVertices),
                  S_OK);
        ASSERT_EQ(pDevice->CreateIndexBuffer(sizeof aIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                             D3DPOOL_MANAGED, ppIndices),
                  S_OK);
        BYTE* pBytes = nullptr;
        (*ppVertices)->Lock(0, 0, &pBytes, 0);
        std::memcpy(pBytes, aQuad, sizeof aQuad);
        (*ppVertices)->Unlock();
        (*ppIndices)->Lock(0, 0, &pBytes, 0);
        std::memcpy(pBytes, aIndices, sizeof aIndices);
        (*ppIndices)->Unlock();
        pDevice->SetVertexShader(0x142);
        pDevice->SetStreamSource(0, *ppVertices, sizeof(ColourVertex));
        pDevice->SetIndices(*ppIndices, 0);
        ASSERT_EQ(pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), S_OK);
    };
    IDirect3DVertexBuffer8* pVertices = nullptr;
    IDirect3DIndexBuffer8* pIndices = nullptr;
    DrawIndexedQuad(0xFFFF0000, &pVertices, &pIndices);
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Read();
    EXPECT_EQ(At(kSize / 2, kSize / 2), 0xFFFF0000u);
    // Unset before the release, so the device has no further use for the pair and their names can
    // be free when the next pair is made.
    pDevice->SetStreamSource(0, nullptr, 0);
    pDevice->SetIndices(nullptr, 0);
    pVertices->Release();
    pIndices->Release();

    // Back to the clear colour, so a second quad that fails to appear can't be mistaken for the
    // first one.
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    DrawIndexedQuad(0xFF0000FF, &pVertices, &pIndices);
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Read();
    EXPECT_EQ(At(kSize / 2, kSize / 2), 0xFF0000FFu) << "the new buffers' quad";
    pVertices->Release();
    pIndices->Release();
}

// Handles no message itself, so nothing the window receives has an effect beyond the default one.
LRESULT QuietWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The window manager's frame shrinks the client area once the window is up,
// which the native half tells the window layer and the window layer its
// listener, the device: until the first frame the back buffer takes that
// size, after it the back buffer keeps its size and Present scales (a user's
// resize, say).
TEST(OffscreenWindow, TheBackBufferFollowsTheClientAreaOnlyUntilTheFirstFrame)
{
    // This test makes its own window and device instead of using the fixture, so it also has to
    // choose the backend, reset the windowing before and after, and release what it made.
    seams::UseBackend(platform::Backend::Offscreen);
    seams::ResetWindowing();
    const WNDCLASSEXA wc = ProgramWindowClass("Back Buffer", QuietWndProc);
    ASSERT_NE(RegisterClassExA(&wc), 0);
    const HWND hWnd = CreateProgramWindow(wc);
    ASSERT_NE(hWnd, nullptr);
    IDirect3D8* pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(pDirect3D, nullptr);
    D3DPRESENT_PARAMETERS d3dpp = ProgramPresentParameters(pDirect3D, hWnd);
    IDirect3DDevice8* pDevice = nullptr;
    ASSERT_EQ(CreateProgramDevice(pDirect3D, &d3dpp, &pDevice), S_OK);

    // The back buffer as the device holds it, and as GL does: only a read of
    // its very size succeeds.
    auto IsBackBuffer = [](int iWidth, int iHeight) {
        int iHasWidth = 0, iHasHeight = 0;
        std::vector<DWORD> pixels(static_cast<std::size_t>(iWidth * iHeight));
        return seams::BackBufferSize(&iHasWidth, &iHasHeight) && iHasWidth == iWidth &&
               iHasHeight == iHeight && seams::ReadBackBuffer(pixels.data(), iWidth, iHeight);
    };
    EXPECT_TRUE(IsBackBuffer(600, 600));
    // Stands in for the native half reporting a new client area. The two calls differ only in
    // coming before or after the first Present, which is what fixes the back buffer at 590 × 570.
    platform::window::ClientAreaSettled(590, 570);
    EXPECT_TRUE(IsBackBuffer(590, 570)) << "before the first frame";
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    platform::window::ClientAreaSettled(500, 400);
    EXPECT_TRUE(IsBackBuffer(590, 570)) << "after the first frame";

    pDevice->Release();
    pDirect3D->Release();
    seams::ResetWindowing();
    seams::UseBackend(platform::Backend::Null);
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
}

// A driver that cannot give OpenGL 3.3 core with GLSL 3.30 is refused with
// the reason named: the version it offers, or the shading language when that
// is what holds it back.
struct TooOldDriver
{
    const char* szName;
    const char* szVariable;
    const char* szValue;
    const char* szSaid;
};

class Refused : public ::testing::TestWithParam<TooOldDriver>
{
};

TEST_P(Refused, NamesWhatTheDriverOffers)
{
    const TooOldDriver& driver = GetParam();
    ASSERT_EQ(setenv(driver.szVariable, driver.szValue, 1), 0);
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    ::testing::internal::CaptureStderr();
    // The result is not checked here; the null device below is the sign of the refusal. The
    // variable has to be set before this call and is removed right after it, so the drivers of
    // later tests are not affected.
    testdevice::Make(platform::Backend::Offscreen, kSize, kSize, &pDirect3D, &pDevice);
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    unsetenv(driver.szVariable);
    EXPECT_EQ(pDevice, nullptr);
    EXPECT_NE(sErr.find(driver.szSaid), std::string::npos) << sErr;
    if (pDevice != nullptr)
        pDevice->Release();
    // The interface may exist even though the device was refused, so it is released on its own.
    // The count at the end shows that the failed attempt left nothing alive.
    if (pDirect3D != nullptr)
        pDirect3D->Release();
    seams::UseBackend(platform::Backend::Null);
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
}

// The second row overrides just the shading language and leaves the OpenGL version alone, so the
// message must name GLSL as what is missing rather than repeat the version.
INSTANTIATE_TEST_SUITE_P(Drivers, Refused,
                         ::testing::Values(TooOldDriver{"OpenGl30", "MESA_GL_VERSION_OVERRIDE",
                                                        "3.0", "the driver offers OpenGL 3.0"},
                                           TooOldDriver{
                                               "Glsl120", "MESA_GLSL_VERSION_OVERRIDE", "120",
                                               "GLSL 3.30 is needed; the driver offers GLSL 1.20"}),
                         RowName());

} // namespace
