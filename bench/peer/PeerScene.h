#pragma once
// The program's world rebuilt with the other engine's own objects, for the
// frame-rate benchmark to hold the two side by side: the island from the
// height map with the colour map over it, the sea whose 30 × 30 grid the
// waves move every frame, the sky box, and a ball that circles on the island
// with a chase camera behind it. Sizes, places and the waves are the
// program's; its media are read from the folder given.

#include <irrlicht.h>

#include <string>

class PeerScene
{
  public:
    // False, with one line on stderr naming the file and the cause, when a
    // medium cannot be read.
    bool Create(irr::IrrlichtDevice* pDevice, const std::string& sMedia);

    // Frame n of a run: the ball's place on its circle is the frame's, not the
    // clock's, so two runs of the same length show the same views. The waves
    // step with the clock, as the program's do.
    void Update(unsigned iFrame, irr::u32 iNowMs);

    void Release();

  private:
    irr::scene::ISceneManager* pScene = nullptr;
    irr::video::IVideoDriver* pDriver = nullptr;
    irr::scene::ISceneNode* pTerrain = nullptr;
    irr::scene::ITriangleSelector* pGround = nullptr;
    irr::scene::IMeshBuffer* pWater = nullptr;
    irr::scene::ISceneNode* pBall = nullptr;
    irr::scene::ICameraSceneNode* pCamera = nullptr;
    irr::core::vector3df vBall;
    irr::core::vector3df vEye;
    irr::f32 fWavePhase = 1.0f;
    irr::u32 iNextWaveMs = 0;

    bool CreateTerrain(const std::string& sMedia);
    bool CreateWater(const std::string& sMedia);
    bool CreateSky(const std::string& sMedia);
    void CreateBall();
    irr::video::ITexture* Texture(const std::string& sPath);
    irr::f32 GroundHeight(irr::f32 x, irr::f32 z);
    void MoveWater(irr::u32 iNowMs);
};
