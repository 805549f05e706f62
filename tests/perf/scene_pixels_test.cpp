// The state cache and the text batch change no pixel of the program's frames.
// Each checked frame is updated once and drawn twice, as RenderFrame draws it:
// first as the device normally runs, then with every draw setting all of its
// GL state and every text drawn on its own. Both draws inherit the state the
// previous draw of the whole scene left, so the images must be equal; only
// the frame right after a fill-mode flip is left out, where the first draw
// inherits the old mode and the second the new one.

#include <gtest/gtest.h>

#include <vector>

#include "app/Setup.h"
#include "tests/perf/SceneWorld.h"

namespace
{

void DrawScene()
{
    g_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrameClearColour, 1.0f, 0);
    g_pDevice->BeginScene();
    SceneRender();
    DrawFrameRate();
    g_pDevice->EndScene();
}

TEST(ScenePixels, SameWithAndWithoutTheStateCache)
{
    ASSERT_TRUE(sceneworld::Build(platform::Backend::Offscreen, SKERRY_SOURCE_MEDIA));
    int iWidth = 0, iHeight = 0;
    ASSERT_TRUE(seams::BackBufferSize(&iWidth, &iHeight));
    std::vector<DWORD> cached(static_cast<std::size_t>(iWidth * iHeight));
    std::vector<DWORD> bypassed(cached.size());

    // Moving, then wireframe from the Space press in frame 90 on.
    const long aiChecked[] = {1, 2, 30, 60, 92, 150};
    long iFrame = 0;
    for (long iCheck : aiChecked)
    {
        for (; iFrame < iCheck; ++iFrame)
        {
            sceneworld::HoldRoundTripKeys(iFrame);
            seams::SetKeyDown(VK_SPACE, iFrame == 90);
            sceneworld::AdvanceClock();
            RenderFrame();
        }
        seams::SetKeyDown(VK_SPACE, false); // a second draw would flip the fill mode again
        sceneworld::AdvanceClock();
        SceneUpdate();
        DrawScene();
        ASSERT_TRUE(seams::ReadBackBuffer(cached.data(), iWidth, iHeight));
        seams::BypassStateCache(true);
        DrawScene();
        seams::BypassStateCache(false);
        ASSERT_TRUE(seams::ReadBackBuffer(bypassed.data(), iWidth, iHeight));
        g_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        ++iFrame;

        std::size_t nDiffer = 0;
        for (std::size_t k = 0; k < cached.size(); ++k)
            nDiffer += cached[k] != bypassed[k];
        EXPECT_EQ(nDiffer, 0u) << "pixels differ in frame " << iCheck;
    }
    seams::ReleaseAllKeys();
}

} // namespace
