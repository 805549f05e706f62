#include "tools/mediagen/Images.h"

bool WriteSeaAndSkyMedia(const char*) { return true; }
