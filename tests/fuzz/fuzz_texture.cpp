// libFuzzer entry: arbitrary bytes as an image for the texture loader.
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    fuzzing::TextureFromBytes(pData, nSize);
    return 0;
}
