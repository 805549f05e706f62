#include "player/CXCamera.h"

#include "math/Matrix4.h"
#include "math/Scalar.h"

namespace
{

constexpr float kEasingDivisor = 50.0f;
constexpr float kStopDistance = 0.1f;
constexpr float kFieldOfView = D3DX_PI / 2;
// Fixed, whatever shape the window takes: a resized window shows the square
// view stretched, as the scene was made for a square 600 × 600 one.
constexpr float kAspect = 1.0f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 1000.0f;

} // namespace

bool CXCamera::Create(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return false;
    pDevice = *ppDevice;
    vLookAt = Vec3(0.0f, 0.0f, 0.0f);
    vGoal = Vec3(0.0f, -1.0f, 5.0f);
    vStep = Vec3(0.0f, 0.0f, 0.0f);
    vEye = vGoal;
    return true;
}

void CXCamera::MoveTo(const Vec3& v)
{
    vGoal = v;
    vStep = vGoal - vEye;
    vStep /= kEasingDivisor;
}

void CXCamera::Update()
{
    if (pDevice)
    {
        const Vec3 vUp(0.0f, 1.0f, 0.0f);
        Matrix4 matView, matProj;
        D3DXMatrixLookAtLH(&matView, &vEye, &vLookAt, &vUp);
        pDevice->SetTransform(D3DTS_VIEW, &matView);
        D3DXMatrixPerspectiveFovLH(&matProj, kFieldOfView, kAspect, kNearPlane, kFarPlane);
        pDevice->SetTransform(D3DTS_PROJECTION, &matProj);
    }
    const Vec3 vToGoal = vEye - vGoal;
    if (!(D3DXVec3Length(&vToGoal) < kStopDistance))
        vEye += vStep;
}

void CXCamera::GetViewDirection(Vec3& v) const
{
    v = vLookAt - vEye;
    D3DXVec3Normalize(&v, &v);
}

void CXCamera::GetHeading(float& fAngle) const
{
    const Vec3 vForward(0.0f, 0.0f, 1.0f);
    Vec3 vTemp;
    GetViewDirection(vTemp);
    vTemp.y = 0.0f;
    D3DXVec3Normalize(&vTemp, &vTemp);
    // A unit vector's dot with +z can round just past ±1, where the arc
    // cosine has no value; clamped, the heading stays defined (π or 0).
    float fCos = D3DXVec3Dot(&vForward, &vTemp);
    fCos = fCos > 1.0f ? 1.0f : (fCos < -1.0f ? -1.0f : fCos);
    fAngle = AcosF(fCos);
    if (vTemp.x < 0.0f)
        fAngle = -fAngle;
}
