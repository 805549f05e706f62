/*
 * Checks the mesh CXTerrain builds from a height map by looking at what it draws. Create writes a
 * BMP and loads it, Draw records the single draw call of one Render, and Vertices and Indices read
 * back the buffers named in that record. Those buffers belong to the terrain, so they must be read
 * before it is released. Other tests feed it unusable maps or a null device and expect a terrain
 * that can still be rendered, queried and released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terrain/CXTerrain.h"
#include "tests/support/DeviceTest.h"
#include "tests/terrain/BmpFixture.h"

namespace
{

// A 24-bit 2 × 2 image for the colour map.
Bytes ColourMap()
{
    // Two 24-bit pixels take 6 bytes, padded to 8, so two rows make the 16 bytes of pixels.
    Bytes b = BmpHeaders(2, 2, 24, 16);
    b.insert(b.end(), 16, 0x80);
    return b;
}

// Message boxes are captured for the length of each test, so a failed load can be counted and its
// text compared without a window waiting for input.
class TerrainTest : public NullDeviceTest
{
  protected:
    void SetUp() override
    {
        NullDeviceTest::SetUp();
        seams::CaptureMessageBoxes(true);
        // Drops anything captured earlier, so a test that expects no message starts from zero.
        seams::ClearMessageBoxes();
        szColourMap = files.Write("colour.bmp", ColourMap());
    }

    void TearDown() override
    {
        terrain.Release();
        seams::CaptureMessageBoxes(false);
        NullDeviceTest::TearDown();
    }

    // Returns the result instead of asserting it. Each call replaces height.bmp.
    bool Create(const Bytes& heightMap, float fX = 1.0f, float fZ = 1.0f, float fH = 9.0f)
    {
        const std::string szPath = files.Write("height.bmp", heightMap);
        return terrain.Create(&pDevice, szPath.c_str(), szColourMap.c_str(), fX, fZ, fH);
    }

    // The one draw Render makes, or a record with no primitives when it makes none.
    seams::DrawRecord Draw()
    {
        // Zeroed records make iPrimitiveCount 0 mean that nothing was drawn. The second slot
        // leaves room for an unexpected extra draw.
        seams::DrawRecord records[2] = {};
        seams::StartTrace(records, 2);
        terrain.Render();
        const std::size_t iDraws = seams::TraceCount();
        // The trace writes into a local array, so it has to stop before this function returns.
        seams::StopTrace();
        EXPECT_LE(iDraws, 1u);
        return records[0];
    }

    std::vector<TerrainVertex> Vertices(const seams::DrawRecord& draw)
    {
        std::vector<TerrainVertex> vertices(draw.iNumVertices);
        auto* pStream = const_cast<IDirect3DVertexBuffer8*>(draw.pStream);
        // A vertex is 24 bytes: three floats of position, a 4-byte colour and two floats of
        // texture coordinates. The buffer must hold the drawn vertices and no more.
        EXPECT_TRUE(HoldsExactly(pStream, draw.iNumVertices * 24));
        ReadBack(pStream, vertices.data(), draw.iNumVertices);
        return vertices;
    }

    std::vector<WORD> Indices(const seams::DrawRecord& draw)
    {
        std::vector<WORD> indices(draw.iPrimitiveCount * 3);
        auto* pIndices = const_cast<IDirect3DIndexBuffer8*>(draw.pIndices);
        // Three 16-bit indices make 6 bytes per triangle.
        EXPECT_TRUE(HoldsExactly(pIndices, draw.iPrimitiveCount * 6));
        ReadBack(pIndices, indices.data(), draw.iPrimitiveCount * 3);
        return indices;
    }

    TempFiles files;
    std::string szColourMap;
    CXTerrain terrain;
};

} // namespace

TEST_F(TerrainTest, IndexListTakesTwoTrianglesPerCellRowByRow)
{
    struct Case
    {
        int iWidth, iHeight;
        std::vector<WORD> indices;
    };
    // For a cell whose first vertex is i in a map of width w, the triangles are (i, i+w, i+w+1)
    // and (i, i+w+1, i+1). In the 3 x 2 map the second cell has i = 1, giving 1, 4, 5 and 1, 5, 2.
    // Both start at i and share the diagonal. The order matters to height queries too, where the
    // earlier triangle wins.
    const Case cases[] = {
        {2, 2, {0, 2, 3, 0, 3, 1}},
        {3, 2, {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2}},
        {2, 3, {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.iWidth << " x " << c.iHeight);
        ASSERT_TRUE(Create(Bmp8(c.iWidth, c.iHeight, Filled(c.iWidth * c.iHeight, 0))));
        const seams::DrawRecord draw = Draw();
        EXPECT_EQ(draw.iNumVertices, static_cast<UINT>(c.iWidth * c.iHeight));
        EXPECT_EQ(draw.iPrimitiveCount, c.indices.size() / 3);
        EXPECT_EQ(Indices(draw), c.indices);
        // The same terrain object is loaded again for the next case.
        terrain.Release();
    }
}

TEST_F(TerrainTest, VerticesTakePositionColourAndTextureFromTheirSample)
{
    // Row r, column c holds 17 × (4r + c) + 0 .. 255 in steps of 17.
    Bytes samples;
    for (int i = 0; i < 16; ++i)
        samples.push_back(static_cast<std::uint8_t>(17 * i));
    Bytes file = Bmp8(4, 4, samples);
    const std::size_t iEntry = kPaletteStart + 4 * 17; // the colour of sample 17
    file[iEntry + 0] = 0x10;
    file[iEntry + 1] = 0x20;
    file[iEntry + 2] = 0x30;
    ASSERT_TRUE(Create(file));
    // The position must show up in the world matrix alone: the vertices checked below still start
    // at x = 0, z = 0.
    terrain.SetPosition(-16.0f, 0.0f, -13.0f);
    const seams::DrawRecord draw = Draw();
    EXPECT_EQ(draw.ePrimitive, D3DPT_TRIANGLELIST);
    EXPECT_TRUE(draw.bIndexed);
    // D3DFVF_XYZ (2), D3DFVF_DIFFUSE (64) and D3DFVF_TEX1 (256) add up to 322.
    EXPECT_EQ(draw.dwFVF, 322u);
    EXPECT_EQ(draw.iStride, 24u);
    EXPECT_NE(draw.pTexture, nullptr);
    // With these states the texture stage outputs the texture's colour unchanged, not multiplied
    // by the vertex colour.
    EXPECT_EQ(draw.states.dwColourOp, D3DTOP_SELECTARG1);
    EXPECT_EQ(draw.states.dwColourArg1, D3DTA_TEXTURE);
    EXPECT_EQ(draw.matWorld(3, 0), -16.0f);
    EXPECT_EQ(draw.matWorld(3, 1), 0.0f);
    EXPECT_EQ(draw.matWorld(3, 2), -13.0f);

    const std::vector<TerrainVertex> vertices = Vertices(draw);
    // Coordinates divide by the map's size, not by its last index: u = c / 4 and v = 1 - r / 4.
    // The last column therefore gets 0.75, not 1, and v runs downwards as z grows.
    const float u[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    const float v[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            const TerrainVertex& vertex = vertices[r * 4 + c];
            const int s = 17 * (4 * r + c);
            EXPECT_EQ(vertex.x, static_cast<float>(c));
            EXPECT_EQ(vertex.z, static_cast<float>(r));
            // Exact equality relies on dividing by 255 first and then scaling; another order of
            // operations may round differently.
            EXPECT_EQ(vertex.y, (static_cast<float>(s) / 255.0f) * 9.0f);
            EXPECT_EQ(vertex.u, u[c]);
            EXPECT_EQ(vertex.v, v[r]);
            const DWORD dwGrey = 0xFF000000u | (s << 16) | (s << 8) | s;
            // Sample 17 has the edited palette entry, stored as blue 0x10, green 0x20, red 0x30,
            // which becomes alpha, red, green, blue 0xFF302010. The other samples keep the grey
            // palette.
            EXPECT_EQ(vertex.diffuse, s == 17 ? 0xFF302010u : dwGrey);
        }
    EXPECT_EQ(vertices[15].y, 9.0f);
}

// Rows are padded to 4 bytes in the file; each row of samples starts at its
// own padded offset, so a map of any width keeps its picture unsheared.
TEST_F(TerrainTest, EveryWidthSkipsTheRowPadding)
{
    // These widths need 2, 1, 3, 2, 1, 0 and 3 padding bytes per row, which covers every possible
    // amount.
    for (const int iWidth : {2, 3, 5, 6, 7, 8, 129})
    {
        const int iHeight = iWidth == 129 ? 129 : 3;
        SCOPED_TRACE(testing::Message() << iWidth << " x " << iHeight);
        Bytes samples;
        for (int r = 0; r < iHeight; ++r)
            for (int c = 0; c < iWidth; ++c)
                samples.push_back(static_cast<std::uint8_t>((r * 31 + c * 7) % 251));
        // Samples stay at 250 or below while the padding is 0xFF, so a padding byte read as a
        // sample is caught. A height scale of 255 cancels the division by 255, so y is the sample
        // itself.
        ASSERT_TRUE(Create(Bmp8(iWidth, iHeight, samples, 0xFF), 1.0f, 1.0f, 255.0f));
        const std::vector<TerrainVertex> vertices = Vertices(Draw());
        ASSERT_EQ(vertices.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(vertices[i].y, static_cast<float>(samples[i])) << "vertex " << i;
        terrain.Release();
    }
}

TEST_F(TerrainTest, TopDownMapsKeepTheirFileRowOrder)
{
    Bytes file = Bmp8(2, 3, {0, 0, 51, 51, 255, 255});
    // A negative biHeight marks a top-down bitmap. The loader must take 3 as the row count and
    // still put the file's first row at z = 0, so the first vertex gets 0 and the last 255 / 255 ×
    // 9 = 9.
    Poke32(file, kBiHeight, static_cast<std::uint32_t>(-3));
    ASSERT_TRUE(Create(file));
    const std::vector<TerrainVertex> vertices = Vertices(Draw());
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[0].y, 0.0f);
    EXPECT_EQ(vertices[5].y, 9.0f);
}

TEST_F(TerrainTest, UnloadableHeightMapsShowTheMessageAndLeaveNoMesh)
{
    const Bytes good = Bmp8(4, 4, Filled(16, 255));
    // Changes one header field of a good map. The 2-byte fields need b16, since a 32-bit write
    // would also overwrite the field after them.
    auto with = [&](std::size_t iField, std::uint32_t iValue, bool b16 = false) {
        Bytes b = good;
        b16 ? Poke16(b, iField, iValue) : Poke32(b, iField, iValue);
        return b;
    };
    struct Case
    {
        const char* szName;
        Bytes file;
    };
    // Several of these get past ReadBitmapFile, such as 24 bits per pixel, which reads
    // successfully but without pixels, so Create needs checks of its own. 257 x 256 is 65792
    // vertices, more than the 65536 a 16-bit index can address. A biSizeImage of 15 is one byte
    // short of 4 rows of 4. The most negative height has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"missing file", {}},
        {"not a BMP", with(kBfType, 0x5858, true)},
        {"a text file", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"16 bits per pixel", with(kBiBitCount, 16, true)},
        {"24 bits per pixel", with(kBiBitCount, 24, true)},
        {"run-length compressed", with(kBiCompression, 1)},
        {"1 x 4", with(kBiWidth, 1)},
        {"4 x 1", with(kBiHeight, 1)},
        {"0 x 4", with(kBiWidth, 0)},
        {"negative width", with(kBiWidth, static_cast<std::uint32_t>(-4))},
        {"most negative height", with(kBiHeight, 0x80000000u)},
        {"257 x 256", Bmp8(257, 256, Filled(257 * 256, 1))},
        {"huge width and height",
         [&] {
             // The product of these two sizes overflows 32 bits and would leave 1 in the low half,
             // so a vertex limit checked on a 32-bit product could pass.
             Bytes b = with(kBiWidth, 0x7FFFFFFF);
             Poke32(b, kBiHeight, 0x7FFFFFFF);
             return b;
         }()},
        {"pixel data shorter than the map", with(kBiSizeImage, 15)},
        {"a biSizeImage of 0", with(kBiSizeImage, 0)},
        {"file shorter than its pixel data", Bytes(good.begin(), good.begin() + 54 + 15)},
        {"file cut inside the headers", Bytes(good.begin(), good.begin() + 30)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Cleared for each case, so the count of 1 below belongs to this load alone.
        seams::ClearMessageBoxes();
        const std::string szPath =
            c.file.empty() ? files.Path("absent.bmp") : files.Write("bad.bmp", c.file);
        EXPECT_FALSE(terrain.Create(&pDevice, szPath.c_str(), szColourMap.c_str(), 1, 1, 9));
        EXPECT_EQ(seams::MessageBoxCount(), 1);
        EXPECT_STREQ(seams::LastMessageBoxText(), "Error Loading Bitmap");
        EXPECT_STREQ(seams::LastMessageBoxCaption(), "Error Loading Bitmap");
        // The scene goes on drawing and querying it every frame.
        EXPECT_EQ(Draw().iPrimitiveCount, 0u);
        EXPECT_EQ(seams::TraceCount(), 0u);
        // 0.5 and 1.5 lie inside a 4 x 4 map whose samples are all 255, so a mesh built in spite
        // of the error would answer about 9 instead of 0.
        for (const float f : {0.5f, 1.5f, -3.0f})
            EXPECT_EQ(terrain.GetHeightAt(f, f), 0.0f);
        terrain.Release();
    }
}

// The device pointer's address is valid but the pointer is null. Create returns false without a
// message box, unlike a height map that fails to load.
TEST_F(TerrainTest, ANullDeviceFailsQuietly)
{
    IDirect3DDevice8* pNoDevice = nullptr;
    const std::string szPath = files.Write("height.bmp", Bmp8(2, 2, Filled(4, 255)));
    EXPECT_FALSE(terrain.Create(&pNoDevice, szPath.c_str(), szColourMap.c_str(), 1, 1, 9));
    EXPECT_EQ(seams::MessageBoxCount(), 0);
    EXPECT_EQ(Draw().iPrimitiveCount, 0u);
    EXPECT_EQ(terrain.GetHeightAt(0.5f, 0.5f), 0.0f);
}

TEST_F(TerrainTest, ReleaseLeavesNothingToDrawOrRelease)
{
    ASSERT_TRUE(Create(Bmp8(2, 2, Filled(4, 255))));
    // The second triangle gives 8.991 + 0.009 × 0.5 = 8.9955 here, so the same query returning 0
    // after Release shows that the height data has gone as well as the buffers.
    EXPECT_GT(terrain.GetHeightAt(0.5f, 0.25f), 8.9f);
    terrain.Release();
    EXPECT_EQ(seams::LiveDeviceObjects(), iBaseObjects);
    EXPECT_EQ(Draw().iPrimitiveCount, 0u);
    EXPECT_EQ(terrain.GetHeightAt(0.5f, 0.25f), 0.0f);
    // Release must allow repeated calls: this is the second, and TearDown makes a third.
    terrain.Release();
}
