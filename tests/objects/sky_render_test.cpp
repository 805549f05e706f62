// The sky box with its real images, drawn with real pixels from inside. Each
// of its twelve edges is looked at straight on, so that it crosses the middle
// of the picture; the colour step across it must be no bigger than the steps
// beside it. A face painted for the wrong plane, or mapped the wrong way
// round, shows as a hard line there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "player/CXCamera.h"
#include "player/CXSphere.h"
#include "sky/CXSkyBox.h"
#include "tests/support/DeviceTest.h"
#include "water/CXSurface.h"

#ifndef SKERRY_TEST_MEDIA
#error "SKERRY_TEST_MEDIA names the repository's media folder"
#endif
#ifndef SKERRY_TEST_OUTPUT
#error "SKERRY_TEST_OUTPUT names the folder the pictures go to"
#endif

namespace
{

constexpr int kSize = 256;
// No image, and not the ball's magenta, has this colour.
constexpr DWORD kClear = 0xFF123456;
const Vec3 kCentre(0, 49, 0);

class SkyPixels : public DeviceTest
{
  protected:
    void SetUp() override
    {
        OpenDevice(platform::Backend::Offscreen, kSize);
        const std::string dir = SKERRY_TEST_MEDIA "/skybox/";
        sky.Create(&pDevice, (dir + "front.jpg").c_str(), (dir + "back.jpg").c_str(),
                   (dir + "left.jpg").c_str(), (dir + "right.jpg").c_str(),
                   (dir + "top.jpg").c_str(), (dir + "bottom.jpg").c_str(), 0, 49, 0, 100, 100,
                   100);
        for (int i = 0; i < SKY_FACES; ++i)
            ASSERT_NE(sky.pTextures[i], nullptr) << "face " << i;
    }

    void TearDown() override
    {
        sky.Release();
        DeviceTest::TearDown();
    }

    // Draws the box seen from its centre towards vDir and reads the picture back.
    void Look(const Vec3& vDir, const Vec3& vUp)
    {
        Vec3 vAt = kCentre;
        vAt += vDir;
        Matrix4 matView, matProj;
        D3DXMatrixLookAtLH(&matView, &kCentre, &vAt, &vUp);
        D3DXMatrixPerspectiveFovLH(&matProj, D3DX_PI / 2, 1.0f, 1.0f, 1000.0f);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->BeginScene();
        pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        pDevice->SetTransform(D3DTS_VIEW, &matView);
        pDevice->SetTransform(D3DTS_PROJECTION, &matProj);
        sky.Render();
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(seams::ReadBackBuffer(pixels.data(), kSize, kSize));
    }

    static int Step(DWORD a, DWORD b)
    {
        int d = 0;
        for (int s = 0; s < 24; s += 8)
            d += std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
        return d;
    }

    // Mean colour step between pixel columns c and c + 1 (or rows, when
    // bRows), over the middle half of the picture.
    double MeanStep(int c, bool bRows) const
    {
        long iSum = 0;
        for (int k = kSize / 4; k < 3 * kSize / 4; ++k)
        {
            const int a = bRows ? c * kSize + k : k * kSize + c;
            const int b = bRows ? (c + 1) * kSize + k : k * kSize + c + 1;
            iSum += Step(pixels[a], pixels[b]);
        }
        return static_cast<double>(iSum) / (kSize / 2);
    }

    CXSkyBox sky;
    std::vector<DWORD> pixels = std::vector<DWORD>(kSize * kSize);
};

TEST_F(SkyPixels, TheSixFacesFillTheViewFromTheCentre)
{
    struct View
    {
        const char* szName;
        Vec3 vDir, vUp;
    };
    const View views[] = {
        {"front", Vec3(0, 0, 1), Vec3(0, 1, 0)}, {"back", Vec3(0, 0, -1), Vec3(0, 1, 0)},
        {"west", Vec3(-1, 0, 0), Vec3(0, 1, 0)}, {"east", Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"up", Vec3(0, 1, 0), Vec3(0, 0, 1)},    {"down", Vec3(0, -1, 0), Vec3(0, 0, 1)},
    };
    for (const View& v : views)
    {
        SCOPED_TRACE(v.szName);
        Look(v.vDir, v.vUp);
        const int iHoles = static_cast<int>(std::count(pixels.begin(), pixels.end(), kClear));
        EXPECT_EQ(iHoles, 0) << "the clear colour shows through";
        seams::SaveBackBufferPng(
            (std::string(SKERRY_TEST_OUTPUT "/sky-") + v.szName + ".png").c_str());
    }
}

TEST_F(SkyPixels, NoEdgeOfTheBoxShowsAsALine)
{
    const float r = 0.70710677f;
    struct View
    {
        Vec3 vDir, vUp;
        bool bRows; // the edge runs across the picture rather than down it
    };
    const View views[] = {
        {Vec3(r, 0, r), Vec3(0, 1, 0), false},  {Vec3(-r, 0, r), Vec3(0, 1, 0), false},
        {Vec3(r, 0, -r), Vec3(0, 1, 0), false}, {Vec3(-r, 0, -r), Vec3(0, 1, 0), false},
        {Vec3(0, r, r), Vec3(0, 1, 0), true},   {Vec3(0, r, -r), Vec3(0, 1, 0), true},
        {Vec3(r, r, 0), Vec3(0, 1, 0), true},   {Vec3(-r, r, 0), Vec3(0, 1, 0), true},
        {Vec3(0, -r, r), Vec3(0, 1, 0), true},  {Vec3(0, -r, -r), Vec3(0, 1, 0), true},
        {Vec3(r, -r, 0), Vec3(0, 1, 0), true},  {Vec3(-r, -r, 0), Vec3(0, 1, 0), true},
    };
    int iView = 0;
    for (const View& v : views)
    {
        SCOPED_TRACE(iView);
        Look(v.vDir, v.vUp);
        seams::SaveBackBufferPng(
            (std::string(SKERRY_TEST_OUTPUT "/sky-edge-") + std::to_string(iView++) + ".png")
                .c_str());
        // The edge lies between the two middle columns (or rows); the steps a
        // few pixels to either side are within one face.
        const int c = kSize / 2 - 1;
        const double fAcross = MeanStep(c, v.bRows);
        double fBeside = 0.0;
        for (int d : {-6, -4, 4, 6})
            fBeside = std::max(fBeside, MeanStep(c + d, v.bRows));
        EXPECT_LE(fAcross, 2.0 * fBeside + 4.0) << "beside the edge: " << fBeside;
    }
}

// What the player sees at the start, once the camera has settled behind the
// ball: the water up to its edge, the box's bottom beyond it as distant sea,
// and the horizon where the sea meets the sky.
TEST_F(SkyPixels, ChaseViewOverTheWater)
{
    CXSurface water;
    CXSphere ball;
    CXCamera camera;
    water.Create(&pDevice);
    water.SetTexture(SKERRY_TEST_MEDIA "/ocean/ocean.jpg");
    ball.Create(&pDevice);
    ball.SetScale(0.5f);
    ball.SetPosition(0, 0.5f, 0);
    camera.Create(&pDevice);
    camera.vEye = Vec3(-2, 2.5f, 0);
    camera.SetLookAt(Vec3(0, 0.5f, 0));
    camera.MoveTo(camera.vEye);
    water.Update();

    // The chase camera's own view looks down at 45 degrees: the horizon is its
    // top edge. The level view shows where the sea meets the sky.
    struct View
    {
        const char* szName;
        Vec3 vLookAt;
    };
    const View views[] = {{"chase", Vec3(0, 0.5f, 0)}, {"level", Vec3(20, 1.5f, 0)}};
    for (const View& v : views)
    {
        SCOPED_TRACE(v.szName);
        camera.SetLookAt(v.vLookAt);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        pDevice->BeginScene();
        pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        camera.Update();
        ball.Render();
        water.Render();
        sky.Render();
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(seams::ReadBackBuffer(pixels.data(), kSize, kSize));
        seams::SaveBackBufferPng(
            (std::string(SKERRY_TEST_OUTPUT "/sky-") + v.szName + "-view.png").c_str());
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kClear), 0);
        // Blue dominates both the sky at the top and the sea at the bottom.
        for (int y : {2, kSize - 3})
        {
            const DWORD c = pixels[y * kSize + kSize / 8]; // clear of the ball
            EXPECT_GT(c & 0xFF, (c >> 16) & 0xFF) << "row " << y;
        }
    }
    water.Release();
    ball.Release();
}

} // namespace
