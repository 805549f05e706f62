// Once the world is built and the first frames have warmed what is lazy, a
// frame of the whole program allocates nothing on the heap and makes no
// device object and no GL object: a few hundred frames of RenderFrame with the
// ball moving, the water stepping, the fill mode flipping and the frame-rate
// counter closing its windows. Built once per backend, as the world is; the
// window backend's on an X server of its own, with two frames in flight.

#ifdef SKERRY_PERF_WINDOW
#include "Launcher.h"
#include <cstdlib>
#else
#include <gtest/gtest.h>
#endif

#include "tests/perf/SceneWorld.h"
#include "tests/support/CountingNew.h"

namespace
{

constexpr long kWarmUp = 20;
constexpr long kSteady = 400;
constexpr int kDrawsPerFrame = 9; // terrain, ball, water, six sky faces

void Frame(long iFrame)
{
    sceneworld::HoldRoundTripKeys(iFrame);
    seams::SetKeyDown(VK_SPACE, iFrame % 97 == 0);
    sceneworld::AdvanceClock();
    RenderFrame();
}

TEST(SteadyFrames, AllocateNothingAndMakeNoObject)
{
#ifdef SKERRY_PERF_WINDOW
    static CXDisplay x;
    ASSERT_TRUE(x.Start());
    setenv("DISPLAY", x.Name().c_str(), 1);
#endif
    ASSERT_TRUE(sceneworld::Build(SKERRY_PERF_BACKEND, SKERRY_SOURCE_MEDIA));
    for (long i = 0; i < kWarmUp; ++i)
        Frame(i);
    seams::FinishRendering();
    const long iNews = countingnew::g_iNews.load();
    ASSERT_GT(iNews, 0) << "the counter sees the start-up's allocations";
    const int iDeviceObjects = seams::LiveDeviceObjects();
    const int iGlObjects = seams::GlObjectsCreated();
    seams::DrawRecord last;
    seams::StartTrace(&last, 1);

    for (long i = kWarmUp; i < kWarmUp + kSteady; ++i)
        Frame(i);
    seams::FinishRendering();

    EXPECT_EQ(seams::TraceCount(), static_cast<std::size_t>(kSteady * kDrawsPerFrame))
        << "every frame drew the whole scene";
    seams::StopTrace();
    EXPECT_EQ(countingnew::g_iNews.load() - iNews, 0)
        << "heap allocations in " << kSteady << " frames";
    EXPECT_EQ(seams::LiveDeviceObjects(), iDeviceObjects);
    EXPECT_EQ(seams::GlObjectsCreated(), iGlObjects);
    seams::ReleaseAllKeys();
}

} // namespace
