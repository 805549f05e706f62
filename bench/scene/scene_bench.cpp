// What one frame costs the program's own code on a device that draws nothing:
// the scene's update as a whole and in the parts no other benchmark covers,
// its calls into the device, the frame-rate text with its font made and
// released, and the whole frame sequence. One iteration is one frame. The
// height query is in terrain_bench, the water's update and normals in
// objects_bench.

#include <benchmark/benchmark.h>

#include "player/CXCamera.h"
#include "tests/perf/SceneWorld.h"

namespace
{

bool World()
{
    return sceneworld::Build(platform::Backend::Null, SKERRY_SOURCE_MEDIA);
}

// Arg 0 holds no key; arg 1 sends the ball to and fro over the land.
template <void (*pfnFrame)()> void Frames(benchmark::State& state)
{
    if (!World())
        return state.SkipWithError("the scene could not be built");
    const bool bMoving = state.range(0) == 1;
    long iFrame = 0;
    for (auto _ : state)
    {
        if (bMoving)
            sceneworld::HoldRoundTripKeys(iFrame++);
        sceneworld::AdvanceClock();
        pfnFrame();
    }
    seams::ReleaseAllKeys();
    state.SetLabel(bMoving ? "moving" : "still");
}
BENCHMARK(Frames<SceneUpdate>)->Name("SceneUpdate")->Arg(0)->Arg(1);
// Update, clear, draw, text, present and the Escape test, as the loop runs it.
BENCHMARK(Frames<RenderFrame>)->Name("RenderFrame")->Arg(0)->Arg(1);

void KeyReading(benchmark::State& state)
{
    seams::UseSimulatedKeys(true);
    seams::SetKeyDown(VK_UP, true);
    for (auto _ : state)
    {
        float x = 0.0f, z = 0.0f;
        benchmark::DoNotOptimize(ReadMovementKeys(x, z));
        benchmark::DoNotOptimize(x + z);
    }
    seams::ReleaseAllKeys();
}
BENCHMARK(KeyReading)->Name("SceneUpdate/Keys");

// Heading, look-at point, goal, view and projection, one easing step: the
// camera's share of an update, on a camera of its own.
void CameraStep(benchmark::State& state)
{
    if (!World())
        return state.SkipWithError("the scene could not be built");
    CXCamera camera;
    camera.Create(&g_pDevice);
    float fAngle = 0.0f;
    for (auto _ : state)
    {
        camera.GetHeading(fAngle);
        camera.SetLookAt(Vec3(1.0f, 0.5f, 2.0f));
        camera.MoveTo(Vec3(-1.0f, 2.5f, 2.0f));
        camera.Update();
    }
    benchmark::DoNotOptimize(fAngle);
}
BENCHMARK(CameraStep)->Name("SceneUpdate/Camera");

// Inside an open scene, as RenderFrame calls them.
template <void (*pfnDraw)()> void InScene(benchmark::State& state)
{
    if (!World())
        return state.SkipWithError("the scene could not be built");
    for (auto _ : state)
    {
        sceneworld::AdvanceClock();
        g_pDevice->BeginScene();
        pfnDraw();
        g_pDevice->EndScene();
    }
}
BENCHMARK(InScene<SceneRender>)->Name("SceneRender");
// The font is made and released in every call.
BENCHMARK(InScene<DrawFrameRate>)->Name("DrawFrameRate");

} // namespace

BENCHMARK_MAIN();
