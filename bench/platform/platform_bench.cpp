// What a frame costs the platform layer on the offscreen backend: the bare
// clear and present, and the frame-rate text's create, draw and release.

#include <benchmark/benchmark.h>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/TestDevice.h"

namespace
{

struct Device
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;

    explicit Device(platform::Backend eBackend)
    {
        testdevice::Make(eBackend, 600, 600, &pDirect3D, &pDevice);
    }
    ~Device()
    {
        if (pDevice != nullptr)
            pDevice->Release();
        if (pDirect3D != nullptr)
            pDirect3D->Release();
    }
};

void ClearAndPresent(benchmark::State& state)
{
    Device device(platform::Backend::Offscreen);
    if (device.pDevice == nullptr)
    {
        state.SkipWithError("no offscreen device");
        return;
    }
    for (auto _ : state)
    {
        device.pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00F014, 1.0f, 0);
        device.pDevice->BeginScene();
        device.pDevice->EndScene();
        device.pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
}
BENCHMARK(ClearAndPresent)->Unit(benchmark::kMicrosecond);

// After the first call the font comes from the cache: no file, no
// rasterising, no GL object; one batched draw of the two lines.
template <platform::Backend eBackend> void FrameRateText(benchmark::State& state)
{
    Device device(eBackend);
    if (device.pDevice == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    LOGFONTA font = testdevice::FrameRateFont();
    ID3DXFont* pWarm = nullptr;
    D3DXCreateFontIndirect(device.pDevice, &font, &pWarm);
    if (pWarm != nullptr)
        pWarm->Release();
    for (auto _ : state)
    {
        ID3DXFont* pFont = nullptr;
        D3DXCreateFontIndirect(device.pDevice, &font, &pFont);
        RECT rect{0, 0, 200, 200};
        pFont->DrawTextA(" Press Escape to Exit\n Frames Per Second: 123", -1, &rect, 0,
                         0xFFBBBBFF);
        pFont->Release();
    }
}
BENCHMARK(FrameRateText<platform::Backend::Offscreen>)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameRateText<platform::Backend::Null>)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
