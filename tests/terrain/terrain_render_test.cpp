// The terrain alone, with its real media, drawn with real pixels by a fixed
// camera high above the sea: it must read as an island, land surrounded by
// nothing, centred where the scene puts it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "platform/seams/TestSeams.h"
#include "terrain/CXTerrain.h"
#include "tests/support/DeviceTest.h"

namespace
{

constexpr int kSize = 300;
constexpr DWORD kClear = 0xFF123456; // no colour of the colour map

class TerrainPixels : public DeviceTest
{
  protected:
    void SetUp() override { OpenDevice(platform::Backend::Offscreen, kSize); }
    void TearDown() override
    {
        terrain.Release();
        DeviceTest::TearDown();
    }

    void DrawFrom(const Vec3& vEye, const Vec3& vAt)
    {
        const Vec3 vUp(0, 1, 0);
        Matrix4 matView, matProj;
        D3DXMatrixLookAtLH(&matView, &vEye, &vAt, &vUp);
        D3DXMatrixPerspectiveFovLH(&matProj, D3DX_PI / 2, 1.0f, 1.0f, 1000.0f);
        pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->BeginScene();
        pDevice->SetTransform(D3DTS_VIEW, &matView);
        pDevice->SetTransform(D3DTS_PROJECTION, &matProj);
        terrain.Render();
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        pixels.resize(kSize * kSize);
        ASSERT_TRUE(seams::ReadBackBuffer(pixels.data(), kSize, kSize));
    }

    int LandIn(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pixels[y * kSize + x] != kClear;
        return n;
    }

    CXTerrain terrain;
    std::vector<DWORD> pixels;
};

} // namespace

TEST_F(TerrainPixels, SeenFromAboveItIsAnIslandAtTheOrigin)
{
    seams::CaptureMessageBoxes(true);
    ASSERT_TRUE(terrain.Create(&pDevice, SKERRY_TEST_MEDIA "/land/earthheightmap.bmp",
                               SKERRY_TEST_MEDIA "/land/earthcolormap.bmp", 1.0f, 1.0f, 9.0f));
    terrain.SetPosition(-16.0f, 0.0f, -13.0f);
    // Straight down from 30 units up, a little south so the view has an up.
    DrawFrom(Vec3(0, 30, -0.01f), Vec3(0, 0, 0));
    seams::SaveBackBufferPng(SKERRY_TEST_OUTPUT "/terrain-above.png");
    // 5 pixels a unit: the 32 × 26 units of land cover the middle of the
    // picture and leave every corner of it empty.
    EXPECT_EQ(LandIn(100, 100, 200, 200), 100 * 100);
    for (int corner = 0; corner < 4; ++corner)
    {
        const int x0 = corner % 2 ? kSize - 20 : 0, y0 = corner / 2 ? kSize - 20 : 0;
        EXPECT_EQ(LandIn(x0, y0, x0 + 20, y0 + 20), 0) << "corner " << corner;
    }
    // From the south-west and high up, as a screenshot for the eye.
    DrawFrom(Vec3(-12, 16, -20), Vec3(0, 0, 0));
    seams::SaveBackBufferPng(SKERRY_TEST_OUTPUT "/terrain-oblique.png");
    EXPECT_GT(LandIn(0, 0, kSize, kSize), kSize * kSize / 6);
}
