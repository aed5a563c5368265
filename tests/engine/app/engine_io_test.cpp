// The engine started as the program starts it, driven by scripted events: the pointer reaches
// picking and the cursor node, the camera carries the sound listener.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/qnapp.h"
#include "engine/app/qnapp_hooks.h"
#include "engine/physics/qnpick.h"
#include "engine/render/qndisplay.h"
#include "engine/scene/resources.h"
#include "engine/scene/cursor.h"
#include "engine/scene/node_slots.h"
#include "engine/scene/scene.h"
#include "engine/scene/view.h"
#include "engine/sound/qnsound.h"
#include "platform/audio_device.h"
#include "platform/events.h"
#include "platform/test_events.h"

namespace {

// A white ball in front of the camera.
class BALLSCENE : public QNSCENE {
public:
    BALLSCENE() : QNSCENE(&QNSCENE::SceneRoot(), "BALL", 1) {}
    void Register(QNRESOURCES& r) override
    {
        // MeshParams is shared static state that AddMeshVariant reads, so it is reset first and no
        // field left by an earlier mesh carries over.
        QNRESOURCES::MeshParams = QNMESHPARAMS();
        QNRESOURCES::MeshParams.Name = "ball";
        QNRESOURCES::MeshParams.Args[0] = 1.0f;
        QNRESOURCES::MeshParams.Args[1] = 16;
        QNRESOURCES::MeshParams.Args[2] = 12;
        r.AddMeshVariant();
    }
    void Enter() override
    {
        // The ball sits 4 units along z from the view's root; fullbright makes its pixels the pure
        // white 0xFFFFFF that CountInMiddle looks for.
        QNMATRIX at;
        at.SetTranslation(0, 0, 4);
        auto* ball = new GAMENODE(GetView(0)->Root, "BALL", 0, QNCF_LEVEL_GAME, 0, 0, &at, 0);
        ball->SetColour("fullbright");
        ball->SetMesh("ball");
        ball->SetState(NODE_SHOWN, 0, false, false);
    }
};

// Set by MakeScene for the tests to reach, and cleared in TearDown so no test sees the objects of
// an earlier run.
QNCURSOR* g_cursor = nullptr;
GAMENODE* g_camera = nullptr;
QNSCENE* g_scene = nullptr;

// Rotation about y followed by translation; the listener test reads its rows back: m[12..14] as
// position, m[8..10] as front and m[4..6] as top.
QNMATRIX CameraPlacement()
{
    QNMATRIX turn;
    turn.SetRotationY(0.5f);
    QNMATRIX at;
    at.SetTranslation(10.0f, 2.0f, -30.0f);
    return turn * at;
}

void MakeScene(QNAPPSETTINGS& settings)
{
    settings.ExclusiveInput = 0;
    QNAPP::CopyDeviceSettings();
    g_scene = new QNSCENE(&QNSCENE::SceneRoot(), "IO", 1);
    QNVIEW* view = g_scene->GetView(0);
    const QNMATRIX placement = CameraPlacement();
    g_camera = new GAMENODE(view->Root, "EYE", 0, QNCF_LEVEL_GAME, 0, 0, &placement, 0);
    // Making the eye the view's current node is what lets the listener follow it each frame.
    view->CurrentNode = g_camera;
    // The vector is the cursor's hot spot: the node sits at the pointer's position minus (4, -4,
    // 0).
    g_cursor = new QNCURSOR(view->Root, "CURSOR", QNCF_LEVEL_GAME | QNCF_SCREEN, QNVEC3(4, -4, 0));
    g_cursor->SetState(NODE_SHOWN, 0, false, true);
}

class EngineIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QNAPP::ResetState();
        QNAPP::InstallDefaultHooks();
        // Sleep does nothing, so loop passes return at once instead of pacing to the wall clock.
        QNAPP::Devices.Sleep = [](float) {};
        // The script is installed before StartUp, so the engine's event source is the script from
        // its first pass.
        script.Install();
        MakeScene(QNAPP::Settings);
        QNAPP::StartUp();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the script is removed before the run is aborted and
        // cleaned up, and hooks and state are reset for the next test.
        script.Uninstall();
        QNAPP::AbortRun();
        QNAPP::Cleanup();
        QNAPP::InstallDefaultHooks();
        QNAPP::ResetState();
        PlatformClearQuit();
        g_cursor = nullptr;
        g_camera = nullptr;
        g_scene = nullptr;
    }

    PlatformScriptedEvents script;
};

TEST_F(EngineIoTest, ScriptedPointerReachesPickingAndTheCursorNode)
{
    ASSERT_TRUE(QNAPP::LoopPass());
    // Screen pixel (320, 120) of the 640 x 480 display: x -0.5 rounds away from zero.
    script.MouseMotion(320, 120, 5, -3, script.Pass());
    ASSERT_TRUE(QNAPP::LoopPass());
    // For y, row 120 of 480 gives 500 - 120 * 1000 / 480 = 250.
    EXPECT_EQ(QNPICK::CursorPosition(), QNVEC3(-1, 250, 0));
    EXPECT_EQ(QNCURSOR::Position(), QNVEC3(-1, 250, 0));
    // (-1, 250, 0) minus the hot spot (4, -4, 0) gives (-5, 254, 0).
    EXPECT_EQ(NodeWorldMatrix(g_cursor).Translation(), QNVEC3(-5, 254, 0));  // minus the hot spot

    // A press at the far corner moves the pointer there and is seen by the cursor node.
    script.Advance();
    script.MouseButton(true, SDL_BUTTON_LEFT, 639, 479, script.Pass());
    ASSERT_TRUE(QNAPP::LoopPass());
    // Row 479 gives 500 - 479 * 1000 / 480 = -497.9, which rounds to -498.
    EXPECT_EQ(QNPICK::CursorPosition(), QNVEC3(664, -498, 0));
    EXPECT_EQ(g_cursor->Button, 1u);
    EXPECT_EQ(g_cursor->Changed, 1);
}

TEST_F(EngineIoTest, CameraOfTheCurrentViewPlacesTheListenerEveryFrame)
{
    // Set before the pass, so the listener takes its roll-off from this frame.
    g_scene->RollOff = 5.0f;
    ASSERT_TRUE(QNAPP::LoopPass());
    const QNMATRIX m = CameraPlacement();
    const PlatformAudioListener& l = PlatformAudio::Listener();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(l.position[i], m.m[12 + i]) << i;
        EXPECT_FLOAT_EQ(l.front[i], m.m[8 + i]) << i;
        EXPECT_FLOAT_EQ(l.top[i], m.m[4 + i]) << i;
    }
    EXPECT_FLOAT_EQ(l.rolloffFactor, 5.0f);

    // The camera moves: the next frame takes the listener with it.
    QNMATRIX moved;
    moved.SetTranslation(-4.0f, 0.0f, 7.0f);
    NodeSetTransform(g_camera, moved);
    ASSERT_TRUE(QNAPP::LoopPass());
    EXPECT_FLOAT_EQ(PlatformAudio::Listener().position[0], -4.0f);
    EXPECT_FLOAT_EQ(PlatformAudio::Listener().position[2], 7.0f);
    // With no rotation, the camera's front is +z.
    EXPECT_FLOAT_EQ(PlatformAudio::Listener().front[2], 1.0f);
}

// Pixels of the display's middle quarter (the ball covers it) that show the colour.
int CountInMiddle(std::uint32_t rgb)
{
    // Returns -1 when the read-back fails, which fails every count check. The alpha byte is masked
    // off. At 640 x 480 the middle covers rows 180-299 and columns 240-399, so 19200 pixels.
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    if (!QNDISPLAY::ReadBack(px, w, h))
        return -1;
    int n = 0;
    for (std::uint32_t y = h * 3 / 8; y < h * 5 / 8; ++y)
        for (std::uint32_t x = w * 3 / 8; x < w * 5 / 8; ++x)
            n += (px[y * w + x] & 0xFFFFFF) == rgb;
    return n;
}

TEST_F(EngineIoTest, ShiftF5DrawsTheSceneAsWireframeOverTheTintBackground)
{
    new BALLSCENE;
    // Two passes run before the first count, then the ball fills the middle.
    QNSCENE::RequestSwitch("BALL");
    ASSERT_TRUE(QNAPP::LoopPass());
    ASSERT_TRUE(QNAPP::LoopPass());
    const int area = (640 / 4) * (480 / 4);
    EXPECT_EQ(CountInMiddle(0xFFFFFF), area);  // the ball, filled

    // The key goes down on this pass and up on the next, so the combo is seen pressed once.
    script.KeyDown(SDLK_F5, KMOD_LSHIFT, script.Pass());
    script.KeyUp(SDLK_F5, KMOD_LSHIFT, script.Pass() + 1);
    ASSERT_TRUE(QNAPP::LoopPass());
    script.Advance();
    ASSERT_TRUE(QNAPP::LoopPass());
    EXPECT_EQ(QNAPP::TintOn, 1);
    // Only the edges are drawn; the tint background (0, 0, 0.7) shows between them.
    const int white = CountInMiddle(0xFFFFFF);
    EXPECT_GT(white, 0);
    EXPECT_LT(white, area / 2);
    // The tint's blue 0.7 is stored as 0xB2 (178) in a byte channel.
    EXPECT_GT(CountInMiddle(0x0000B2), area / 2);

    script.Advance();
    // A second Shift+F5 toggles the tint off and the ball is drawn filled again.
    script.KeyDown(SDLK_F5, KMOD_LSHIFT, script.Pass());
    script.KeyUp(SDLK_F5, KMOD_LSHIFT, script.Pass() + 1);
    ASSERT_TRUE(QNAPP::LoopPass());
    script.Advance();
    ASSERT_TRUE(QNAPP::LoopPass());
    EXPECT_EQ(QNAPP::TintOn, 0);
    EXPECT_EQ(CountInMiddle(0xFFFFFF), area);
}

}  // namespace
