// Once the scene is built a frame allocates nothing of ours: the buffers,
// the per-frame font and the text batch all reuse what the first frame made.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/CountingNew.h"
#include "tests/support/TestDevice.h"

namespace
{

TEST(Frame, AllocatesNothingAfterTheFirst)
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    ASSERT_EQ(testdevice::Make(platform::Backend::Offscreen, 64, 64, &pDirect3D, &pDevice), S_OK);
    IDirect3DVertexBuffer8* pBuffer = nullptr;
    IDirect3DIndexBuffer8* pIndices = nullptr;
    pDevice->CreateVertexBuffer(4 * 24, 0, 0x142, D3DPOOL_MANAGED, &pBuffer);
    pDevice->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices);
    const LOGFONTA font = testdevice::FrameRateFont();

    auto Frame = [&]() {
        BYTE* pBytes = nullptr;
        // Written twice a frame, as the water does.
        for (int i = 0; i < 2; ++i)
        {
            pBuffer->Lock(0, 0, &pBytes, 0);
            pBytes[0] = static_cast<BYTE>(i);
            pBuffer->Unlock();
        }
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00F014, 1.0f, 0);
        pDevice->BeginScene();
        pDevice->SetVertexShader(0x142);
        pDevice->SetStreamSource(0, pBuffer, 24);
        pDevice->SetIndices(pIndices, 0);
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
        ID3DXFont* pFont = nullptr;
        D3DXCreateFontIndirect(pDevice, &font, &pFont);
        RECT rect{0, 0, 200, 200};
        pFont->DrawTextA(" Press Escape to Exit\n Frames Per Second: 60", -1, &rect, 0, 0xFFBBBBFF);
        pFont->Release();
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    };
    Frame();
    seams::FinishRendering(); // the first frame's driver work, shader builds included, is done
    int iBefore = countingnew::g_iNews;
    for (int i = 0; i < 10; ++i)
        Frame();
    seams::FinishRendering();
    EXPECT_EQ(countingnew::g_iNews, iBefore);

    pIndices->Release();
    pBuffer->Release();
    pDevice->Release();
    pDirect3D->Release();
    EXPECT_EQ(seams::LiveDeviceObjects(), 0);
}

} // namespace
