#include "tests/fuzz/FuzzHarness.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api/D3DX8.h"
#include "platform/seams/TestSeams.h"
#include "terrain/BitmapFile.h"
#include "terrain/CXTerrain.h"
#include "tests/support/TestDevice.h"
#include "tests/support/TestFolder.h"

namespace
{

// One device for the whole process: the harness runs millions of inputs, and
// each must leave the live-object count where it found it.
struct NullDevice
{
    IDirect3D8* pDirect3D = nullptr;
    IDirect3DDevice8* pDevice = nullptr;
    int iBaseObjects = 0;

    NullDevice()
    {
        seams::CaptureMessageBoxes(true);
        if (testdevice::Make(platform::Backend::Null, 0, 0, &pDirect3D, &pDevice) != S_OK)
        {
            std::fprintf(stderr, "fuzz: no null device\n");
            std::abort();
        }
        iBaseObjects = seams::LiveDeviceObjects();
    }
};

NullDevice& Device()
{
    static NullDevice device;
    return device;
}

// The loaders take paths, so each input becomes a file in a folder of this
// process's own (in memory where the machine offers it: millions are written),
// removed when the process ends. Plain arrays: they must outlive every static
// destructor, the exit handler's included.
char g_szInputFolder[PATH_MAX];
char g_szInputPath[PATH_MAX];

const char* InputPath()
{
    if (g_szInputPath[0] == '\0')
    {
        std::string sFolder;
        try
        {
            sFolder = access("/dev/shm", W_OK) == 0 ? testfolder::Make("skerry-fuzz", "/dev/shm")
                                                    : testfolder::Make("skerry-fuzz");
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "fuzz: %s\n", e.what());
            std::abort();
        }
        std::snprintf(g_szInputFolder, sizeof g_szInputFolder, "%s", sFolder.c_str());
        const std::string sPath = sFolder + "/input.bin";
        if (sPath.size() >= sizeof g_szInputPath)
        {
            std::fprintf(stderr, "fuzz: %s is too long a path\n", sPath.c_str());
            std::abort();
        }
        std::memcpy(g_szInputPath, sPath.c_str(), sPath.size() + 1);
        std::atexit([] {
            std::remove(g_szInputPath);
            rmdir(g_szInputFolder);
        });
    }
    return g_szInputPath;
}

void WriteInput(const std::uint8_t* pData, std::size_t nSize)
{
    std::FILE* pFile = std::fopen(InputPath(), "wb");
    if (pFile == nullptr || (nSize > 0 && std::fwrite(pData, 1, nSize, pFile) != nSize))
    {
        std::fprintf(stderr, "fuzz: cannot write %s\n", InputPath());
        std::abort();
    }
    std::fclose(pFile);
}

// A leak of a device object is a finding like any crash.
void ExpectNothingLeft(const char* szWho)
{
    if (seams::LiveDeviceObjects() != Device().iBaseObjects)
    {
        std::fprintf(stderr, "fuzz: %s left %d device objects alive\n", szWho,
                     seams::LiveDeviceObjects() - Device().iBaseObjects);
        std::abort();
    }
}

} // namespace

namespace fuzzing
{

void BitmapThenTerrain(const std::uint8_t* pData, std::size_t nSize)
{
    IDirect3DDevice8* pDevice = Device().pDevice;
    WriteInput(pData, nSize);

    BitmapFile bitmap;
    if (ReadBitmapFile(&bitmap, InputPath()))
        FreeBitmapPixels(&bitmap);
    else if (bitmap.pPixels != nullptr)
        std::abort(); // a refused file must leave nothing to free

    // No colour map: the texture loader has a target of its own.
    CXTerrain terrain;
    terrain.Create(&pDevice, InputPath(), nullptr, 1.0f, 1.0f, 9.0f);
    terrain.SetPosition(-16.0f, 0.0f, -13.0f);
    // Own-frame 0.75 and 2 on each axis: inside the first cell and on grid
    // lines of any map. Few points: the reference scan visits every triangle,
    // and the terrain's own tests probe the rest.
    const float afX[] = {-15.25f, -14.0f};
    const float afZ[] = {-12.25f, -11.0f};
    for (float x : afX)
        for (float z : afZ)
            if (terrain.GetHeightAt(x, z) != terrain.GetHeightAtByScan(x, z))
                std::abort(); // the fast query disagrees with the reference
    terrain.Render();
    terrain.Release();
    ExpectNothingLeft("the terrain");
}

void TextureFromBytes(const std::uint8_t* pData, std::size_t nSize)
{
    WriteInput(pData, nSize);
    IDirect3DTexture8* pTexture = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileA(Device().pDevice, InputPath(), &pTexture);
    if (SUCCEEDED(hr) != (pTexture != nullptr))
        std::abort();
    if (pTexture != nullptr)
        pTexture->Release();
    ExpectNothingLeft("the texture loader");
}

} // namespace fuzzing
