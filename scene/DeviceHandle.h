#pragma once
// The program's one device handle. The shell creates the device into it and
// releases it after the whole scene; the scene hands its address to every
// object it creates, each of which copies the handle without a reference.

#include "platform/api/D3D8.h"

extern IDirect3DDevice8* g_pDevice; // null while there is no device
