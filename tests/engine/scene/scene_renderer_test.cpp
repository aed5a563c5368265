// The scene walk drawing through the view renderer on a real (headless) OpenGL display.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/render/qndisplay.h"
#include "engine/render/qnlight.h"
#include "engine/render/qnvertex_buffer.h"
#include "engine/render/qnviewport.h"
#include "engine/scene/node_chain.h"
#include "engine/scene/node_slots.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_renderer.h"
#include "engine/scene/view.h"
#include "platform/window.h"

namespace {

// Size of the window and of the read-back image; Pixel indexes rows with the width that was read
// back.
constexpr std::uint32_t kWidth = 160, kHeight = 120;

// Function-local static map, so the WorldMatrix hook (a lambda without captures) can reach it;
// nodes missing from it get a default QNMATRIX.
std::map<const QNNODE*, QNMATRIX>& Placements()
{
    static std::map<const QNNODE*, QNMATRIX> table;
    return table;
}

// Registers one mesh variant named "ball". MeshParams is reset from a fresh QNMESHPARAMS first, so
// fields set by an earlier registration do not carry over.
class BallScene : public QNSCENE {
public:
    using QNSCENE::QNSCENE;
    void Register(QNRESOURCES& r) override
    {
        QNRESOURCES::MeshParams = QNMESHPARAMS();
        QNRESOURCES::MeshParams.Name = "ball";
        QNRESOURCES::MeshParams.Args[0] = 1.0f;
        QNRESOURCES::MeshParams.Args[1] = 16;
        QNRESOURCES::MeshParams.Args[2] = 12;
        r.AddMeshVariant();
    }
};

class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Video, window, device and display are brought up in this order; the hooks come after,
        // once the display exists.
        ASSERT_TRUE(PlatformVideoInit()) << SDL_GetError();
        ASSERT_TRUE(PlatformWindowCreate("scene renderer test", kWidth, kHeight)) << SDL_GetError();
        QNDISPLAYSETTINGS req;
        req.Width = kWidth;
        req.Height = kHeight;
        QNGRFDEV::Create(req);
        QNDISPLAY::OpenWindowed();
        QNHOOKS::Slots.WorldMatrix = [](const QNNODE* n, QNMATRIX& out) {
            auto it = Placements().find(n);
            out = it == Placements().end() ? QNMATRIX() : it->second;
        };
        QNRESOURCES::InstallHooks();
        QNVIEWRENDERER::Install();
    }
    void TearDown() override
    {
        // Scenes, lights and pools are removed before the display and device are released. The
        // hook tables are restored to default-constructed values so the next test starts without
        // these hooks.
        QNSCENE::PopAll();
        QNSCENE::SceneRoot().DeleteChildren();
        QNLIGHTSLOT::DeleteAll();
        DeleteAllPools();
        QNHOOKS::Slots = QNSLOTHOOKS();
        QNHOOKS::Scene = QNSCENEHOOKS();
        Placements().clear();
        QNDISPLAY::Close();
        QNGRFDEV::Release();
        PlatformWindowDestroy();
    }

    void Render(QNSCENE* scene)
    {
        QNDISPLAY::BeginScene();
        QNSCENE::RenderScene(scene);
        QNDISPLAY::EndScene();
        // ASSERT inside this void helper only returns from Render; the calling test goes on and
        // its pixel checks then fail.
        ASSERT_TRUE(QNDISPLAY::ReadBack(pixels, width, height));
        ASSERT_EQ(width, kWidth);
    }
    // Keeps the low 24 bits, so a blue background reads 0x0000FF whatever the top byte holds.
    std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x] & 0xFFFFFF; }

    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
};

TEST_F(SceneRendererTest, ViewsGetCamerasAndTheWalkDrawsTheActiveViewsQueue)
{
    auto* scene = new BallScene(&QNSCENE::SceneRoot(), "BALLS", 2);
    QNVIEW* view = scene->GetView(0);
    ASSERT_NE(view->Camera, nullptr);
    ASSERT_NE(scene->GetView(1)->Camera, nullptr);
    // The view root is given the view's camera, so the walk draws this view through it.
    view->Root->Camera = view->Camera;
    QNSCENE::EnterScene(scene);

    auto* ball = new GAMENODE(view->Root, "BALL", 0, QNCF_LEVEL_GAME, 0, 0, nullptr, 0);
    QNMATRIX at;
    at.SetTranslation(0, 0, 6);
    Placements()[ball] = at;
    ball->SetColour("fullbright");
    ball->SetMesh("ball");
    ball->SetState(NODE_SHOWN, 0, false, false);
    ASSERT_NE(ball->Instance, nullptr);

    scene->Background[0] = 0.0f;
    scene->Background[1] = 0.0f;
    scene->Background[2] = 1.0f;
    Render(scene);
    // The ball sits on the camera's axis: white in the middle, background in the corners.
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFFFFFFu);
    EXPECT_EQ(Pixel(2, 2), 0x0000FFu);
    EXPECT_EQ(Pixel(kWidth - 3, kHeight - 3), 0x0000FFu);
    EXPECT_GT(scene->DrawStats.Primitives, 0u);

    // Leaving the scene empties the queues; the cameras stay until the views go.
    QNSCENE::LeaveScene(scene);
    EXPECT_EQ(view->Camera->MainList.FirstChild(), nullptr);
    delete scene;
}

TEST_F(SceneRendererTest, ClearIsLimitedToTheSceneRectangleAndLightsFollowTheirView)
{
    auto* scene = new BallScene(&QNSCENE::SceneRoot(), "RECT", 1);
    QNSCENE::EnterScene(scene);

    QNDISPLAY::BeginScene();
    // The whole display is cleared to green first, so pixels outside the 80 by 60 rectangle keep
    // green while the scene clear paints only the rectangle red.
    QNDISPLAY::Clear(0, 1, 0, 1, -1);
    QNDISPLAY::EndScene();
    scene->ViewRect = {0, 0, 80, 60};
    scene->Background[0] = 1.0f;
    scene->Background[1] = 0.0f;
    scene->Background[2] = 0.0f;
    Render(scene);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(120, 100), 0x00FF00u);

    QNLIGHT light;
    light.SetDirectional(1, 1, 1);
    // The light is attached to view 0; SetSceneLights turns it off with false and back on with
    // true.
    light.Attach(true, scene->GetView(0));
    QNVIEWRENDERER renderer;
    renderer.SetSceneLights(*scene, false);
    EXPECT_EQ(light.Enabled, 0);
    renderer.SetSceneLights(*scene, true);
    EXPECT_EQ(light.Enabled, 1);
    // Detached before the local light goes out of scope.
    light.Detach();
}

}  // namespace
