// The device core on the null backend: initial states, persistence, the
// trace, buffers and reference counts.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/TestDevice.h"

namespace
{

// Checks the device core by driving it through the Direct3D 8 interfaces and comparing what comes
// back with three things: result codes, the draw records of the trace, and the count of live
// objects. The fixture makes a new Direct3D object and device on the null backend for each of its
// tests. A test binds buffers and states, starts the trace on an array of its own, draws, and
// reads the records. TearDown then releases the device before the Direct3D object and expects the
// live count back where it began, so a test must release each buffer it creates. The last test
// stands outside the fixture and makes its own objects.
struct NullDevice : ::testing::Test
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    int iLiveBefore = 0;

    void SetUp() override
    {
        // Taken before anything is made, so the comparison in TearDown covers just this test's
        // objects, whatever was alive earlier.
        iLiveBefore = seams::LiveDeviceObjects();
        ASSERT_EQ(testdevice::Make(platform::Backend::Null, 0, 0, &pDirect3D, &pDevice), S_OK);
    }

    void TearDown() override
    {
        // The trace was given records that live on the test body's stack, which are gone by now,
        // so it stops before anything else happens.
        seams::StopTrace();
        // Null when Make failed, since gtest runs TearDown even then, or when the test released
        // the device itself.
        if (pDevice != nullptr)
        {
            // Buffers hold a reference to their device, so a buffer the test forgot shows up here
            // as a count above 0.
            EXPECT_EQ(pDevice->Release(), 0u);
        }
        if (pDirect3D != nullptr)
        {
            EXPECT_EQ(pDirect3D->Release(), 0u);
        }
        EXPECT_EQ(seams::LiveDeviceObjects(), iLiveBefore);
    }

    // Makes a buffer of exactly three vertices, 60 bytes at a stride of 20, and leaves its
    // contents unwritten. The caller owns the one reference. A failed creation is reported but
    // does not stop the test.
    IDirect3DVertexBuffer8* Triangle(DWORD dwFVF, UINT iStride)
    {
        IDirect3DVertexBuffer8* pBuffer = nullptr;
        EXPECT_EQ(pDevice->CreateVertexBuffer(3 * iStride, 0, dwFVF, D3DPOOL_MANAGED, &pBuffer),
                  S_OK);
        return pBuffer;
    }
};

TEST_F(NullDevice, DrawsWithTheInitialStates)
{
    IDirect3DVertexBuffer8* pBuffer = Triangle(0x102, 20);
    seams::DrawRecord aRecords[2];
    seams::StartTrace(aRecords, 2);
    pDevice->SetVertexShader(0x102);
    pDevice->SetStreamSource(0, pBuffer, 20);
    EXPECT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
    // An assertion rather than an expectation: without a traced draw there is no record to
    // compare.
    ASSERT_EQ(seams::TraceCount(), 1u);
    const seams::DrawRecord& record = aRecords[0];
    EXPECT_EQ(record.states.dwZEnable, D3DZB_TRUE);
    EXPECT_EQ(record.states.dwFillMode, D3DFILL_SOLID);
    EXPECT_EQ(record.states.dwCullMode, D3DCULL_CCW);
    EXPECT_EQ(record.states.dwLighting, static_cast<DWORD>(TRUE));
    EXPECT_EQ(record.states.dwColourOp, D3DTOP_MODULATE);
    EXPECT_EQ(record.states.dwColourArg1, D3DTA_TEXTURE);
    EXPECT_EQ(record.states.dwColourArg2, D3DTA_CURRENT);
    EXPECT_EQ(record.pTexture, nullptr);
    for (int i = 0; i < 16; ++i)
    {
        // The 16 elements are a 4 by 4 matrix laid flat, so the diagonal is at 0, 5, 10 and 15,
        // the multiples of 5.
        float fIdentity = i % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(record.matWorld.m[i], fIdentity);
        EXPECT_EQ(record.matView.m[i], fIdentity);
        EXPECT_EQ(record.matProjection.m[i], fIdentity);
    }
    pBuffer->Release();
}

} // namespace

namespace
{

// Draws three times: twice with the same states on either side of a frame boundary, then once more
// after changing the fill mode alone.
TEST_F(NullDevice, StatesPersistUntilSetAgain)
{
    IDirect3DVertexBuffer8* pBuffer = Triangle(0x052, 28);
    seams::DrawRecord aRecords[3];
    seams::StartTrace(aRecords, 3);
    Matrix4 matWorld;
    D3DXMatrixTranslation(&matWorld, 1.0f, 2.0f, 3.0f);
    pDevice->SetTransform(D3DTS_WORLD, &matWorld);
    pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    pDevice->SetVertexShader(0x052);
    pDevice->SetStreamSource(0, pBuffer, 28);
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    // A frame boundary changes nothing.
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00F014, 1.0f, 0);
    pDevice->BeginScene();
    pDevice->EndScene();
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    ASSERT_EQ(seams::TraceCount(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(aRecords[i].states.dwFillMode, D3DFILL_WIREFRAME);
        EXPECT_EQ(aRecords[i].states.dwLighting, static_cast<DWORD>(FALSE));
        EXPECT_EQ(aRecords[i].states.dwCullMode, D3DCULL_NONE);
        EXPECT_EQ(aRecords[i].states.dwColourOp, D3DTOP_SELECTARG1);
        EXPECT_EQ(aRecords[i].states.dwColourArg1, D3DTA_DIFFUSE);
        EXPECT_EQ(aRecords[i].states.dwColourArg2, D3DTA_TEXTURE);
        // A translation sits in the last row of the matrix, elements 12 to 14, so x is 1 at 12 and
        // z is 3 at 14.
        EXPECT_EQ(aRecords[i].matWorld.m[12], 1.0f);
        EXPECT_EQ(aRecords[i].matWorld.m[14], 3.0f);
        EXPECT_EQ(aRecords[i].pStream, pBuffer);
        EXPECT_EQ(aRecords[i].iStride, 28u);
        EXPECT_EQ(aRecords[i].dwFVF, 0x052u);
    }
    // The one state set again has changed, while lighting, not touched since the first draw, is
    // still off.
    EXPECT_EQ(aRecords[2].states.dwFillMode, D3DFILL_SOLID);
    EXPECT_EQ(aRecords[2].states.dwLighting, static_cast<DWORD>(FALSE));
    pBuffer->Release();
}

TEST_F(NullDevice, TraceCountsDrawsPastItsCapacity)
{
    IDirect3DVertexBuffer8* pBuffer = Triangle(0x102, 20);
    pDevice->SetVertexShader(0x102);
    pDevice->SetStreamSource(0, pBuffer, 20);
    seams::DrawRecord record{};
    seams::StartTrace(&record, 1);
    for (int i = 0; i < 5; ++i)
        pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    // There is room for one record, yet all five draws are counted, so a count above the capacity
    // tells a test that records were dropped.
    EXPECT_EQ(seams::TraceCount(), 5u);
    seams::StopTrace();
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    // The sixth draw comes after the stop: it is not counted, and the earlier count can still be
    // read.
    EXPECT_EQ(seams::TraceCount(), 5u);
    pBuffer->Release();
}

TEST_F(NullDevice, DrawsThatWouldReadPastTheirBuffersAreRefused)
{
    // Four vertices of 0x102 and six indices, the last naming vertex 3.
    IDirect3DVertexBuffer8* pVertices = nullptr;
    IDirect3DIndexBuffer8* pIndices = nullptr;
    ASSERT_EQ(pDevice->CreateVertexBuffer(4 * 20, 0, 0x102, D3DPOOL_DEFAULT, &pVertices), S_OK);
    ASSERT_EQ(pDevice->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &pIndices),
              S_OK);
    BYTE* pBytes = nullptr;
    pIndices->Lock(0, 0, &pBytes, 0);
    const WORD aIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(pBytes, aIndices, sizeof aIndices);
    pIndices->Unlock();
    pDevice->SetVertexShader(0x102);
    pDevice->SetStreamSource(0, pVertices, 20);
    pDevice->SetIndices(pIndices, 0);
    // Room for all 13 draws of this test: eight from the table and five after it.
    seams::DrawRecord aRecords[16];
    seams::StartTrace(aRecords, 16);

    struct Case
    {
        const char* szName;
        bool bIndexed;
        D3DPRIMITIVETYPE eType;
        // The start is a vertex for the plain draws and a position in the index buffer for the
        // indexed ones.
        UINT iStart, iCount;
        HRESULT hr;
    };
    // A list reads 3 elements per triangle and a strip its count plus 2. A list from vertex 2
    // needs vertices 2 to 4, but 3 is the last; a strip of 3 needs five. Indexed, two triangles
    // from index 3 need indices 3 to 8 of the six there are, while a strip of 4 uses exactly six.
    const Case aCases[] = {
        {"list of one", false, D3DPT_TRIANGLELIST, 0, 1, S_OK},
        {"list past the end", false, D3DPT_TRIANGLELIST, 2, 1, D3DERR_INVALIDCALL},
        {"strip of all four", false, D3DPT_TRIANGLESTRIP, 0, 2, S_OK},
        {"strip past the end", false, D3DPT_TRIANGLESTRIP, 0, 3, D3DERR_INVALIDCALL},
        {"no primitives", false, D3DPT_TRIANGLELIST, 0, 0, D3DERR_INVALIDCALL},
        {"indexed list", true, D3DPT_TRIANGLELIST, 0, 2, S_OK},
        {"indexed past the indices", true, D3DPT_TRIANGLELIST, 3, 2, D3DERR_INVALIDCALL},
        {"indexed strip", true, D3DPT_TRIANGLESTRIP, 0, 4, S_OK},
    };
    for (const Case& c : aCases)
    {
        HRESULT hr = c.bIndexed ? pDevice->DrawIndexedPrimitive(c.eType, 0, 4, c.iStart, c.iCount)
                                : pDevice->DrawPrimitive(c.eType, c.iStart, c.iCount);
        EXPECT_EQ(hr, c.hr) << c.szName;
    }
    // Refused draws are traced too, with their result, so record i belongs to case i.
    ASSERT_EQ(seams::TraceCount(), std::size(aCases));
    for (std::size_t i = 0; i < std::size(aCases); ++i)
        EXPECT_EQ(aRecords[i].hrResult, aCases[i].hr) << aCases[i].szName;

    // An index past the vertices, a base vertex that pushes them out, a
    // stride too short for the format, and no stream at all.
    pIndices->Lock(0, 0, &pBytes, 0);
    const WORD wFar = 4;
    // Byte 10 is the sixth 16-bit index; it changes from 3 to 4, one past the last vertex.
    std::memcpy(pBytes + 10, &wFar, sizeof wFar);
    pIndices->Unlock();
    // The first triangle reads indices 0, 1, 2 and still passes: only the indices a draw uses
    // count. The second reads 2, 1, 4 and is refused.
    EXPECT_EQ(pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), S_OK);
    EXPECT_EQ(pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The base vertex is added to each index, so 0, 1, 2 become vertices 2, 3, 4.
    pDevice->SetIndices(pIndices, 2);
    EXPECT_EQ(pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // Three vertices 12 bytes apart would fit the 80-byte buffer easily, so the refusal has to
    // come from comparing the stride with the format's 20 bytes.
    pDevice->SetStreamSource(0, pVertices, 12);
    EXPECT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    pDevice->SetStreamSource(0, nullptr, 20);
    EXPECT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    pIndices->Release();
    pVertices->Release();
}

TEST_F(NullDevice, LockHandsBackWhatWasWrittenLast)
{
    IDirect3DVertexBuffer8* pBuffer = nullptr;
    ASSERT_EQ(pDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0x102, D3DPOOL_DEFAULT, &pBuffer),
              S_OK);
    BYTE* pBytes = nullptr;
    ASSERT_EQ(pBuffer->Lock(0, 0, &pBytes, 0), S_OK);
    for (int i = 0; i < 64; ++i)
        pBytes[i] = static_cast<BYTE>(i * 3);
    pBuffer->Unlock();
    BYTE* pAgain = nullptr;
    ASSERT_EQ(pBuffer->Lock(0, 0, &pAgain, 0), S_OK);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(pAgain[i], static_cast<BYTE>(i * 3));
    pBuffer->Unlock();

    struct Case
    {
        UINT iOffset, iSize;
        bool bOk;
    };
    // A range must end within the 64 bytes, and size 0 means the rest of the buffer. Offset 64
    // with size 0 is therefore an empty but valid range, 60 + 8 ends at 68 and fails, and offset
    // 65 fails even with size 0.
    const Case aCases[] = {{0, 64, true},  {16, 0, true},  {63, 1, true}, {64, 0, true},
                           {0, 65, false}, {60, 8, false}, {65, 0, false}};
    for (const Case& c : aCases)
    {
        // Starts as a non-null value, so the null expected after a refused lock must have been
        // written by Lock.
        BYTE* pRange = reinterpret_cast<BYTE*>(1);
        HRESULT hr = pBuffer->Lock(c.iOffset, c.iSize, &pRange, 0);
        EXPECT_EQ(SUCCEEDED(hr), c.bOk) << c.iOffset << "+" << c.iSize;
        if (c.bOk)
            EXPECT_EQ(pRange, pAgain + c.iOffset);
        else
            EXPECT_EQ(pRange, nullptr);
    }
    EXPECT_EQ(pBuffer->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    pBuffer->Release();

    IDirect3DIndexBuffer8* pIndices = nullptr;
    EXPECT_EQ(pDevice->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pIndices),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(pIndices, nullptr);
    // pBuffer still holds the address of the buffer released above, so finding it null shows that
    // a failed creation clears the caller's pointer.
    EXPECT_EQ(pDevice->CreateVertexBuffer(0, 0, 0x102, D3DPOOL_DEFAULT, &pBuffer),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(pBuffer, nullptr);
}

TEST_F(NullDevice, ObjectsLiveUntilTheirLastRelease)
{
    // The fixture's Direct3D object and device are already in this count.
    int iBase = seams::LiveDeviceObjects();
    IDirect3DVertexBuffer8* pBuffer = Triangle(0x102, 20);
    IDirect3DIndexBuffer8* pIndices = nullptr;
    pDevice->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase + 2);
    EXPECT_EQ(pBuffer->AddRef(), 2u);
    EXPECT_EQ(pBuffer->Release(), 1u);
    // The count is of objects, not references, so AddRef and Release in between leave it alone.
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase + 2);

    // A bound buffer released by its owner is gone, and unbound with it.
    seams::DrawRecord record{};
    pDevice->SetVertexShader(0x102);
    pDevice->SetStreamSource(0, pBuffer, 20);
    pDevice->SetIndices(pIndices, 0);
    // Reaches 0 although the buffer is bound: binding takes no reference, so the device has to
    // forget the pointer when the buffer goes.
    EXPECT_EQ(pBuffer->Release(), 0u);
    EXPECT_EQ(pIndices->Release(), 0u);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase);
    seams::StartTrace(&record, 1);
    EXPECT_EQ(pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(record.pStream, nullptr);
    EXPECT_EQ(record.pIndices, nullptr);

    // Resources keep their device: releasing it first destroys nothing yet.
    pBuffer = Triangle(0x102, 20);
    // The one reference left is the buffer's.
    EXPECT_EQ(pDevice->Release(), 1u);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase + 1);
    EXPECT_EQ(pBuffer->Release(), 0u);
    // The buffer's last release takes the device with it, two objects at once, leaving one fewer
    // than at the start.
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase - 1);
    // Keeps TearDown from releasing a device that no longer exists.
    pDevice = nullptr;
}

TEST(Direct3D, CreationChecksItsArguments)
{
    // Without the fixture nothing else has chosen the backend, so this comes before the first
    // creation.
    seams::UseBackend(platform::Backend::Null);
    int iBase = seams::LiveDeviceObjects();
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    IDirect3D8* pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(pDirect3D, nullptr);
    D3DDISPLAYMODE mode{};
    EXPECT_EQ(pDirect3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), S_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // Non-null for the same reason as in the lock test: the refused call must set it to null
    // itself.
    IDirect3DDevice8* pDevice = reinterpret_cast<IDirect3DDevice8*>(1);
    EXPECT_EQ(
        pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, nullptr, &pDevice),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(pDevice, nullptr);
    D3DPRESENT_PARAMETERS d3dpp{};
    ASSERT_EQ(
        pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, &d3dpp, &pDevice),
        S_OK);
    // The device keeps the Direct3D object alive.
    EXPECT_EQ(pDirect3D->Release(), 1u);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase + 2);
    // The device held the last reference to the Direct3D object, so both go here and pDirect3D
    // must not be used afterwards.
    EXPECT_EQ(pDevice->Release(), 0u);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase);
}

} // namespace
