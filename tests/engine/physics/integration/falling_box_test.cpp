// A box node falls onto a floor node made from a stand-in GBM mesh (a triangle list), headless
// with real rendering: the box comes to rest on the floor, the floor hears the contact begin,
// go on and, once the box is lifted away, end; a pick through the box's screen position meets
// the box first.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/mesh/qnmesh.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qncollgeom.h"
#include "engine/physics/qnphysworld.h"
#include "engine/physics/qnpick.h"
#include "engine/render/qndisplay.h"
#include "engine/render/qnlight.h"
#include "engine/render/qnvertex_buffer.h"
#include "engine/render/qnviewport.h"
#include "engine/resource/media_manifest.h"
#include "engine/resource/qndisk.h"
#include "engine/scene/node_chain.h"
#include "engine/scene/node_slots.h"
#include "engine/scene/scene_hooks.h"
#include "engine/scene/view.h"
#include "engine/util/qnapp_state.h"
#include "physics/dynamics/dynamics.h"
#include "platform/window.h"
#include "tools/stand_in.h"

namespace {

// Window and back-buffer size in pixels; the pixel that the test reads back and picks through is
// scaled from clip space by these.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Fixed step in seconds, passed to every world step; the 20000 timer ticks added per frame at the
// frequency of 1000000 set in SetUp give the same 0.02 s.
constexpr float kDt = 0.02f;

// Records every contact callback in arrival order, so the test can check the phase sequence and
// that each callback came from the box.
class Floor : public GAMENODE {
public:
    using GAMENODE::GAMENODE;
    // Phases and Partners are pushed together, so index i of both vectors describes the same
    // callback.
    void OnContact(QNNODE* other, std::uint32_t phase, const float*, const float*) override
    {
        Phases.push_back(phase);
        Partners.push_back(other);
    }
    std::vector<std::uint32_t> Phases;
    std::vector<QNNODE*> Partners;
};

class FallingBoxTest : public ::testing::Test {
protected:
    // The video system and window come before the graphics device and display, then the virtual
    // clock and app rate, then the physics framework and its hooks; a failed ASSERT here stops the
    // test, with SDL's error text as the message.
    void SetUp() override
    {
        ASSERT_TRUE(PlatformVideoInit()) << SDL_GetError();
        ASSERT_TRUE(PlatformWindowCreate("physics", kWidth, kHeight)) << SDL_GetError();
        QNDISPLAYSETTINGS request;
        request.Width = kWidth;
        request.Height = kHeight;
        QNGRFDEV::Create(request);
        QNDISPLAY::OpenWindowed();
        QNDISK::MakeTempFolder();
        QNTIMER::SetFrequency(1000000);
        QNTIMER::SetFrameCounter(0);
        QNAPP::dt = kDt;
        // Rate is 0.02 divided by dt, so it is 1 with kDt at 0.02.
        QNAPP::Rate = 0.02f / kDt;
        QNPHYSWORLD::InitFramework(500, 100);
        QNPHYSWORLD::InstallHooks();
    }
    // Runs roughly in reverse of SetUp: the hook tables and the mesh collision callbacks are reset
    // to empty before the framework is terminated, then pools, the temp folder, display, device
    // and window go.
    void TearDown() override
    {
        QNHOOKS::Node = QNNODEHOOKS{};
        QNHOOKS::Scene = QNSCENEHOOKS{};
        QNHOOKS::Slots = QNSLOTHOOKS{};
        QNMESH::CollisionBuilder = nullptr;
        QNMESH::CollisionRelease = nullptr;
        QNPHYSWORLD::TermFramework();
        DeleteAllPools();
        QNDISK::RemoveTempFolder();
        QNDISPLAY::Close();
        QNGRFDEV::Release();
        PlatformWindowDestroy();
    }

    // Loads the stand-in of a plate with the given box and colour from its GBM bytes.
    void LoadPlate(QNMESH& mesh, const char* name, QNVEC3 lo, QNVEC3 hi, std::uint32_t colour)
    {
        // Fills one mesh entry: plate look, the given colour, and the bounds lo to hi copied axis
        // by axis.
        QNMEDIAENTRY entry{};
        entry.Path = name;
        entry.Kind = QNMEDIAKIND::MESH;
        entry.Count = 1;
        entry.Look = std::uint8_t(QNMESHLOOK::PLATE);
        entry.Colour = colour;
        for (int k = 0; k < 3; ++k) {
            entry.Min[k] = lo[k];
            entry.Max[k] = hi[k];
        }
        // The generated bytes are written to a .gbm file in the temp folder and loaded back, so
        // the mesh comes in through QNMESH::Load like a file on disk; a failed open or short write
        // ends this helper early.
        const Bytes bytes = MakeMesh(entry, 0);
        const std::string path = std::string(QNDISK::TempFolder().Text()) + name + ".gbm";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        mesh.Load(path.c_str(), 0, 1, 2, 0, 2, true, false);
    }

    // One frame: the view's lists, the render, then the physics step.
    void Frame(QNVIEW& view, QNVIEWPORT& camera, GAMENODE* box)
    {
        // Advances the virtual clock by 20000 ticks, 0.02 s at the set frequency, to match the
        // physics step below.
        QNTIMER::SetFrameCounter(QNTIMER::FrameCounter() + 20000);
        view.RunLists();
        // Copies the box's pose into its render instance after the lists ran, so the draw shows
        // its current place; the floor never moves and needs no copy.
        if (box && box->Instance)
            box->Instance->World = box->GetWorldMatrix();
        // Projection, camera and ambient are set every frame; the ViewProjection that the test
        // reads later comes from these calls.
        QNDISPLAY::SetPerspective(1.0f, 0.2f, 1000.0f);
        camera.SetCamera(eye_);
        QNDISPLAY::SetAmbient(1, 1, 1);
        // The clear colour (0, 0, 1) is the pure blue the test later reads as background, 0x0000FF
        // in the low 24 bits.
        QNDISPLAY::Clear(0, 0, 1, 1.0f, -1.0f);
        camera.Draw();
        // The physics step comes last, so a position read after Frame is the one after the step,
        // and the next frame draws it.
        QNHOOKS::Scene.StepWorld(&view, kDt);
    }

    // The camera sits 8 units back along z and 1.2 up, looking at the floor's centre area.
    QNMATRIX eye_ = [] {
        QNMATRIX m;
        m.SetTranslation(0, 1.2f, -8);
        return m;
    }();
};

}  // namespace

TEST_F(FallingBoxTest, BoxRestsOnTheFloorContactsRunTheirPhasesAndPicksMeetTheBoxFirst)
{
    QNMESH floorMesh, boxMesh;
    // The floor spans y from -0.5 to 0.5, so its top face is at y = 0.5; the crate is a unit cube.
    LoadPlate(floorMesh, "floor", QNVEC3(-10, -0.5f, -10), QNVEC3(10, 0.5f, 10), 0xFF808080u);
    LoadPlate(boxMesh, "crate", QNVEC3(-0.5f, -0.5f, -0.5f), QNVEC3(0.5f, 0.5f, 0.5f), 0xFFFF2020u);
    floorMesh.CreateCollision(QNCOLLGEOM::TRIANGLE_LIST, 40, "floor");
    boxMesh.CreateCollision(QNCOLLGEOM::BOX, 0, "crate");
    auto* shape = static_cast<QNCOLLGEOM*>(floorMesh.Collision);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Kind, QNCOLLGEOM::TRIANGLE_LIST);
    EXPECT_EQ(shape->VertexCount, 8u);  // the stand-in's per-face corners welded
    // Twelve triangles are two per face of the six-faced plate.
    EXPECT_EQ(shape->TriangleCount, 12u);

    {
        QNVIEWPORT camera;  // outlives the view, whose nodes drop their render items
        QNVIEW view(nullptr);
        view.Camera = &camera;
        view.Root->Camera = &camera;
        ASSERT_NE(view.World, nullptr);
        // Gravity of 9.81 downward along y, set directly on the dynamics world.
        MdtWorldSetGravity(view.World->World, 0, -9.81f, 0);

        // QNCF_CONTACTS makes the floor receive OnContact phases; the box gets QNCF_BODY below so
        // it is dynamic and falls.
        auto* floor = new Floor(view.Root, "FLOOR", 0, QNCF_LEVEL_GAME | QNCF_CONTACTS, 0, 0, nullptr, 0);
        floor->Mesh = &floorMesh;
        floor->SetState(NODE_SHOWN, 0, false, false);
        floor->RefreshMesh();
        QNMATRIX turn, lift;
        turn.SetRotationY(0.3f);
        lift.SetTranslation(0, 3, 0);
        // Turned 0.3 rad about Y and lifted to y = 3, so the box falls 2 units to rest with its
        // centre at y = 1.
        const QNMATRIX start = turn * lift;
        auto* box = new GAMENODE(view.Root, "BOX", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, &start, 0);
        box->Mesh = &boxMesh;
        box->SetState(NODE_SHOWN, 0, false, false);
        box->RefreshMesh();
        ASSERT_NE(floor->Model, nullptr);
        ASSERT_NE(box->Model, nullptr);
        ASSERT_NE(box->Instance, nullptr);

        // 150 frames of 0.02 s give 3 s of simulated time to fall and settle.
        for (int i = 0; i < 150; ++i)
            Frame(view, camera, box);

        // At rest on the floor's top face (y = 0.5), the box's centre half a side above it.
        const QNVEC3 at = box->GetWorldMatrix().Translation();
        // Rest height is the floor top 0.5 plus half the box's side 0.5, giving 1.0.
        EXPECT_NEAR(at.y, 1.0f, 0.05f);
        EXPECT_NEAR(at.x, 0.0f, 0.05f);
        EXPECT_NEAR(at.z, 0.0f, 0.05f);
        EXPECT_TRUE(box->IsSlowerThan(0.05f));
        // Resting gives BEGAN first, then only TOUCHING, and every callback has the box as
        // partner.
        ASSERT_GE(floor->Phases.size(), 2u);
        EXPECT_EQ(floor->Phases[0], QNCONTACT_BEGAN);
        EXPECT_EQ(floor->Phases[1], QNCONTACT_TOUCHING);
        for (std::size_t i = 0; i < floor->Phases.size(); ++i) {
            EXPECT_NE(floor->Phases[i], QNCONTACT_ENDED) << i;
            EXPECT_EQ(floor->Partners[i], box);
        }

        // Rendered: the box's screen position shows the box, not the background.
        const QNVEC3 clip = QNVEC3::TransformCoord(at, QNDISPLAY::ViewProjection);
        // Clip x and y run from -1 to 1; y is flipped because pixel row 0 is the top, so clip (0,
        // 0) maps to pixel (80, 60).
        const auto px = std::uint32_t((clip.x + 1) * 0.5f * kWidth);
        const auto py = std::uint32_t((1 - clip.y) * 0.5f * kHeight);
        std::vector<std::uint32_t> argb;
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(QNDISPLAY::ReadBack(argb, w, h));
        ASSERT_LT(px, w);
        ASSERT_LT(py, h);
        const std::uint32_t seen = argb[std::size_t(py) * w + px];
        // Row 2 at the centre column is a background sample near the top edge, above the box.
        const std::uint32_t sky = argb[std::size_t(2) * w + w / 2];
        // Only the low 24 bits are compared, so alpha does not matter.
        EXPECT_EQ(sky & 0xFFFFFFu, 0x0000FFu);
        EXPECT_NE(seen & 0xFFFFFFu, 0x0000FFu);

        // A pick through that screen position: from the near plane to the far plane.
        const QNMATRIX unproject = QNDISPLAY::ViewProjection.Inverse();
        // Unprojecting the pixel at depth 0 and depth 1 gives the near-plane and far-plane points
        // of the ray through it.
        const QNVEC3 nearPoint = QNVEC3::TransformCoord(QNVEC3(clip.x, clip.y, 0), unproject);
        const QNVEC3 farPoint = QNVEC3::TransformCoord(QNVEC3(clip.x, clip.y, 1), unproject);
        QNSEGMENTHIT hits[4];
        // Up to four hits; the first must belong to the box and distances must not decrease.
        const int n = view.World->IntersectSegment(nearPoint, farPoint, 4, hits);
        ASSERT_GE(n, 1);
        ASSERT_NE(hits[0].Body, nullptr);
        EXPECT_EQ(hits[0].Body->Owner, box);
        for (int i = 1; i < n; ++i)
            EXPECT_GE(hits[i].Distance, hits[i - 1].Distance);

        // Lifted away: the contact ends about 0.25 s after the last touch and goes the frame after.
        MdtWorldSetGravity(view.World->World, 0, 0, 0);
        box->SetTranslation(QNVEC3(0, 20, 0));
        box->StopMotion(false, 0);
        const std::size_t before = floor->Phases.size();
        int frames = 0;
        // Capped at 40 frames so the test ends even if ENDED never arrives.
        while (floor->Phases.back() != QNCONTACT_ENDED && frames < 40) {
            Frame(view, camera, box);
            ++frames;
        }
        ASSERT_EQ(floor->Phases.back(), QNCONTACT_ENDED);
        // 12 to 16 frames of 0.02 s is 0.24 to 0.32 s, around the expected 0.25 s.
        EXPECT_GE(frames, 12);
        EXPECT_LE(frames, 16);
        for (std::size_t i = before; i + 1 < floor->Phases.size(); ++i)
            EXPECT_EQ(floor->Phases[i], QNCONTACT_TOUCHING);
        // The contact record is still there in the frame that reported ENDED and is gone one frame
        // later.
        EXPECT_NE(floor->FindContact(box), nullptr);
        Frame(view, camera, box);
        EXPECT_EQ(floor->FindContact(box), nullptr);
        EXPECT_EQ(floor->Phases.back(), QNCONTACT_ENDED);
    }
}
