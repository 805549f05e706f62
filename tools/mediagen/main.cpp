// Writes every media file the program loads below the folder given; with
// none, into the source tree's media/, the committed media, from whatever
// folder it is started in.

#include <getopt.h>

#include <cstdio>

#include "tools/mediagen/Images.h"

#ifndef SKERRY_SOURCE_MEDIA
// Used when the build does not define the macro; a relative path, so it resolves against the
// current folder. Any replacement must be a string literal, because the usage text concatenates
// it.
#define SKERRY_SOURCE_MEDIA "media"
#endif

namespace
{

const char kUsage[] = "Usage: mediagen [DIR]\n"
                      "Writes the program's media (the height and colour maps, the water and the\n"
                      "six sky faces) below DIR; the same bytes on every run. Without DIR it\n"
                      "rewrites the source tree's media: " SKERRY_SOURCE_MEDIA "\n"
                      "\n"
                      "  -h, --help  show this help and end\n";

} // namespace

int main(int argc, char** argv)
{
    const option options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
    // Silences getopt's own message, leaving the one printed below.
    opterr = 0;
    int iOption;
    while ((iOption = getopt_long(argc, argv, "h", options, nullptr)) != -1)
    {
        if (iOption == 'h')
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "mediagen: unknown option '%s'\n%s", argv[optind - 1], kUsage);
        return 2;
    }
    // getopt_long leaves optind at the first operand, so the difference counts the folders given.
    if (argc - optind > 1)
    {
        std::fprintf(stderr, "mediagen: one folder at most, not %d arguments\n%s", argc - optind,
                     kUsage);
        return 2;
    }
    const char* szDir = optind < argc ? argv[optind] : SKERRY_SOURCE_MEDIA;
    // Both families run before either result is tested, so a failure in the first does not stop
    // the second from being written.
    const bool bLand = WriteLandMedia(szDir);
    const bool bSea = WriteSeaAndSkyMedia(szDir);
    if (!bLand || !bSea)
    {
        std::fprintf(stderr, "mediagen: failed to write the media below %s\n", szDir);
        // Status 1 means writing failed; bad arguments end with 2.
        return 1;
    }
    std::printf("mediagen: wrote the media below %s\n", szDir);
    return 0;
}
