/*
 * Checks how a GAMENODE's resource slots (colour, material, texture, mesh, light and sound) follow
 * its state. The fixture registers a quad mesh, and each test builds nodes under the view's root
 * and moves them with SetState between dormant, shown and hidden. Instances, light slots and
 * playback appear only once a node is shown. Hidden nodes keep them but stop drawing or playing,
 * and state 0 or clearing the mesh takes the mesh instance away. QNRESOURCES::MeshParams and
 * SoundParams are shared static blocks filled in before each Add call.
 */
#include <gtest/gtest.h>

#include "engine/sound/qnsound.h"
#include "engine/util/qntimer.h"
#include "tests/engine/scene/slot_test_util.h"

namespace {

class NodeSlotsTest : public slottest::SlotFixture {
protected:
    void SetUp() override
    {
        SlotFixture::SetUp();
        // Writes the quad file that every test here can then set by name.
        slottest::WriteQuad(dir + "quad.gbm", 1);
        QNRESOURCES::MeshParams.Name = "quad";
        const std::string file = dir + "quad.gbm";
        QNRESOURCES::MeshParams.File = file.c_str();
        QNRESOURCES::MeshParams.Args[0] = 1;
        resources->AddMeshFile();
        // MeshParams is shared and File points into the local string, so the block is reset before
        // SetUp returns and the next Add call starts from defaults.
        QNRESOURCES::MeshParams = QNMESHPARAMS();
    }
    GAMENODE* NewNode(std::uint32_t classFlags = QNCF_LEVEL_GAME)
    {
        return new GAMENODE(view->Root, "N", 0, classFlags, 0, 0, nullptr, 0);
    }
};

TEST_F(NodeSlotsTest, ColourMaterialAndTextureSlots)
{
    GAMENODE* n = NewNode();
    EXPECT_EQ(n->Material, &QNRESOURCES::DefaultMaterial());
    // An own colour is private to the node, and Colour points at it.
    n->SetOwnColour("fullbright");
    ASSERT_NE(n->OwnColour, nullptr);
    EXPECT_EQ(n->Colour, n->OwnColour);
    EXPECT_FLOAT_EQ(n->Colour->Emissive.g, 1.0f);
    // A missing key throws and leaves the slot as it was.
    EXPECT_THROW(n->SetColour("nope"), QNNODE::EXC);
    EXPECT_EQ(n->Colour, n->OwnColour);
    n->SetColour("white");
    // Setting a shared colour drops the private one.
    EXPECT_EQ(n->OwnColour, nullptr);
    EXPECT_EQ(n->Colour, resources->FindColour("white"));
    n->SetMaterial("alpha");
    EXPECT_EQ(n->Material, resources->FindMaterial("alpha"));
    // Null restores the default material instead of leaving the slot empty.
    n->SetMaterial(nullptr);
    EXPECT_EQ(n->Material, &QNRESOURCES::DefaultMaterial());

    auto* tex = new QNTEXTUREENTRY("font", 0);
    resources->Textures.AddChild(tex);
    n->OwnTexture[3] = new QNTEXTURE;  // a private texture is freed when the stage is set
    EXPECT_EQ(n->SetTexture("font", 0, 3), &tex->Texture);
    EXPECT_EQ(n->OwnTexture[3], nullptr);
    EXPECT_EQ(n->Stages->Stages[3].Texture, &tex->Texture);
    // Null clears the stage's texture.
    EXPECT_EQ(n->SetTexture(nullptr, 0, 3), nullptr);
    EXPECT_EQ(n->Stages->Stages[3].Texture, nullptr);
    // Stage 8 gets nothing back and no texture is set.
    EXPECT_EQ(n->SetTexture("font", 0, 8), nullptr);
}

TEST_F(NodeSlotsTest, MeshInstanceFollowsState)
{
    GAMENODE* n = NewNode();
    n->SetMesh("quad");
    // The node holds level 0 of the mesh list.
    EXPECT_EQ(n->Mesh, &resources->FindMesh("quad")->Level(0));
    EXPECT_EQ(n->Instance, nullptr);  // dormant: no instance yet
    n->SetState(NODE_SHOWN, 0, false, false);
    ASSERT_NE(n->Instance, nullptr);
    // Showing the node creates its instance in the viewport's main list.
    EXPECT_EQ(viewport.MainList.ChildCount(), 1u);
    EXPECT_EQ(n->Instance->Mesh, &n->Mesh->Buffers);
    QNMATRIX moved;
    moved.SetTranslation(3, 4, 5);
    slottest::Placements()[n] = moved;
    n->UpdateInstance();  // a fixed instance takes the node's matrix in the engine's per-frame work
    EXPECT_EQ(n->Instance->World.Translation(), QNVEC3(3, 4, 5));
    // Hiding keeps the instance but turns drawing off.
    n->SetState(NODE_HIDDEN, 1, false, false);
    ASSERT_NE(n->Instance, nullptr);
    EXPECT_EQ(n->Instance->Visible, 0);
    n->SetState(NODE_SHOWN, 1, false, false);
    EXPECT_EQ(n->Instance->Visible, 1);
    // State 0 makes the node dormant again, so the instance is destroyed.
    n->SetState(0, 0, false, false);
    EXPECT_EQ(n->Instance, nullptr);
    n->SetState(NODE_SHOWN, 0, false, false);
    ASSERT_NE(n->Instance, nullptr);
    // Clearing the mesh while shown also removes the instance from the list.
    n->SetMesh(nullptr);
    EXPECT_EQ(n->Instance, nullptr);
    EXPECT_EQ(viewport.MainList.ChildCount(), 0u);

    // A screen node's instance is an overlay; a box-only mesh draws nothing.
    GAMENODE* s = NewNode(QNCF_LEVEL_GAME | QNCF_SCREEN);
    s->SetState(NODE_SHOWN, 0, false, false);
    s->SetMesh("quad");
    EXPECT_EQ(viewport.OverlayList.ChildCount(), 1u);
    QNRESOURCES::MeshParams.Name = "box";
    // Args[1] of 4 gives a box whose max.x is 2, as checked below.
    QNRESOURCES::MeshParams.Args[1] = 4;
    resources->AddMeshBox();
    GAMENODE* b = NewNode();
    b->SetState(NODE_SHOWN, 0, false, false);
    // The box mesh list becomes the collision group and Mesh points into it, but no instance is
    // drawn.
    b->SetBoxMesh("box");
    ASSERT_NE(b->Mesh, nullptr);
    EXPECT_EQ(b->CollisionGroup, resources->FindMesh("box"));
    EXPECT_FLOAT_EQ(b->Mesh->Box.max.x, 2.0f);
    EXPECT_EQ(b->Instance, nullptr);
}

class HiddenNode : public GAMENODE {
public:
    using GAMENODE::GAMENODE;
    // Refuses every draw and counts the requests, so the test can see the draw callback reach it
    // exactly once.
    bool BeforeDraw() override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

TEST_F(NodeSlotsTest, InstanceFlagsFromNodeFlags)
{
    // Class flags 0x200 | 0x80 and node flags 8 | 16 are expected to give exactly the billboard,
    // no-stats and append instance flags.
    auto* n = new HiddenNode(view->Root, "H", 0, QNCF_LEVEL_GAME | 0x200 | 0x80, 8 | 16, 0, nullptr, 0);
    n->SetState(NODE_SHOWN, 0, false, false);
    n->SetMesh("quad");
    ASSERT_NE(n->Instance, nullptr);
    EXPECT_EQ(n->Instance->Flags, std::uint32_t(QNRI_BILLBOARD | QNRI_NOSTATS | QNRI_APPEND));
    EXPECT_EQ(n->Instance->Transform, nullptr);  // fixed: body mode 0, no 0x400 or 0x800
    ASSERT_NE(n->Instance->DrawCallback, nullptr);
    // The draw callback defers to BeforeDraw and passes on its false.
    EXPECT_FALSE(n->Instance->Draw());
    EXPECT_EQ(n->asked, 1);
}

TEST_F(NodeSlotsTest, DistanceLevelsByCameraDistance)
{
    // 250 lies halfway from near 100 to far 400, and half of 4 levels is level 2.
    EXPECT_EQ(QNMESHNODE::LevelForDistance(250, 100, 400, 4), 2u);
    // Closer than near gives the first level.
    EXPECT_EQ(QNMESHNODE::LevelForDistance(50, 100, 400, 4), 0u);
    // At far, beyond it and just short of it, the last level, 3, is used.
    EXPECT_EQ(QNMESHNODE::LevelForDistance(400, 100, 400, 4), 3u);
    EXPECT_EQ(QNMESHNODE::LevelForDistance(4000, 100, 400, 4), 3u);
    EXPECT_EQ(QNMESHNODE::LevelForDistance(399.9f, 100, 400, 4), 3u);

    QNMESHPARAMS& p = QNRESOURCES::MeshParams;
    p.Name = "ball";
    p.Args[0] = 2;
    p.Args[1] = 16;
    p.Args[2] = 12;
    p.LevelCount = 4;
    resources->AddMeshVariant();
    // This node gets a Transform callback that picks its mesh level each time its matrix is asked
    // for.
    GAMENODE* n = NewNode(QNCF_LEVEL_GAME | 0x800);
    n->LevelNear = 100;
    n->LevelFar = 400;
    n->SetState(NODE_SHOWN, 0, false, false);
    n->SetMesh("ball");
    QNMESHLIST* ball = resources->FindMesh("ball");
    EXPECT_EQ(n->MeshGroup, ball);
    ASSERT_NE(n->Instance, nullptr);
    ASSERT_NE(n->Instance->Transform, nullptr);
    QNMATRIX at;
    at.SetTranslation(0, 0, 250);
    slottest::Placements()[n] = at;
    // With the camera where the fixture left it, the node placed at z 250 picks level 2.
    const QNMATRIX* m = n->Instance->Transform(n, 0);
    // The returned matrix carries the placement's translation.
    EXPECT_FLOAT_EQ(m->m[14], 250.0f);
    EXPECT_EQ(n->Mesh, &ball->Level(2));
    EXPECT_EQ(n->Instance->Mesh, &ball->Level(2).Buffers);
    // With the camera moved to z 200, the node is 50 away, below near, so level 0 is chosen.
    viewport.Camera.SetTranslation(0, 0, 200);
    n->Instance->Transform(n, 0);
    EXPECT_EQ(n->Mesh, &ball->Level(0));
}

TEST_F(NodeSlotsTest, LightFollowsState)
{
    GAMENODE* n = NewNode();
    EXPECT_FLOAT_EQ(n->Light->Light.Diffuse.r, 1.0f);
    n->SetPointLight(10, 1, 0.5f, 0);
    EXPECT_FLOAT_EQ(n->Light->Light.Range, 10.0f);
    n->AttachLight(true);
    EXPECT_EQ(n->Light->Slot, nullptr);  // dormant: no hardware slot
    n->SetState(NODE_SHOWN, 0, false, false);
    // Showing the node takes a hardware slot and enables the light.
    ASSERT_NE(n->Light->Slot, nullptr);
    EXPECT_EQ(n->Light->Enabled, 1);
    n->SetState(NODE_HIDDEN, 1, false, false);
    EXPECT_EQ(n->Light->Enabled, 0);
    n->SetState(NODE_SHOWN, 1, false, false);
    EXPECT_EQ(n->Light->Enabled, 1);
    // Switching the light off disables it while the node is still shown.
    n->SetLightOn(false);
    EXPECT_EQ(n->Light->Enabled, 0);
    EXPECT_FALSE(n->IsOnUpdateList());  // a node that cannot move is not updated per frame
    // Releasing the light gives up its slot.
    n->ReleaseLight();
    EXPECT_EQ(n->Light->Slot, nullptr);
}

TEST_F(NodeSlotsTest, SoundFollowsState)
{
    QNAUDDEV::Open(false);
    ASSERT_TRUE(QNAUDDEV::IsOpen());
    slottest::WriteWav(dir + "hum.wav");
    const std::string file = dir + "hum.wav";
    QNRESOURCES::SoundParams.File = file.c_str();
    QNRESOURCES::SoundParams.Option = 0;
    QNRESOURCES::SoundParams.LoadMode = QNSOUND::POSITIONAL;
    resources->AddSound();
    ASSERT_TRUE(resources->FindSound("hum")->HasData());

    GAMENODE* n = NewNode();
    n->SetSound("hum");
    ASSERT_NE(n->Sound, nullptr);
    EXPECT_EQ(n->Sound->Source(), resources->FindSound("hum"));
    // -1 plays the sound looping; the node is dormant, so nothing starts yet.
    n->PlaySound(-1);
    EXPECT_FALSE(n->Sound->IsPlaying());  // dormant nodes stay silent
    EXPECT_EQ(n->Looping, 1);
    n->SetState(NODE_SHOWN, 0, false, false);
    // Showing the node starts the pending loop.
    EXPECT_TRUE(n->Sound->IsPlaying());
    n->SetState(NODE_HIDDEN, 1, false, false);
    EXPECT_FALSE(n->Sound->IsPlaying());
    n->SetState(NODE_SHOWN, 1, false, false);
    EXPECT_TRUE(n->Sound->IsPlaying());
    // StopSound ends the loop for good, so the hide and show below do not restart it.
    n->StopSound();
    EXPECT_FALSE(n->Sound->IsPlaying());
    n->SetState(NODE_HIDDEN, 1, false, false);
    n->SetState(NODE_SHOWN, 1, false, false);
    EXPECT_FALSE(n->Sound->IsPlaying());  // stopped sounds do not come back
    // The scene is destroyed while the audio device is still open.
    QNITEM::Destroy(scene);
    scene = nullptr;
    QNAUDDEV::Close();
}

// A node without a body is never followed: its sound takes the place the node stands at when it
// plays (and when a looping play comes back with the node), not the one it had when it was set.
TEST_F(NodeSlotsTest, AStillNodesSoundPlaysWhereTheNodeStands)
{
    QNAUDDEV::Open(false);
    ASSERT_TRUE(QNAUDDEV::IsOpen());
    slottest::WriteWav(dir + "hum.wav");
    const std::string file = dir + "hum.wav";
    QNRESOURCES::SoundParams.File = file.c_str();
    QNRESOURCES::SoundParams.Option = 0;
    QNRESOURCES::SoundParams.LoadMode = QNSOUND::POSITIONAL;
    resources->AddSound();

    GAMENODE* n = NewNode();
    n->SetSound("hum");
    ASSERT_NE(n->Sound, nullptr);
    QNMATRIX at;
    at.SetTranslation(40.0f, -3.0f, 12.0f);
    // Places the node before it is shown and played.
    NodeSetTransform(n, at);
    n->SetState(NODE_SHOWN, 0, false, false);
    n->PlaySound(-1);
    // The position comes from the play parameters, set when the sound started.
    const float* p = n->Sound->Params().position;
    EXPECT_FLOAT_EQ(p[0], 40.0f);
    EXPECT_FLOAT_EQ(p[1], -3.0f);
    EXPECT_FLOAT_EQ(p[2], 12.0f);
    at.SetTranslation(-7.0f, 2.0f, 5.0f);
    NodeSetTransform(n, at);
    n->SetState(NODE_HIDDEN, 1, false, false);
    // Coming back into view restarts the loop at the node's new place.
    n->SetState(NODE_SHOWN, 1, false, false);
    EXPECT_TRUE(n->Sound->IsPlaying());
    EXPECT_FLOAT_EQ(n->Sound->Params().position[0], -7.0f);
    EXPECT_FLOAT_EQ(n->Sound->Params().position[2], 5.0f);
    QNITEM::Destroy(scene);
    scene = nullptr;
    QNAUDDEV::Close();
}

}  // namespace

TEST_F(NodeSlotsTest, ALevelWithoutVerticesDropsItsInstanceAfterTheDrawWalk)
{
    QNMESHPARAMS& p = QNRESOURCES::MeshParams;
    p.Name = "ball";
    p.Args[0] = 2;
    p.Args[1] = 16;
    p.Args[2] = 12;
    p.LevelCount = 4;
    resources->AddMeshVariant();
    QNMESHLIST* ball = resources->FindMesh("ball");
    // Level 3 loses its vertices, so a node that picks it has nothing to draw.
    ball->Level(3).Release();
    ASSERT_FALSE(ball->Level(3).HasVertices());

    GAMENODE* near = NewNode();
    near->SetState(NODE_SHOWN, 0, false, false);
    near->SetMesh("quad");
    GAMENODE* far = NewNode(QNCF_LEVEL_GAME | 0x800);
    far->LevelNear = 100;
    far->LevelFar = 400;
    far->SetState(NODE_SHOWN, 0, false, false);
    far->SetMesh("ball");
    ASSERT_NE(far->Instance, nullptr);
    // A weak handle shows whether the instance itself was destroyed.
    QNWEAK<QNITEM> farItem(far->Instance);
    QNMATRIX at;
    at.SetTranslation(0, 0, 450);
    // At z 450, beyond far 400, the node picks the last level, the empty one.
    slottest::Placements()[far] = at;

    // Its matrix, asked inside the walk, picks the empty level: the item leaves once the walk
    // is over, and only the quad is drawn.
    for (std::uint8_t culling : {0, 1}) {
        // The instance must go with culling off and with culling on.
        viewport.Culling = culling;
        viewport.Draw();
        EXPECT_EQ(far->Instance, nullptr);
        EXPECT_FALSE(farItem);
        EXPECT_EQ(far->Mesh, &ball->Level(3));
        // Only the quad's 4 vertices are drawn.
        EXPECT_EQ(viewport.Vertices, 4u) << int(culling);
        EXPECT_EQ(viewport.MainList.ChildCount(), 1u);
        // Goes back to level 0 and refreshes, so the next round starts with an instance again.
        far->Mesh = &ball->Level(0);
        far->RefreshMesh();
        ASSERT_NE(far->Instance, nullptr);
        farItem = far->Instance;
    }
}
