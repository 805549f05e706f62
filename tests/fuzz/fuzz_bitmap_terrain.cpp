// libFuzzer entry: arbitrary bytes as the height map.
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    fuzzing::BitmapThenTerrain(pData, nSize);
    return 0;
}
