// The scene's per-frame rules, driven with simulated keys and clock on a
// device that draws nothing. ctest runs each test in a process of its own, so
// every test starts from the program's start state.

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "app/Shell.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "platform/seams/TestSeams.h"
#include "player/CXCamera.h"
#include "scene/Scene.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TestFolder.h"

namespace
{

class SceneTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        seams::UseBackend(platform::Backend::Null);
        seams::UseSimulatedKeys(true);
        seams::UseSimulatedClock(true);
        seams::CaptureMessageBoxes(true);
        seams::SetMediaFolder(SKERRY_SOURCE_MEDIA);
        seams::SetTickCount(5000);
        InitD3D(nullptr);
        ASSERT_NE(g_pDevice, nullptr);
        ASSERT_TRUE(SceneCreate());
    }

    void TearDown() override
    {
        seams::StopTrace();
        SceneRelease();
        ReleaseD3D();
        EXPECT_EQ(seams::LiveDeviceObjects(), 0);
        seams::ReleaseAllKeys();
    }

    static void Hold(std::initializer_list<int> keys)
    {
        seams::ReleaseAllKeys();
        for (int k : keys)
            seams::SetKeyDown(k, true);
    }

    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            RenderFrame();
    }
};

float Heading()
{
    float f;
    scene_state::Camera().GetHeading(f);
    return f;
}

} // namespace

TEST_F(SceneTest, NoKeyKeepsTheBallAndItsDirectionWhileTheCameraEases)
{
    Frames(1);
    const Vec3 vPos = scene_state::BallPos();
    const Vec3 vEye1 = scene_state::Camera().vEye;
    Frames(50);
    EXPECT_EQ(scene_state::BallPos().x, 0.0f);
    EXPECT_EQ(scene_state::BallPos().z, 0.0f);
    EXPECT_EQ(scene_state::BallPos().y, vPos.y);
    EXPECT_GT(scene_state::BallPos().y, 0.5f); // the island is under the origin
    EXPECT_EQ(scene_state::BallDir().x, 1.0f);
    EXPECT_EQ(scene_state::BallDir().z, 0.0f);
    // Goal 2 behind along +x and 2 above the previous frame's height.
    const Vec3 vGoal = scene_state::Camera().vGoal;
    EXPECT_EQ(vGoal.x, -2.0f);
    EXPECT_EQ(vGoal.y, vPos.y + 2.0f);
    EXPECT_EQ(vGoal.z, 0.0f);
    const Vec3 d1 = vEye1 - vGoal, d2 = scene_state::Camera().vEye - vGoal;
    EXPECT_LT(D3DXVec3Length(&d2), D3DXVec3Length(&d1));
}

TEST_F(SceneTest, FirstFrameHeadingIsPiSoUpMovesTowardsMinusZ)
{
    EXPECT_NEAR(Heading(), D3DX_PI, 1e-6f);
    Hold({VK_UP});
    Frames(1);
    EXPECT_NEAR(scene_state::BallPos().x, 0.0f, 1e-7f);
    EXPECT_NEAR(scene_state::BallPos().z, -0.01f, 1e-7f);
    EXPECT_NEAR(scene_state::BallDir().z, -1.0f, 1e-6f);
    EXPECT_EQ(scene_state::BallDir().y, 0.0f);
}

TEST_F(SceneTest, UpWithRightStepsAlongBothRotatedAxes)
{
    Frames(400); // the eye settles behind the ball
    const float fAngle = Heading();
    const Vec3 vBefore = scene_state::BallPos();
    Hold({VK_UP, VK_RIGHT});
    Frames(1);
    Matrix4 mat;
    D3DXMatrixRotationY(&mat, fAngle);
    Vec3 vStep(0.01f, 0.0f, 0.01f);
    D3DXVec3TransformCoord(&vStep, &vStep, &mat);
    EXPECT_EQ(scene_state::BallPos().x, vBefore.x + vStep.x);
    EXPECT_EQ(scene_state::BallPos().z, vBefore.z + vStep.z);
    const Vec3 vMoved = scene_state::BallPos() - vBefore;
    const Vec3 vFlat(vMoved.x, 0.0f, vMoved.z);
    EXPECT_NEAR(D3DXVec3Length(&vFlat), 0.01f * std::sqrt(2.0f), 1e-6f);
}

TEST_F(SceneTest, SettledHeadingIsHalfPiSoUpMovesTowardsPlusX)
{
    // The eye stops up to 0.1 short of its goal 2 behind the ball, so the
    // heading settles within asin(0.1 / 2) of a quarter turn.
    Frames(400);
    EXPECT_NEAR(Heading(), D3DX_PI / 2, 0.05f);
    Hold({VK_UP});
    Frames(1);
    EXPECT_GT(scene_state::BallPos().x, 0.0099f);
    EXPECT_NEAR(scene_state::BallPos().z, 0.0f, 0.0005f);
}

TEST_F(SceneTest, OppositeKeysGiveAZeroStepAndAGoalStraightAbove)
{
    struct Case
    {
        int a, b;
    } const cases[] = {{VK_LEFT, VK_RIGHT}, {VK_UP, VK_DOWN}};
    for (const Case& c : cases)
    {
        Hold({c.a, c.b});
        Frames(2);
        EXPECT_EQ(scene_state::BallPos().x, 0.0f);
        EXPECT_EQ(scene_state::BallPos().z, 0.0f);
        EXPECT_EQ(scene_state::BallDir().x, 0.0f);
        EXPECT_EQ(scene_state::BallDir().z, 0.0f);
        EXPECT_FALSE(std::isnan(scene_state::BallDir().x));
        const Vec3 vGoal = scene_state::Camera().vGoal;
        EXPECT_EQ(vGoal.x, 0.0f);
        EXPECT_EQ(vGoal.z, 0.0f);
        EXPECT_EQ(vGoal.y, scene_state::BallPos().y + 2.0f);
    }
    // The direction stays zero until a real displacement.
    seams::ReleaseAllKeys();
    Frames(3);
    EXPECT_EQ(scene_state::BallDir().x, 0.0f);
    EXPECT_EQ(scene_state::BallDir().z, 0.0f);
}

TEST_F(SceneTest, OutsideTheTerrainTheBallRidesAtHalfAUnit)
{
    Frames(400);
    Hold({VK_UP}); // towards +x, off the island's edge at x = 16 and beyond
    for (int i = 0; i < 3000 && scene_state::BallPos().x < 25.0f; ++i)
        Frames(1);
    ASSERT_GT(scene_state::BallPos().x, 25.0f);
    EXPECT_EQ(scene_state::BallPos().y, 0.5f);
}

TEST_F(SceneTest, SpaceTurnsTheWholeSceneToWireframeFromTheNextFrame)
{
    seams::DrawRecord records[64];
    Frames(2);
    // Draws per frame: terrain, ball, water, six sky faces (and text, not traced).
    Hold({VK_SPACE});
    seams::StartTrace(records, 64);
    Frames(1);
    seams::ReleaseAllKeys();
    Frames(2);
    ASSERT_EQ(seams::TraceCount(), 27u);
    auto fill = [&](int iFrame, int iDraw) {
        return records[iFrame * 9 + iDraw].states.dwFillMode;
    };
    const DWORD S = D3DFILL_SOLID, W = D3DFILL_WIREFRAME;
    // Frame with Space down: all solid; the flag flips after the water sets its mode.
    for (int d = 0; d < 9; ++d)
        EXPECT_EQ(fill(0, d), S) << d;
    // Next frame: terrain and ball still inherit solid; water and sky wireframe.
    EXPECT_EQ(fill(1, 0), S);
    EXPECT_EQ(fill(1, 1), S);
    for (int d = 2; d < 9; ++d)
        EXPECT_EQ(fill(1, d), W) << d;
    // From then on everything.
    for (int d = 0; d < 9; ++d)
        EXPECT_EQ(fill(2, d), W) << d;
}

// The media search takes a folder only when it holds every file of the
// platform's table, so the scene must load nothing beyond it: from a folder
// holding those files alone, the scene is made without a message or a file
// the loaders could not open.
TEST(SceneMedia, LoadsOnlyTheFilesTheMediaSearchAsksFor)
{
    namespace fs = std::filesystem;
    const TestFolder own;
    const fs::path folder = own / "media";
    for (const char* szFile : platform::os::media::kFiles)
    {
        const std::string sInside = testmedia::InsideMedia(szFile);
        fs::create_directories((folder / sInside).parent_path());
        fs::copy_file(fs::path(SKERRY_SOURCE_MEDIA) / sInside, folder / sInside);
    }
    seams::UseBackend(platform::Backend::Null);
    seams::CaptureMessageBoxes(true);
    ASSERT_TRUE(seams::SetMediaFolder(folder.c_str()));
    InitD3D(nullptr);
    ASSERT_NE(g_pDevice, nullptr);
    ::testing::internal::CaptureStderr();
    const bool bCreated = SceneCreate();
    const std::string sErr = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bCreated);
    EXPECT_EQ(seams::MessageBoxCount(), 0) << seams::LastMessageBoxText();
    EXPECT_EQ(sErr, "");
    SceneRelease();
    ReleaseD3D();
}
