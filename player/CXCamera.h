#pragma once
// The chase camera: looks at a point the scene sets each frame and eases its
// eye towards a goal by one fiftieth of the remaining distance per frame,
// stopping within 0.1 of it. Counted in frames, not time.

#include "math/Vec3.h"
#include "platform/api/D3D8.h"

class CXCamera
{
  public:
    // Eye and goal at (0, -1, 5) looking at the origin. False only for a null
    // device address, which changes nothing.
    bool Create(IDirect3DDevice8** ppDevice);
    void Release() {}

    void SetLookAt(const Vec3& v) { vLookAt = v; }
    // The step is taken from the eye as it is now, so calling this every
    // frame before Update makes each step a fiftieth of what remains.
    void MoveTo(const Vec3& v);
    // View from the eye before this frame's step, the fixed projection, then
    // one easing step.
    void Update();

    void GetViewDirection(Vec3& v) const;
    // Radians about y: 0 looking along +z, positive towards +x, in [-π, π].
    void GetHeading(float& fAngle) const;

    IDirect3DDevice8* pDevice = nullptr; // borrowed: no reference taken
    Vec3 vLookAt = Vec3(0.0f, 0.0f, 0.0f);
    Vec3 vGoal = Vec3(0.0f, 0.0f, 0.0f);
    Vec3 vStep = Vec3(0.0f, 0.0f, 0.0f);
    Vec3 vEye = Vec3(0.0f, 0.0f, 0.0f);
};
