#include "scene/Scene.h"

#include "math/Matrix4.h"
#include "player/CXCamera.h"
#include "player/CXSphere.h"
#include "scene/DeviceHandle.h"
#include "sky/CXSkyBox.h"
#include "terrain/CXTerrain.h"
#include "text/CXText.h"
#include "water/CXSurface.h"

// The world. Each object's constructor only sets defaults, so all exist,
// empty, before the entry point runs.
static CXTerrain g_terrain;
static CXSkyBox g_skyBox;
static CXSurface g_water;
static CXSphere g_ball;
static CXCamera g_camera;
static CXText g_text;

static Vec3 g_vBallPos(0.0f, 0.0f, 0.0f);
// The direction of the last movement; the camera sits behind the ball along it.
static Vec3 g_vBallDir(1.0f, 0.0f, 0.0f);

static constexpr float kStep = 0.01f;
static constexpr float kCameraBehind = 2.0f;
static constexpr float kCameraAbove = 2.0f;
static constexpr float kBallAboveGround = 0.5f;

bool SceneCreate()
{
    g_terrain.Create(&g_pDevice, "media\\land\\earthheightmap.bmp",
                     "media\\land\\earthcolormap.bmp", 1.0f, 1.0f, 9.0f);
    g_skyBox.Create(&g_pDevice, "media\\skybox\\front.jpg", "media\\skybox\\back.jpg",
                    "media\\skybox\\left.jpg", "media\\skybox\\right.jpg", "media\\skybox\\top.jpg",
                    "media\\skybox\\bottom.jpg", 0.0f, 49.0f, 0.0f, 100.0f, 100.0f, 100.0f);
    g_terrain.SetPosition(-16.0f, 0.0f, -13.0f);
    g_water.Create(&g_pDevice);
    // Throws when the texture cannot be loaded: the ball, camera and text are
    // then never created.
    g_water.SetTexture("media\\ocean\\ocean.jpg");
    g_ball.Create(&g_pDevice);
    g_ball.SetScale(0.5f); // after Create, which sets the scale to 1
    g_camera.Create(&g_pDevice);
    g_text.Create(&g_pDevice);
    return true;
}

bool ReadMovementKeys(float& x, float& z)
{
    bool bMoved = false;
    if (GetKeyState(VK_UP) & 0x80)
    {
        z += kStep;
        bMoved = true;
    }
    if (GetKeyState(VK_DOWN) & 0x80)
    {
        z -= kStep;
        bMoved = true;
    }
    if (GetKeyState(VK_LEFT) & 0x80)
    {
        x -= kStep;
        bMoved = true;
    }
    if (GetKeyState(VK_RIGHT) & 0x80)
    {
        x += kStep;
        bMoved = true;
    }
    return bMoved;
}

void SceneUpdate()
{
    const Vec3 vOldPos = g_vBallPos;
    Vec3 vNULL(0.0f, 0.0f, 0.0f);

    if (ReadMovementKeys(vNULL.x, vNULL.z))
    {
        // The heading of the camera as the previous frame left it: the up key
        // moves along the view, the right key at right angles to it.
        float angle;
        g_camera.GetHeading(angle);
        Matrix4 mat;
        D3DXMatrixRotationY(&mat, angle);
        D3DXVec3TransformCoord(&vNULL, &vNULL, &mat);
        g_vBallPos.x += vNULL.x;
        g_vBallPos.z += vNULL.z;
        // Opposite keys give a zero displacement, and the direction stays
        // zero through the normalisation: the goal is then straight above.
        g_vBallDir = g_vBallPos - vOldPos;
    }
    D3DXVec3Normalize(&g_vBallDir, &g_vBallDir);

    // Look-at point and goal use the previous frame's height (set below), so
    // the camera trails the ball's height by one frame.
    g_camera.SetLookAt(g_vBallPos);
    g_camera.MoveTo(Vec3(g_vBallPos.x - kCameraBehind * g_vBallDir.x, g_vBallPos.y + kCameraAbove,
                         g_vBallPos.z - kCameraBehind * g_vBallDir.z));
    g_camera.Update();

    g_vBallPos.y = g_terrain.GetHeight(g_vBallPos) + kBallAboveGround;
    g_ball.SetPosition(g_vBallPos.x, g_vBallPos.y, g_vBallPos.z);
    g_water.Update();
}

void SceneRender()
{
    // No object restores the state it sets: this order decides what each
    // inherits. The water sets the fill mode, so its Space toggle reaches the
    // sky box this frame and the terrain and the ball from the next.
    g_terrain.Render();
    g_ball.Render();
    g_water.Render();
    g_skyBox.Render();
    g_text.DrawText("Cursor Keys For Movement", 3, 33, 0xFFFFFFFF);
}

void SceneRelease()
{
    g_skyBox.Release();
    g_terrain.Release();
    g_ball.Release();
    g_water.Release();
    g_camera.Release();
    g_text.Release();
}

namespace scene_state
{
const Vec3& BallPos()
{
    return g_vBallPos;
}
const Vec3& BallDir()
{
    return g_vBallDir;
}
const CXCamera& Camera()
{
    return g_camera;
}
} // namespace scene_state
