#include "tools/mediagen/Images.h"

bool WriteLandMedia(const char*) { return true; }
