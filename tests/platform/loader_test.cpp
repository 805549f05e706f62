// The texture loader and the font service on the null backend: a file that
// cannot be read or decoded creates nothing; fonts come back from the cache.

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <string>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "tests/platform/TestImages.h"
#include "tests/support/TestDevice.h"
#include "tests/support/TestFolder.h"

namespace
{

// Gives each test a null device and a temporary folder of its own.
struct NullLoaders : ::testing::Test
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    // Declared before dir because members are initialised in order and dir is built from this
    // path.
    TestFolder folder{"skerry-loader"};
    // Each file's path is this and its name.
    std::string dir = (folder.Path() / "").string();

    void SetUp() override
    {
        ASSERT_EQ(testdevice::Make(platform::Backend::Null, 0, 0, &pDirect3D, &pDevice), S_OK);
    }
    void TearDown() override
    {
        // The device goes before the Direct3D object that made it.
        pDevice->Release();
        pDirect3D->Release();
    }
};

TEST_F(NullLoaders, UnreadableImagesFailAndCreateNothing)
{
    // A valid 4x4 image, used both to cut the damaged files from and as the control that must load
    // at the end.
    std::string good = dir + "good.bmp";
    ASSERT_TRUE(testimages::WriteBmp(good, 4, 4, std::vector<std::uint32_t>(16, 0x123456)));
    std::vector<unsigned char> bytes = testimages::ReadBytes(good);
    ASSERT_TRUE(testimages::WriteBytes(dir + "empty.bmp", {}));
    ASSERT_TRUE(testimages::WriteBytes(dir + "garbage.jpg", std::vector<unsigned char>(300, 0x5A)));
    ASSERT_TRUE(testimages::WriteBytes(
        dir + "truncated.bmp", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 60)));
    // Like the 60-byte file above, this is a prefix of the valid one, so it begins as a real
    // bitmap does and only runs out of bytes, here after 30.
    std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 30);
    ASSERT_TRUE(testimages::WriteBytes(dir + "header.bmp", header));

    int iBase = seams::LiveDeviceObjects();
    const char* aszBad[] = {"absent.bmp", "empty.bmp", "garbage.jpg", "truncated.bmp",
                            "header.bmp"};
    for (const char* szName : aszBad)
    {
        // A non-null marker, never dereferenced: finding nullptr afterwards proves that the failed
        // call cleared the pointer itself.
        IDirect3DTexture8* pTexture = reinterpret_cast<IDirect3DTexture8*>(1);
        HRESULT hr = D3DXCreateTextureFromFileA(pDevice, (dir + szName).c_str(), &pTexture);
        EXPECT_TRUE(FAILED(hr)) << szName;
        EXPECT_EQ(pTexture, nullptr) << szName;
        // Checked for every file, so a leaked object is reported against the file that caused it.
        EXPECT_EQ(seams::LiveDeviceObjects(), iBase) << szName;
    }

    // The same loader accepts the intact file, so the failures above come from the files'
    // contents. One live object appears and goes again with its last reference.
    IDirect3DTexture8* pTexture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(pDevice, good.c_str(), &pTexture), S_OK);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase + 1);
    EXPECT_EQ(pTexture->Release(), 0u);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase);
    // Even a readable file is refused when there is nowhere to put the texture.
    EXPECT_EQ(D3DXCreateTextureFromFileA(pDevice, good.c_str(), nullptr), D3DERR_INVALIDCALL);
}

TEST_F(NullLoaders, ASecondFontOfTheSameDescriptionComesFromTheCache)
{
    const LOGFONTA font = testdevice::FrameRateFont();
    int iBase = seams::LiveDeviceObjects();
    ID3DXFont* pFirst = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(pDevice, &font, &pFirst), S_OK);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase + 1);
    RECT rect{0, 0, 200, 200};
    // DrawTextA returns the height of the text: two lines of 16 make 32. A length of -1 means up
    // to the terminator.
    EXPECT_EQ(
        pFirst->DrawTextA(" Press Escape to Exit\n Frames Per Second: 0", -1, &rect, 0, 0xFFBBBBFF),
        32);
    EXPECT_EQ(pFirst->DrawTextA("one line", -1, &rect, 0, 0xFFBBBBFF), 16);
    // A count of 3 takes only "cut" and stops before the line break, so the height is one line.
    EXPECT_EQ(pFirst->DrawTextA("cut\nhere", 3, &rect, 0, 0xFFBBBBFF), 16);
    EXPECT_EQ(pFirst->DrawTextA("", -1, &rect, 0, 0xFFBBBBFF), 0);
    // The last reference is gone and the live count falls back, even though the loop below gets
    // the same object again.
    EXPECT_EQ(pFirst->Release(), 0u);
    EXPECT_EQ(seams::LiveDeviceObjects(), iBase);

    // Once per frame, as the frame-rate text does: the released object is
    // handed out again, so nothing new is allocated.
    for (int i = 0; i < 3; ++i)
    {
        ID3DXFont* pAgain = nullptr;
        ASSERT_EQ(D3DXCreateFontIndirect(pDevice, &font, &pAgain), S_OK);
        // pFirst was released above, so only its address is compared here.
        EXPECT_EQ(pAgain, pFirst);
        // Released within each pass, so the next one again asks for a font that nobody holds.
        pAgain->Release();
    }
    // pFirst still holds the old address, so the nullptr check below shows that a refused call
    // clears it.
    EXPECT_EQ(D3DXCreateFontIndirect(pDevice, nullptr, &pFirst), D3DERR_INVALIDCALL);
    EXPECT_EQ(pFirst, nullptr);
}

} // namespace
