#pragma once
// A device for tests that draw. The null one keeps state, buffers and
// a per-draw trace and draws nothing; the offscreen one draws real pixels.
// Every test must leave no device object alive.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/api/D3D8.h"
#include "platform/seams/TestSeams.h"
#include "tests/support/TestDevice.h"

class DeviceTest : public ::testing::Test
{
  protected:
    // iSize 0 leaves the back buffer size to the device.
    void OpenDevice(platform::Backend eBackend, UINT iSize)
    {
        testdevice::Make(eBackend, iSize, iSize, &pD3D, &pDevice);
        ASSERT_NE(pD3D, nullptr);
        ASSERT_NE(pDevice, nullptr);
        iBaseObjects = seams::LiveDeviceObjects();
    }

    void TearDown() override
    {
        seams::StopTrace();
        EXPECT_EQ(seams::LiveDeviceObjects(), iBaseObjects)
            << "an object leaked a buffer or texture";
        if (pDevice)
            pDevice->Release();
        if (pD3D)
            pD3D->Release();
        EXPECT_EQ(seams::LiveDeviceObjects(), 0);
        seams::UseBackend(platform::Backend::Null);
    }

    // Copies n records of type T out of a buffer, through the same lock the
    // program reads its own buffers with.
    template <class T, class Buffer> static void ReadBack(Buffer* pBuffer, T* pOut, UINT n)
    {
        ASSERT_NE(pBuffer, nullptr);
        BYTE* pBytes = nullptr;
        ASSERT_TRUE(SUCCEEDED(pBuffer->Lock(0, n * sizeof(T), &pBytes, 0)));
        ASSERT_NE(pBytes, nullptr);
        std::memcpy(pOut, pBytes, n * sizeof(T));
        pBuffer->Unlock();
    }

    // True when the buffer holds exactly iBytes: that range locks, one more does not.
    template <class Buffer> static bool HoldsExactly(Buffer* pBuffer, UINT iBytes)
    {
        BYTE* pBytes = nullptr;
        const bool bFits = SUCCEEDED(pBuffer->Lock(0, iBytes, &pBytes, 0)) && pBytes;
        if (bFits)
            pBuffer->Unlock();
        pBytes = nullptr;
        const bool bPast = SUCCEEDED(pBuffer->Lock(0, iBytes + 1, &pBytes, 0)) && pBytes;
        if (bPast)
            pBuffer->Unlock();
        return bFits && !bPast;
    }

    IDirect3D8* pD3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    int iBaseObjects = 0;
};

class NullDeviceTest : public DeviceTest
{
  protected:
    void SetUp() override { OpenDevice(platform::Backend::Null, 0); }
};
