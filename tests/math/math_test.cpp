#include <gtest/gtest.h>

#include "math/ColourValue.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "math/Vec3.h"

TEST(Math, Builds) { EXPECT_EQ(ColourValue(1, 0.5f, 0, 1), 0xFFFF8000u); }
