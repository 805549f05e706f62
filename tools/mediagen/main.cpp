// Writes every media file the program loads below the folder given (default:
// media/ in the working directory). Run it from the repository root to rebuild
// the committed media.

#include <cstdio>

#include "tools/mediagen/Images.h"

int main(int argc, char** argv)
{
    const char* szDir = argc > 1 ? argv[1] : "media";
    const bool bLand = WriteLandMedia(szDir);
    const bool bSea = WriteSeaAndSkyMedia(szDir);
    if (!bLand || !bSea)
    {
        std::fprintf(stderr, "mediagen: failed to write the media below %s\n", szDir);
        return 1;
    }
    return 0;
}
