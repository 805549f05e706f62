/*
 * Gives the shared device pointer its storage, null before any constructor runs.
 */
#include "scene/DeviceHandle.h"

IDirect3DDevice8* g_pDevice = nullptr;
