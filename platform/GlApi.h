#pragma once
// The one place that says where the GL entry points come from.

#include <epoxy/gl.h>
