#pragma once
// The two loaders a user's own media reaches, each driven by arbitrary bytes
// on the null device. The fuzz targets and the regression test share them, so
// a kept input replays exactly what the fuzzer ran.

#include <cstddef>
#include <cstdint>

namespace fuzzing
{

// The height map read by the bitmap reader, then built into a terrain which is
// queried, drawn and released.
void BitmapThenTerrain(const std::uint8_t* pData, std::size_t nSize);
// The bytes as an image file given to the texture loader.
void TextureFromBytes(const std::uint8_t* pData, std::size_t nSize);

} // namespace fuzzing
