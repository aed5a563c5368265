/*
 * Runs the space scene: loading its media behind a progress screen, setting up a game on entry,
 * updating every company each frame, and tearing everything down on leave. Register starts the
 * theme, shows a load screen and bar, and hooks QNRESOURCES::LoadCallback to LoadProgress, so each
 * load step advances the bar and draws a frame. The hook is cleared both on success and on an
 * exception. IsLoading reads the hook and keeps Update idle while loading runs. Enter resets the
 * scene settings and builds one company per view, Update steps them along with the turn sets, and
 * Leave and the destructor delete them.
 */
#include "game/play/space.h"

#include "engine/app/cursor_mode.h"
#include "engine/app/qnapp.h"
#include "engine/app/qnapp_hooks.h"
#include "game/world/key_table.h"
#include "engine/input/qninput.h"
#include "engine/input/qninputmap.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "game/world/mercenary_state.h"
#include "engine/scene/node_chain.h"
#include "engine/scene/node_slots.h"
#include "engine/sound/qnsound.h"
#include "engine/util/qnmath.h"
#include "engine/util/qnsystem.h"
#include "game/world/ai_company.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "game/world/media_util.h"
#include "game/world/path_planner.h"
#include "game/play/player_company.h"
#include "game/world/store_order.h"

SPACEMEDIA SpaceMedia;

namespace {

// The items the player starts with: generator, dock, processor, storage, cargo port.
constexpr std::uint32_t kStartingItems[] = {ITEM_GENERATOR, ITEM_DOCK, ITEM_PROCESSOR, ITEM_STORAGE,
                                            ITEM_CARGOPORT};
constexpr float kThemeVolume = 0.7f;
constexpr float kChatterVolume = 0.7f;
constexpr float kAmbient[4] = {-2.0f, 0.0f, 0.7f, 1.0f};
constexpr float kNearPlane = 0.2f;
constexpr float kFarPlane = 925.0f;
constexpr float kRollOff = 5.0f;
// Space between the star sections is black.
constexpr float kBackground[3] = {0.0f, 0.0f, 0.0f};

// Renders and presents only through the hooks that are set.
void DrawFrame()
{
    // A quit seen here stays pending and ends the loop once the scene is entered.
    QNAPP::PumpWhileWaiting();
    if (QNAPP::Scenes.Render)
        QNAPP::Scenes.Render();
    if (QNAPP::Devices.Present)
        QNAPP::Devices.Present();
}

void SoundBlock(const char* file, std::uint32_t loadMode, std::int32_t count)
{
    // SoundBlock fills the shared QNRESOURCES::SoundParams from defaults, and the next AddSound
    // reads them.
    QNSOUNDPARAMS& p = QNRESOURCES::SoundParams;
    p = QNSOUNDPARAMS();
    p.File = file;
    p.LoadMode = loadMode;
    p.MinDistance = 1.0f;
    p.MaxDistance = 100.0f;
    p.ConeInside = 6.2831855f;
    p.ConeOutside = 6.2831855f;
    p.ConeOutsideVolume = 1.0f;
    p.Count = count;
    p.Option = 1;
    p.OwnPath = 1;
}

void TextureBlock(const char* name, const char* file, std::uint32_t cells, float cellWidth, float cellHeight)
{
    // TextureBlock fills the shared QNRESOURCES::TextureParams from defaults, for the next
    // AddTexture. The grid has cells × cells cells.
    QNTEXTUREPARAMS& p = QNRESOURCES::TextureParams;
    p = QNTEXTUREPARAMS();
    p.Name = name;
    p.File = file;
    p.LoadOption1 = 1;
    p.LoadOption2 = 3;
    p.Columns = cells;
    p.Rows = cells;
    p.CellWidth = cellWidth;
    p.CellHeight = cellHeight;
    p.Count = 1;
    p.LoadOption3 = 1;
    p.Width = 128;
    p.Height = 128;
}

// A flat screen grid of `width` x `height` units.
void ScreenMeshBlock(const char* name, float width, float height)
{
    SetQuadParams(name, width, height);
}

void Run(SPACEMEDIA::REGISTRAR registrar, QNRESOURCES& resources)
{
    // A null registrar is skipped.
    if (registrar)
        registrar(resources);
}

}  // namespace

SPACE::SPACE(QNITEM* parent) : QNSCENE(parent, "SPACE", kViews)
{
    GameScenes.Space = this;
}

SPACE::~SPACE()
{
    DeleteCompanies();
    // GameScenes.Space is cleared only if it still points at this scene.
    if (GameScenes.Space == this)
        GameScenes.Space = nullptr;
}

COMPANY** SPACE::Companies()
{
    return ::Companies;
}

bool SPACE::IsLoading()
{
    // The scene counts as loading exactly while the load hook is LoadProgress.
    return QNRESOURCES::LoadCallback == &SPACE::LoadProgress;
}

// ---- registration behind the load screen ---------------------------------------------------

void SPACE::RegisterLoadScreen(QNRESOURCES& r)
{
    TextureBlock("spaceloadscreen", "media\\screens\\mainmenu\\textures\\loadscreen.dds", 1, 1.0f, 0.75f);
    r.AddTexture();
    ScreenMeshBlock("spaceloadscreen", 1333.0f, 1000.0f);
    r.AddMesh();
}

void SPACE::RegisterLoadBar(QNRESOURCES& r)
{
    ScreenMeshBlock("mainmenubar", kBarWidth, 20.0f);
    r.AddMesh();
}

void SPACE::PlaceLoadBar()
{
    GAMENODE* bar = LoadBar.Get();
    if (!bar)
        return;
    // The bar is scaled by LoadCount / kLoadSteps, and its centre moves by half the scaled width,
    // which keeps the left edge at kBarLeft. For example, halfway through, the width is 0.5 ×
    // kBarWidth, centred at kBarLeft + 0.25 × kBarWidth.
    const float f = static_cast<float>(LoadCount) * (1.0f / static_cast<float>(kLoadSteps));
    QNMATRIX scale;
    scale.SetScaling(f, 1.0f, 1.0f);
    QNMATRIX move;
    move.SetTranslation(f * kBarWidth * 0.5f + kBarLeft, kBarY, 0.0f);
    NodeSetTransform(bar, scale * move);
}

void SPACE::LoadProgress(void* scene)
{
    auto* space = static_cast<SPACE*>(scene);
    // The callback runs once per load step. The DrawLoadingFrame hook is used when it is set, and
    // DrawFrame otherwise.
    ++space->LoadCount;
    space->PlaceLoadBar();
    (DrawLoadingFrame ? DrawLoadingFrame : &DrawFrame)();
}

void SPACE::Register(QNRESOURCES& r)
{
    SoundBlock("media\\general\\sounds\\corvanetheme.wav", 1, 1);
    r.AddSound();
    QNSOUND* theme = r.FindSound("corvanetheme");
    // The theme starts before loading, so it plays over the load screen.
    theme->Play(QNSOUND::kForever);
    theme->SetVolume(kThemeVolume);

    RegisterLoadScreen(r);
    RegisterLoadBar(r);

    // The load screen and bar hang under the active view's root and are deleted at the end with
    // DeleteChildren.
    GAMENODE* root = ActiveViewPtr()->Root;
    QNMATRIX barPlace;
    barPlace.SetTranslation(kBarWidth * 0.5f + kBarLeft, kBarY, 0.0f);
    auto* bar = new GAMENODE(root, "BAR", 0, QNCF_LEVEL_GAME | QNCF_SCREEN, 0, 0, nullptr, 0);
    NodeSetTransform(bar, barPlace);
    bar->SetOwnColour();
    bar->OwnColour->SetEmissive(0.5f, 0.4f, 0.5f);
    bar->SetMesh("mainmenubar");
    auto* screen = new GAMENODE(root, "LOADSCREEN", 0, QNCF_LEVEL_GAME | QNCF_SCREEN, 0, 0, nullptr, 0);
    screen->SetMaterial("sprite");
    screen->SetColour("fullbright");
    screen->SetTexture("spaceloadscreen", 0, 0);
    screen->SetMesh("spaceloadscreen");
    screen->UpdateSphereBounds(true);
    screen->UpdateWorldBounds(true);
    bar->SetState(NODE_SHOWN, 0, false, true);
    screen->SetState(NODE_SHOWN, 0, false, true);
    LoadBar = bar;
    LoadScreen = screen;

    for (int i = 0; i < 4; ++i)
        Ambient[i] = kAmbient[i];
    LoadCount = 0;
    // The bar starts at zero width, before the first step.
    PlaceLoadBar();
    QNRESOURCES::LoadCallback = &SPACE::LoadProgress;
    QNRESOURCES::LoadCallbackArg = this;

    try {
        TextureBlock("consolefont", "media\\general\\textures\\ruvuzev_font.dds", 16, 0.9688f, 0.8438f);
        r.AddTexture();

        SoundBlock("media\\vehicles\\exterior\\sounds\\chatter.wav", 0, static_cast<std::int32_t>(kChatterSounds));
        r.AddSound();
        for (std::uint32_t i = 0; i < kChatterSounds; ++i)
            r.FindSound("chatter", static_cast<int>(i))->SetVolume(i == 2 ? 1.0f : i == 7 ? 0.9f : kChatterVolume);

        r.AddColour("consolefont")->SetEmissive(0.9882353f, 0.7019608f, 0.06666667f);

        const SPACEMEDIA& m = SpaceMedia;
        Run(m.Debris, r);
        Run(m.EjectionSeat, r);
        Run(m.Site, r);
        Run(m.Stars, r);
        Run(m.Comet, r);
        Run(m.Hud, r);
        Run(m.Suit, r);
        Run(m.CollectorShip, r);
        Run(m.OutsideHyperspace, r);
        Run(m.InsideHyperspace, r);
        Run(m.Portal, r);
        Run(m.Freighter, r);
        Run(m.Explosion, r);
        RegisterLoadBar(r);
    } catch (...) {
        // The hook is cleared before rethrowing, so a failed load does not leave IsLoading true.
        QNRESOURCES::LoadCallback = nullptr;
        QNRESOURCES::LoadCallbackArg = nullptr;
        throw;
    }

    QNRESOURCES::LoadCallback = nullptr;
    QNRESOURCES::LoadCallbackArg = nullptr;
    // The load screen and bar are removed once loading is done.
    root->DeleteChildren();
}

// ---- a game --------------------------------------------------------------------------------

void SPACE::ClearGameState()
{
    ClearStoreOrders();
    MercenaryState.Clear();
}

void SPACE::SetDefaultBindings()
{
    WriteDefaultBindings();
}

void SPACE::Enter()
{
    QNAPP::SetCursorMode(true, 0);
    for (std::uint32_t i = 0; i < kViews; ++i) {
        // Each view's physics world has its contact type reset.
        if (QNPHYSWORLD* world = PhysicsWorldOf(GetView(i)))
            world->SetContactType(0, 0, 0);
    }
    for (int i = 0; i < 4; ++i)
        Ambient[i] = kAmbient[i];
    SetBackgroundColour(kBackground[0], kBackground[1], kBackground[2]);
    NearPlane = kNearPlane;
    FarPlane = kFarPlane;
    RollOff = kRollOff;
    // Old store and mercenary state is cleared before the new companies are created.
    ClearGameState();
    SetDefaultBindings();
    CreateCompanies();
    // The first chatter is scheduled at a random delay between kChatterMin and kChatterMax.
    ChatterTimer.Init(RandomRange(kChatterMin, kChatterMax));
}

// The player draws a view and an identity from the four; the three computer companies take
// the remaining views in order, each with an identity drawn from those left, the last one
// taking the last.
void SPACE::CreateCompanies()
{
    InitPathPlanners();
    for (IDSET& turns : ViewTurns)
        turns.Create(kTurnCapacity);
    BuilderTurns.Create(kBuilderCapacity);

    std::uint32_t views[kViews] = {0, 1, 2, 3};
    std::uint32_t identities[kViews] = {0, 1, 2, 3};
    std::uint32_t left = kViews;
    // take returns list[index] and shifts the later entries among the first `left` left by one;
    // the caller decrements left. For example, take on {0,1,2,3} at index 1 returns 1 and leaves
    // {0,2,3}.
    auto take = [&left](std::uint32_t* list, std::uint32_t index) {
        const std::uint32_t value = list[index];
        for (std::uint32_t i = index + 1; i < left; ++i)
            list[i - 1] = list[i];
        return value;
    };

    COMPANY** table = Companies();
    const auto playerViewIndex = static_cast<std::uint32_t>(RoundToInt(RandomRange(0.0f, 3.0f)));
    const auto playerIdentityIndex = static_cast<std::uint32_t>(RoundToInt(RandomRange(0.0f, 3.0f)));
    const std::uint32_t playerView = take(views, playerViewIndex);
    const std::uint32_t playerIdentity = take(identities, playerIdentityIndex);
    --left;
    ViewMask = 1u << playerView;
    ActiveView = playerView;
    table[playerView] = new PLAYERCOMPANY(static_cast<std::int32_t>(playerView), playerIdentity, table, this);

    while (left > 0) {
        const float last = static_cast<float>(left - 1);
        // Identities are drawn from the remaining 0 to left−1, while views are taken from the
        // front in order.
        const auto identityIndex = static_cast<std::uint32_t>(RoundToInt(RandomRange(0.0f, last)));
        const std::uint32_t view = take(views, 0);
        const std::uint32_t identity = take(identities, identityIndex);
        --left;
        table[view] = new AICOMPANY(static_cast<std::int32_t>(view), identity, table, this);
    }

    // Work orders are created only after every company exists.
    for (std::uint32_t v = 0; v < kViews; ++v)
        table[v]->NewWorkOrders();
    // The player's starting items are priced at their structure price and coloured PAIR_RED_GREEN.
    for (std::uint32_t type : kStartingItems)
        table[playerView]->AddItem(type, StructurePrice(type), -1.0f, -1.0f, PAIR_RED_GREEN);
}

void SPACE::Pause()
{
    for (;;) {
        // The pause ends when the pump reports false or when the pause key is pressed again.
        // Between polls it sleeps kPausePoll, through the PauseWait hook when one is set.
        if (!QNAPP::PumpWhileWaiting())
            return;
        QNKEYBOARD::Poll();
        if (QNKEYBOARD::KeyEvent() == kPauseKey)
            return;
        (PauseWait ? PauseWait : &QNSYSTEM::Sleep)(kPausePoll);
    }
}

void SPACE::Update()
{
    // Nothing is updated while loading.
    if (IsLoading())
        return;
    // Back from the menu: the theme it silenced plays again.
    if (ThemeHeld) {
        ThemeHeld = false;
        if (QNSOUND* theme = Resources.SoundIfAny(PLAYERCOMPANY::kThemeSound))
            theme->Play(QNSOUND::kForever);
    }
    COMPANY** table = Companies();
    for (std::uint32_t v = 0; v < kViews; ++v) {
        if (table[v])
            table[v]->Update();
    }
    // The turn sets advance only after every company has updated.
    for (IDSET& turns : ViewTurns)
        turns.Advance();
    BuilderTurns.Advance();

    if (QNKEYBOARD::KeyEvent() == kPauseKey)
        Pause();
    // Escape opens the main menu only when a MAINMENU node exists under the scene root.
    if (QNINPUTMAP::Value(ACT_ESCAPE) != 0.0f && SceneRoot().FindChild("MAINMENU")) {
        RequestPush("MAINMENU");
        // The menu plays its own music: the theme waits until the game is back.
        if (QNSOUND* theme = Resources.SoundIfAny(PLAYERCOMPANY::kThemeSound); theme && theme->Looping()) {
            theme->Stop();
            ThemeHeld = true;
        }
    }
    if (ChatterTimer.PeriodsElapsed() > 0) {
        // A random chatter instance plays, and the timer is rearmed with a new random delay.
        const int index = RoundToInt(RandomRange(0.0f, static_cast<float>(kChatterSounds - 1)));
        Resources.FindSound("chatter", index)->Play(0);
        ChatterTimer.Init(RandomRange(kChatterMin, kChatterMax));
    }
}

void SPACE::DeleteCompanies()
{
    COMPANY** table = Companies();
    for (std::uint32_t v = 0; v < kViews; ++v) {
        delete table[v];
        // Entries are nulled, so a later DeleteCompanies, such as the destructor's after Leave,
        // deletes nothing twice.
        table[v] = nullptr;
    }
    PlayerCompany = nullptr;
}

void SPACE::Leave()
{
    // ThemeHeld is cleared so that the next game's Update does not restart the theme.
    ThemeHeld = false;
    DeleteCompanies();
    FreePathPlanners();
    for (IDSET& turns : ViewTurns)
        turns.Destroy();
    BuilderTurns.Destroy();
    ClearGameState();
}
