// A scene registered from the program's own media archive draws a textured GBM mesh and a line
// of text on a real (headless) OpenGL display; the frame is checked by pixel regions.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/render/qndisplay.h"
#include "engine/render/qnlight.h"
#include "engine/render/qnviewport.h"
#include "engine/resource/qnstorage.h"
#include "engine/scene/node_slots.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene.h"
#include "engine/scene/text_mesh.h"
#include "engine/scene/view.h"
#include "platform/window.h"

#ifdef CORVANE_PROGRAM

namespace {

constexpr std::uint32_t kWidth = 320, kHeight = 240;
// Packed as red, green and blue from the high byte down, so it matches the clear colour's blue of
// 48/255.
constexpr std::uint32_t kBackground = 0x000030;

// A function-local static, so the capture-less hook lambdas set in SetUp can reach it; it maps
// each node to its world matrix, and a node with no entry reads as a default QNMATRIX.
std::map<const QNNODE*, QNMATRIX>& Placements()
{
    static std::map<const QNNODE*, QNMATRIX> table;
    return table;
}

class MediaScene : public QNSCENE {
public:
    using QNSCENE::QNSCENE;
    // The shared static parameter block is reset before each resource so nothing set for one
    // carries into the next; the first texture and the mesh give only a name, while the font gives
    // a file path and a 16 x 16 cell grid.
    void Register(QNRESOURCES& r) override
    {
        QNRESOURCES::TextureParams = QNTEXTUREPARAMS();
        QNRESOURCES::TextureParams.Name = "storage";  // the manifest names the file
        r.AddTexture();
        QNRESOURCES::TextureParams = QNTEXTUREPARAMS();
        QNRESOURCES::TextureParams.Name = "font";
        QNRESOURCES::TextureParams.File = "media\\screens\\common\\textures\\font.dds";
        QNRESOURCES::TextureParams.Columns = QNRESOURCES::TextureParams.Rows = 16;
        r.AddTexture();
        QNRESOURCES::MeshParams = QNMESHPARAMS();
        QNRESOURCES::MeshParams.Name = "storage";
        QNRESOURCES::MeshParams.Args[0] = 1;
        r.AddMeshFile();
    }
};

class MeshImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window comes before the graphics device and display made on it, and the archive and
        // node hooks are set before any scene registers resources.
        ASSERT_TRUE(PlatformVideoInit()) << SDL_GetError();
        ASSERT_TRUE(PlatformWindowCreate("mesh image test", kWidth, kHeight)) << SDL_GetError();
        QNDISPLAYSETTINGS req;
        req.Width = kWidth;
        req.Height = kHeight;
        QNGRFDEV::Create(req);
        QNDISPLAY::OpenWindowed();
        QNSTORAGE::SetArchive(CORVANE_PROGRAM);
        // Together these two hooks make Placements the only store of node transforms, which lets
        // the test place the text node directly.
        QNHOOKS::Slots.WorldMatrix = [](const QNNODE* n, QNMATRIX& out) {
            auto it = Placements().find(n);
            out = it == Placements().end() ? QNMATRIX() : it->second;
        };
        QNHOOKS::Slots.SetTransform = [](QNNODE* n, const QNMATRIX& m) { Placements()[n] = m; };
        QNRESOURCES::InstallHooks();
    }
    void TearDown() override
    {
        // Scenes and nodes go first, then the viewport's device objects, lights and pools, and
        // only then the hooks, archive, display and window, roughly undoing SetUp in reverse.
        QNSCENE::PopAll();
        QNSCENE::SceneRoot().DeleteChildren();
        viewport.ReleaseDevice();
        QNLIGHTSLOT::DeleteAll();
        DeleteAllPools();
        // Default-constructed hook tables leave no lambda reading Placements once this fixture is
        // gone.
        QNHOOKS::Slots = QNSLOTHOOKS();
        QNHOOKS::Scene = QNSCENEHOOKS();
        Placements().clear();
        QNSTORAGE::SetArchive("");
        QNDISK::RemoveTempFolder();  // made by loads from the archive
        QNDISPLAY::Close();
        QNGRFDEV::Release();
        PlatformWindowDestroy();
    }

    // Rows are width pixels long with no bounds check, so x must be below width and y below
    // height; the mask drops the top byte so only the three colour channels compare.
    std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x] & 0xFFFFFF; }
    static int Channel(std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
    // Every channel must be within tol: against the background 0x000030 with tol 3, 0x000033
    // passes and 0x000034 fails.
    static bool Near(std::uint32_t a, std::uint32_t b, int tol)
    {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(Channel(a, s) - Channel(b, s)) > tol)
                return false;
        return true;
    }
    // Pixels of the rectangle within tol of rgb.
    std::uint32_t Count(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint32_t rgb,
                        int tol) const
    {
        // The rectangle is half-open, x0 to x1 and y0 to y1 exclusive, so its full area (x1 - x0)
        // * (y1 - y0) is the largest count the checks compare against.
        std::uint32_t n = 0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x)
                n += Near(Pixel(x, y), rgb, tol) ? 1 : 0;
        return n;
    }

    QNVIEWPORT viewport;
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
};

TEST_F(MeshImageTest, TexturedMeshAndTextFromTheArchive)
{
    auto* scene = new MediaScene(&QNSCENE::SceneRoot(), "MEDIA", 1);
    QNVIEW* view = scene->GetView(0);
    view->Camera = &viewport;
    view->Root->Camera = &viewport;
    // Entering the scene runs Register, so the meshes and textures can be looked up by name
    // straight after.
    QNSCENE::EnterScene(scene);
    QNRESOURCES& r = scene->Resources;
    ASSERT_GT(r.FindMesh("storage")->Level(0).VertexCount(), 0u);
    ASSERT_NE(r.FindTexture("font")->Texture.Texture, nullptr);

    auto* block = new GAMENODE(view->Root, "BLOCK", 0, QNCF_LEVEL_GAME, 0, 0, nullptr, 0);
    block->SetColour("fullbright");
    block->SetTexture("storage");
    block->SetMesh("storage");
    // The following assertion expects that showing the node gives it an Instance.
    block->SetState(NODE_SHOWN, 0, false, false);
    ASSERT_NE(block->Instance, nullptr);

    auto* text = new GAMENODE(view->Root, "TEXT", 0, QNCF_LEVEL_GAME | QNCF_SCREEN, 0, 0, nullptr, 0);
    text->SetMaterial("sprite");
    text->SetColour("fullbright");
    text->SetTexture("font");
    QNRESOURCES::MeshParams = QNMESHPARAMS();
    QNRESOURCES::MeshParams.Args[6] = 1;
    text->BuildTextMesh(40, 80, 20, 1);
    QNMATRIX at;
    // The text line is placed at 380 virtual units up, the centre the pixel rows below are worked
    // from.
    at.SetTranslation(0, 380, 0);
    Placements()[text] = at;
    PrintText(text->Mesh, "%s", 0, QNALIGN_CENTRE, "HELLO");
    text->SetState(NODE_SHOWN, 0, false, false);
    ASSERT_NE(text->Instance, nullptr);

    QNMATRIX camera;
    camera.SetTranslation(0, 0, -8);
    QNDISPLAY::SetPerspective(1.0f, 0.2f, 1000.0f);
    QNDISPLAY::SetAmbient(1, 1, 1);
    QNDISPLAY::BeginScene();
    // The clear colour's blue of 48/255 is the background colour the region counts look for.
    QNDISPLAY::Clear(0, 0, 48.0f / 255, 1.0f, -1.0f);
    viewport.SetCamera(camera);
    viewport.Draw();
    QNDISPLAY::EndScene();
    // Checking the width keeps Pixel's row indexing in step with the kWidth-wide image.
    ASSERT_TRUE(QNDISPLAY::ReadBack(pixels, width, height));
    ASSERT_EQ(width, kWidth);

    // The block's front face fills the middle with the orange-brown hull texture.
    std::uint32_t warm = 0;
    // A 60 x 70 pixel window on the block counts as warm where red is over 60 and exceeds blue by
    // more than 30.
    for (std::uint32_t y = 100; y < 170; ++y)
        for (std::uint32_t x = 130; x < 190; ++x) {
            const std::uint32_t c = Pixel(x, y);
            warm += (Channel(c, 16) > Channel(c, 0) + 30 && Channel(c, 16) > 60) ? 1 : 0;
        }
    // 80 per cent of 4200 pixels, so at least 3361 must be warm.
    EXPECT_GT(warm, 60u * 70u * 8 / 10) << "block texture missing";
    // Each strip beside the block is 40 x 70 = 2800 pixels, all of which must be background.
    EXPECT_EQ(Count(0, 100, 40, 170, kBackground, 3), 40u * 70u);  // left of the block
    EXPECT_EQ(Count(280, 100, 320, 170, kBackground, 3), 40u * 70u);

    // The text line: five glyph cells centred at the top, blank cells on either side.
    // Cells are 40 x 80 virtual units = 9.6 x 19.2 pixels; the line centred on y = 380 covers
    // pixel rows 19.2 to 38.4, the five cells x 136 to 184.
    const std::uint32_t bright = Count(136, 20, 184, 38, 0xFFFFFF, 80);
    // The glyph region is 48 x 18 = 864 pixels; more than 40 bright pixels means some glyph was
    // drawn.
    EXPECT_GT(bright, 40u) << "no glyph pixels";
    // Under 604, 70 per cent of 864, rules out cells drawn as solid blocks.
    EXPECT_LT(bright, 48u * 18u * 7 / 10) << "cells filled solid";
    // The blank cells either side are 80 x 18 = 1440 pixels each, all background.
    EXPECT_EQ(Count(40, 20, 120, 38, kBackground, 3), 80u * 18u);
    EXPECT_EQ(Count(200, 20, 280, 38, kBackground, 3), 80u * 18u);

    // Above the text and between text and block: background only.
    EXPECT_EQ(Count(0, 0, 320, 18, kBackground, 3), 320u * 18u);
    // Fourteen rows across the full 320 width, 4480 pixels, separate the text from the block.
    EXPECT_EQ(Count(0, 40, 320, 54, kBackground, 3), 320u * 14u);
}

}  // namespace

#endif
