// Per-frame cost of the water, sky box, ball and camera on the null device:
// the work the program does each frame, without the GL draw itself.

#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/api/D3D8.h"
#include "platform/seams/TestSeams.h"
#include "player/CXCamera.h"
#include "player/CXSphere.h"
#include "sky/CXSkyBox.h"
#include "water/CXSurface.h"

namespace
{

struct NullDevice
{
    NullDevice()
    {
        seams::UseBackend(platform::Backend::Null);
        seams::UseSimulatedClock(true);
        seams::UseSimulatedKeys(true);
        pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp;
        std::memset(&pp, 0, sizeof(pp));
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &pDevice);
    }
    ~NullDevice()
    {
        pDevice->Release();
        pD3D->Release();
    }
    IDirect3D8* pD3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
};

// Heights for 961 vertices (four sines each), then 1800 face normals: a
// new phase every call, as if every frame were 101 ms apart.
void BM_SurfaceUpdate(benchmark::State& state)
{
    NullDevice device;
    CXSurface water;
    water.Create(&device.pDevice);
    DWORD dwTick = 1;
    for (auto _ : state)
    {
        seams::SetTickCount(dwTick += 101);
        water.Update();
    }
    water.Release();
}
BENCHMARK(BM_SurfaceUpdate);

void BM_SurfaceComputeNormals(benchmark::State& state)
{
    NullDevice device;
    CXSurface water;
    water.Create(&device.pDevice);
    for (auto _ : state)
        water.ComputeNormals();
    water.Release();
}
BENCHMARK(BM_SurfaceComputeNormals);

// The draw-side calls of one frame for the three objects, and the camera.
void BM_ObjectsRenderFrame(benchmark::State& state)
{
    NullDevice device;
    CXSurface water;
    CXSphere ball;
    CXSkyBox sky;
    CXCamera camera;
    water.Create(&device.pDevice);
    ball.Create(&device.pDevice);
    const char* sz = "media\\skybox\\absent.jpg";
    sky.Create(&device.pDevice, sz, sz, sz, sz, sz, sz, 0, 49, 0, 100, 100, 100);
    camera.Create(&device.pDevice);
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.01f;
        camera.SetLookAt(Vec3(x, 0.5f, 0));
        camera.MoveTo(Vec3(x - 2, 2.5f, 0));
        camera.Update();
        ball.SetPosition(x, 0.5f, 0);
        ball.Render();
        water.Render();
        sky.Render();
    }
    sky.Release();
    ball.Release();
    water.Release();
}
BENCHMARK(BM_ObjectsRenderFrame);

void BM_SphereCreate(benchmark::State& state)
{
    NullDevice device;
    for (auto _ : state)
    {
        CXSphere ball;
        ball.Create(&device.pDevice);
        ball.Release();
    }
}
BENCHMARK(BM_SphereCreate);

} // namespace

BENCHMARK_MAIN();
