#include "bench/peer/PeerScene.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "sky/SkyFaces.h"

using namespace irr;

namespace
{

// The program's own figures (its terrain, water, sky, ball and camera).
constexpr f32 kTerrainHeight = 9.0f;
const core::vector3df kTerrainPlace(-16.0f, 0.0f, -13.0f);
constexpr int kWaterCells = 30;
constexpr f32 kWaterHalf = 30.0f;
constexpr f32 kWaterStart = 0.1f;
constexpr f32 kWaveAmplitude = 0.2f;
constexpr f32 kWavePhaseStep = 0.06f;
constexpr u32 kWaveIntervalMs = 100;
const core::vector3df kSkyLow(-50.0f, -1.0f, -50.0f);
const core::vector3df kSkyHigh(50.0f, 99.0f, 50.0f);
constexpr int kBallStacks = 15;
constexpr int kBallSlices = 12;
constexpr f32 kBallRadius = 0.5f;
constexpr f32 kBallAboveGround = 0.5f;
constexpr f32 kCameraBehind = 2.0f;
constexpr f32 kCameraAbove = 2.0f;
constexpr f32 kCameraEasing = 50.0f;
constexpr f32 kCameraStop = 0.1f;
// The ball's own path: the program's ball moves only by the keys.
constexpr f32 kCircleRadius = 6.0f;
constexpr unsigned kFramesPerTurn = 1200;

const video::SColor kWhite(255, 255, 255, 255);

// Lit by nothing, drawn from both sides, sampled at the nearest texel: the
// program's states for every object.
void PlainMaterial(video::SMaterial& material, video::ITexture* pTexture)
{
    material.Lighting = false;
    material.BackfaceCulling = false;
    material.TextureLayer[0].BilinearFilter = false;
    material.TextureLayer[0].Texture = pTexture;
}

// A mesh of one buffer; the buffer and the mesh are the caller's to drop.
scene::SMesh* MeshOf(scene::SMeshBuffer* pBuffer)
{
    pBuffer->recalculateBoundingBox();
    scene::SMesh* pMesh = new scene::SMesh;
    pMesh->addMeshBuffer(pBuffer);
    pMesh->recalculateBoundingBox();
    return pMesh;
}

// An 8-bit uncompressed BMP: one height per sample, the palette index, rows
// in the file's order, as the program builds its terrain from them.
struct HeightMap
{
    int iWidth = 0;
    int iHeight = 0;
    std::vector<u8> samples;
};

u32 Little(const u8* p, int iBytes)
{
    u32 v = 0;
    for (int i = iBytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

const char* ReadHeightMap(io::IFileSystem* pFiles, const std::string& sPath, HeightMap& map)
{
    io::IReadFile* pFile = pFiles->createAndOpenFile(sPath.c_str());
    if (pFile == nullptr)
        return "cannot be opened";
    std::vector<u8> bytes(static_cast<std::size_t>(pFile->getSize()));
    const s32 iRead = pFile->read(bytes.data(), static_cast<u32>(bytes.size()));
    pFile->drop();
    if (iRead != static_cast<s32>(bytes.size()) || bytes.size() < 54 || bytes[0] != 'B' ||
        bytes[1] != 'M')
        return "not a BMP file";
    const u32 iOffset = Little(&bytes[10], 4);
    const long long iWidth = static_cast<s32>(Little(&bytes[18], 4));
    long long iRows = static_cast<s32>(Little(&bytes[22], 4));
    if (iRows < 0)
        iRows = -iRows; // a top-down file
    if (Little(&bytes[28], 2) != 8 || Little(&bytes[30], 4) != 0)
        return "not an uncompressed 8-bit map";
    if (iWidth < 2 || iRows < 2 || iWidth * iRows > 65536)
        return "not 2 x 2 to 65536 samples";
    map.iWidth = static_cast<int>(iWidth);
    map.iHeight = static_cast<int>(iRows);
    const std::size_t iStride = static_cast<std::size_t>((map.iWidth + 3) & ~3);
    if (bytes.size() < iOffset + iStride * static_cast<std::size_t>(map.iHeight - 1) + map.iWidth)
        return "pixel data shorter than the map";
    for (int r = 0; r < map.iHeight; ++r)
        for (int c = 0; c < map.iWidth; ++c)
            map.samples.push_back(bytes[iOffset + iStride * r + c]);
    return nullptr;
}

// The six faces of the program's box, a buffer each with its own image, drawn
// after every solid object as the program draws its sky last: the ground and
// the sea hide most of it, and the depth test spares those pixels.
class SkyNode : public scene::ISceneNode
{
  public:
    SkyNode(scene::ISceneManager* pScene, video::ITexture* const (&pFaces)[SKY_FACES])
        : ISceneNode(pScene->getRootSceneNode(), pScene)
    {
        const f32 fLow[3] = {kSkyLow.X, kSkyLow.Y, kSkyLow.Z};
        const f32 fHigh[3] = {kSkyHigh.X, kSkyHigh.Y, kSkyHigh.Z};
        for (int f = 0; f < SKY_FACES; ++f)
        {
            scene::SMeshBuffer& face = faces[f];
            for (int k = 0; k < kSkyFaceVertices; ++k)
            {
                const SkyCorner& c = kSkyCorners[f][k];
                face.Vertices.push_back(
                    video::S3DVertex(c.x ? fHigh[0] : fLow[0], c.y ? fHigh[1] : fLow[1],
                                     c.z ? fHigh[2] : fLow[2], 0.0f, 1.0f, 0.0f, kWhite, c.u, c.v));
                face.Indices.push_back(static_cast<u16>(k));
            }
            PlainMaterial(face.Material, pFaces[f]);
            face.setHardwareMappingHint(scene::EHM_STATIC);
        }
        box = core::aabbox3df(kSkyLow, kSkyHigh);
    }

    void OnRegisterSceneNode() override
    {
        if (IsVisible)
            SceneManager->registerNodeForRendering(this, scene::ESNRP_TRANSPARENT);
        ISceneNode::OnRegisterSceneNode();
    }

    void render() override
    {
        video::IVideoDriver* pDriver = SceneManager->getVideoDriver();
        pDriver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
        for (const scene::SMeshBuffer& face : faces)
        {
            pDriver->setMaterial(face.Material);
            pDriver->drawMeshBuffer(&face);
        }
    }

    const core::aabbox3df& getBoundingBox() const override { return box; }
    u32 getMaterialCount() const override { return SKY_FACES; }
    video::SMaterial& getMaterial(u32 i) override { return faces[i].Material; }

  private:
    scene::SMeshBuffer faces[SKY_FACES];
    core::aabbox3df box;
};

} // namespace

bool PeerScene::Create(IrrlichtDevice* pDevice, const std::string& sMedia)
{
    pScene = pDevice->getSceneManager();
    pDriver = pDevice->getVideoDriver();
    // Full-size 32-bit images without mip levels, as the program keeps them.
    pDriver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    pDriver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
    if (!CreateTerrain(sMedia) || !CreateWater(sMedia) || !CreateSky(sMedia))
        return false;
    CreateBall();
    vEye = core::vector3df(0.0f, -1.0f, 5.0f);
    pCamera = pScene->addCameraSceneNode(nullptr, vEye, core::vector3df(0.0f, 0.0f, 0.0f));
    pCamera->setFOV(core::PI / 2.0f);
    // Square whatever the window's shape, as the program's view is.
    pCamera->setAspectRatio(1.0f);
    pCamera->setNearValue(1.0f);
    pCamera->setFarValue(1000.0f);
    return true;
}

video::ITexture* PeerScene::Texture(const std::string& sPath)
{
    video::ITexture* pTexture = pDriver->getTexture(sPath.c_str());
    if (pTexture == nullptr)
        std::fprintf(stderr, "peer: %s cannot be read as an image\n", sPath.c_str());
    return pTexture;
}

bool PeerScene::CreateTerrain(const std::string& sMedia)
{
    const std::string sHeights = sMedia + "/land/earthheightmap.bmp";
    HeightMap map;
    if (const char* szFault = ReadHeightMap(pScene->getFileSystem(), sHeights, map))
    {
        std::fprintf(stderr, "peer: height map %s: %s\n", sHeights.c_str(), szFault);
        return false;
    }
    video::ITexture* pColours = Texture(sMedia + "/land/earthcolormap.bmp");
    if (pColours == nullptr)
        return false;
    scene::SMeshBuffer* pBuffer = new scene::SMeshBuffer;
    const int w = map.iWidth, h = map.iHeight;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            pBuffer->Vertices.push_back(video::S3DVertex(
                static_cast<f32>(c), map.samples[r * w + c] / 255.0f * kTerrainHeight,
                static_cast<f32>(r), 0.0f, 1.0f, 0.0f, kWhite, static_cast<f32>(c) / w,
                1.0f - static_cast<f32>(r) / h));
    for (int k = 0; k < h - 1; ++k)
        for (int l = 0; l < w - 1; ++l)
        {
            const int b = k * w + l;
            for (int i : {b, b + w, b + w + 1, b, b + w + 1, b + 1})
                pBuffer->Indices.push_back(static_cast<u16>(i));
        }
    PlainMaterial(pBuffer->Material, pColours);
    scene::SMesh* pMesh = MeshOf(pBuffer);
    pMesh->setHardwareMappingHint(scene::EHM_STATIC);
    pTerrain = pScene->addMeshSceneNode(pMesh, nullptr, -1, kTerrainPlace);
    // The height query reads the node's placement before the first frame has.
    pTerrain->updateAbsolutePosition();
    // The engine's answer to a query over many triangles, as the program's
    // bucket grid is: only the octree's cells the ray crosses are tested.
    pGround = pScene->createOctreeTriangleSelector(pMesh, pTerrain);
    pBuffer->drop();
    pMesh->drop();
    return true;
}

bool PeerScene::CreateWater(const std::string& sMedia)
{
    video::ITexture* pOcean = Texture(sMedia + "/ocean/ocean.jpg");
    if (pOcean == nullptr)
        return false;
    scene::SMeshBuffer* pBuffer = new scene::SMeshBuffer;
    const int n = kWaterCells + 1;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const f32 s = static_cast<f32>(i) / kWaterCells, t = static_cast<f32>(j) / kWaterCells;
            pBuffer->Vertices.push_back(
                video::S3DVertex(-kWaterHalf + 2 * kWaterHalf * s, kWaterStart,
                                 -kWaterHalf + 2 * kWaterHalf * t, 0.0f, 1.0f, 0.0f, kWhite, s, t));
        }
    for (int i = 0; i < kWaterCells; ++i)
        for (int j = 0; j < kWaterCells; ++j)
        {
            const int p00 = i * n + j, p01 = p00 + 1, p10 = p00 + n, p11 = p10 + 1;
            for (int v : {p00, p11, p01, p00, p10, p11})
                pBuffer->Indices.push_back(static_cast<u16>(v));
        }
    PlainMaterial(pBuffer->Material, pOcean);
    scene::SMesh* pMesh = MeshOf(pBuffer);
    // The vertices change every frame, the indices never.
    pMesh->setHardwareMappingHint(scene::EHM_STREAM, scene::EBT_VERTEX);
    pMesh->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_INDEX);
    // The waves' whole range, once: the node is culled by this box.
    const f32 fReach = 2.4f * kWaveAmplitude;
    const core::aabbox3df box(-kWaterHalf, -fReach, -kWaterHalf, kWaterHalf, fReach, kWaterHalf);
    pBuffer->setBoundingBox(box);
    pMesh->setBoundingBox(box);
    pScene->addMeshSceneNode(pMesh);
    pWater = pBuffer;
    pMesh->drop();
    return true;
}

bool PeerScene::CreateSky(const std::string& sMedia)
{
    // In the face order of the table: front, back, right, left, bottom, top.
    const char* const szNames[SKY_FACES] = {"front", "back", "right", "left", "bottom", "top"};
    video::ITexture* pFaces[SKY_FACES];
    for (int f = 0; f < SKY_FACES; ++f)
        if ((pFaces[f] = Texture(sMedia + "/skybox/" + szNames[f] + ".jpg")) == nullptr)
            return false;
    (new SkyNode(pScene, pFaces))->drop(); // the root node holds it
    return true;
}

// The program's sphere: rows from the top pole down, each row's first column
// repeated as its last, one colour ramp over all vertices from green to
// magenta; as a triangle list of the same quads its strip draws.
void PeerScene::CreateBall()
{
    scene::SMeshBuffer* pBuffer = new scene::SMeshBuffer;
    f32 r = 0.0f, g = 1.0f, b = 0.0f;
    for (int i = 0; i <= kBallStacks; ++i)
    {
        const f32 fPolar = core::PI * i / kBallStacks;
        for (int j = 0; j <= kBallSlices; ++j)
        {
            const f32 fAzimuth = 2.0f * core::PI * j / kBallSlices;
            const core::vector3df v(std::sin(fAzimuth) * std::sin(fPolar), std::cos(fPolar),
                                    std::cos(fAzimuth) * std::sin(fPolar));
            const video::SColor colour =
                video::SColorf(core::clamp(r, 0.0f, 1.0f), core::clamp(g, 0.0f, 1.0f),
                               core::clamp(b, 0.0f, 1.0f))
                    .toSColor();
            pBuffer->Vertices.push_back(video::S3DVertex(v, v, colour, core::vector2df(0, 0)));
            r += 0.02f;
            b += 0.01f;
            g -= 0.015f;
        }
    }
    const int n = kBallSlices + 1;
    for (int i = 0; i < kBallStacks; ++i)
        for (int j = 0; j < kBallSlices; ++j)
        {
            const int k = i * n + j;
            for (int v : {k, k + n, k + 1, k + 1, k + n, k + n + 1})
                pBuffer->Indices.push_back(static_cast<u16>(v));
        }
    PlainMaterial(pBuffer->Material, nullptr);
    scene::SMesh* pMesh = MeshOf(pBuffer);
    pMesh->setHardwareMappingHint(scene::EHM_STATIC);
    pBall = pScene->addMeshSceneNode(pMesh, nullptr, -1, core::vector3df(0, 0, 0),
                                     core::vector3df(0, 0, 0),
                                     core::vector3df(kBallRadius, kBallRadius, kBallRadius));
    pBuffer->drop();
    pMesh->drop();
}

f32 PeerScene::GroundHeight(f32 x, f32 z)
{
    const core::line3df down(x, 1000.0f, z, x, -1000.0f, z);
    core::vector3df hit;
    core::triangle3df triangle;
    scene::ISceneNode* pHit = nullptr;
    // Off the island the ground is at 0, as the program's query answers.
    if (!pScene->getSceneCollisionManager()->getCollisionPoint(down, pGround, hit, triangle, pHit))
        return 0.0f;
    return hit.Y;
}

void PeerScene::MoveWater(u32 iNowMs)
{
    // Strict, and due from this frame's time: a late frame takes one step.
    if (iNextWaveMs < iNowMs)
    {
        iNextWaveMs = iNowMs + kWaveIntervalMs;
        fWavePhase += kWavePhaseStep;
    }
    // Each wave depends on the column alone or on the row alone.
    f32 fColumn[kWaterCells + 1], fRow[kWaterCells + 1];
    const f32 a = kWaveAmplitude, phi = fWavePhase;
    for (int i = 0; i <= kWaterCells; ++i)
    {
        const f32 s = static_cast<f32>(i) / kWaterCells;
        fColumn[i] = std::sin(20 * s + phi) * a + std::sin(50 * s + phi + 1) * (0.2f * a);
        fRow[i] = std::sin(20 * s + phi) * a + std::sin(60 * s + phi + 2) * (0.2f * a);
    }
    video::S3DVertex* pVertex = static_cast<video::S3DVertex*>(pWater->getVertices());
    for (int i = 0; i <= kWaterCells; ++i)
        for (int j = 0; j <= kWaterCells; ++j)
            (pVertex++)->Pos.Y = fColumn[i] + fRow[j];
    pScene->getMeshManipulator()->recalculateNormals(pWater, true);
    pWater->setDirty(scene::EBT_VERTEX);
}

void PeerScene::Update(unsigned iFrame, u32 iNowMs)
{
    const f32 fAngle = 2.0f * core::PI * static_cast<f32>(iFrame % kFramesPerTurn) / kFramesPerTurn;
    vBall.X = kCircleRadius * std::sin(fAngle);
    vBall.Z = kCircleRadius * std::cos(fAngle);
    const core::vector3df vHeading(std::cos(fAngle), 0.0f, -std::sin(fAngle));

    // As the program's camera: the view from where the eye is, towards the
    // ball at last frame's height, then one fiftieth of the way to its goal.
    pCamera->setPosition(vEye);
    pCamera->setTarget(vBall);
    const core::vector3df vGoal =
        vBall - vHeading * kCameraBehind + core::vector3df(0.0f, kCameraAbove, 0.0f);
    if (!(vEye.getDistanceFrom(vGoal) < kCameraStop))
        vEye += (vGoal - vEye) / kCameraEasing;

    vBall.Y = GroundHeight(vBall.X, vBall.Z) + kBallAboveGround;
    pBall->setPosition(vBall);
    MoveWater(iNowMs);
}

void PeerScene::Release()
{
    if (pGround != nullptr)
        pGround->drop();
    pGround = nullptr;
}
