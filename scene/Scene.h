#pragma once
// The scene module: the world's objects and the player's ball, created once,
// advanced and drawn every frame, released at the end.

#include "math/Vec3.h"

// Creates every object in a fixed order. The water's texture error is thrown
// out of here as its message text.
bool SceneCreate();
// Movement keys, ball, camera (view and projection), ground height, water.
void SceneUpdate();
// Terrain, ball, water, sky box, then the label, inside the open scene.
void SceneRender();
// Releases every object's device resources; safe for a half-built scene.
void SceneRelease();

// Adds the four cursor keys' steps of 0.01 to x and z; true when any is held,
// also when their effects cancel out.
bool ReadMovementKeys(float& x, float& z);

class CXCamera;
// The player's state, read by tests only.
namespace scene_state
{
const Vec3& BallPos();
const Vec3& BallDir();
const CXCamera& Camera();
} // namespace scene_state
