// The in-game scene: loading behind the bar, a new game's companies, the money they run, the
// frame's controls, and a second game after the first.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/input/qninput.h"
#include "engine/input/qninputmap.h"
#include "engine/scene/queued_message.h"
#include "engine/util/qnexception.h"
#include "game/world/ai_company.h"
#include "game/world/black_market_portal.h"
#include "game/world/crew.h"
#include "game/world/game_globals.h"
#include "game/world/id_set.h"
#include "game/world/item_types.h"
#include "game/world/path_planner.h"
#include "game/play/player_company.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/vehicle_makers.h"
#include "game/world/company_links.h"
#include "game/world/site.h"
#include "game/play/space.h"
#include "game/world/key_table.h"
#include "game/world/store_order.h"
#include "game/world/sun.h"
#include "platform/events.h"
#include "platform/test_events.h"
#include "tests/game/game_test_util.h"

namespace {

// Records one drawn loading frame: the load count at that moment and the bar's left edge and
// width, taken from its world matrix.
struct BARSTEP {
    std::uint32_t Count;
    float Left;
    float Width;
};

std::vector<BARSTEP> g_bar;

// Installed as SPACE::DrawLoadingFrame, so it runs once per loading frame. The width is the x
// scale m[0] times kBarWidth. The left edge is the x translation m[12] minus half that width,
// because the bar is scaled about its centre. For example, scale 0.25 gives a quarter-width bar
// whose left edge sits half of that quarter left of its centre.
void RecordBar()
{
    auto* space = static_cast<SPACE*>(GameScenes.Space);
    const QNMATRIX m = space->LoadBar->GetWorldMatrix();
    const float width = m.m[0] * SPACE::kBarWidth;
    g_bar.push_back({space->LoadCount, m.m[12] - width * 0.5f, width});
}

class SpaceTest : public gametest::GameSceneTest {
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        // The input map must exist before a game starts. The new game links binding 23 to binding
        // 22, and frames read binding 1 for Escape.
        QNINPUTMAP::Create(kDefaultBindingCount);
        // Only the site and portal registrars are set here. Tests add others, such as the HUD, the
        // suit and the explosion, before calling NewGame.
        SpaceMedia = SPACEMEDIA();
        SpaceMedia.Site = &SITE::RegisterMedia;
        SpaceMedia.Portal = &RegisterPortalMedia;
        SPACE::DrawLoadingFrame = &RecordBar;
        g_bar.clear();
        // Both scenes hang from the root, so RequestSwitch and RequestPush can find them by the
        // names "SPACE" and "MAINMENU".
        space = new SPACE(&QNSCENE::SceneRoot());
        menu = new QNSCENE(&QNSCENE::SceneRoot(), "MAINMENU", 1);
    }
    void TearDown() override
    {
        GameSceneTest::TearDown();
        SPACE::DrawLoadingFrame = nullptr;
        SpaceMedia = SPACEMEDIA();
        CompanyVehicles = COMPANYVEHICLES();
        QNINPUTMAP::Free();
    }

    // Each call starts a new game. A later test shows that this frees the previous game's sites
    // and turns. Setting scene points the fixture's Frame helpers at the game.
    void NewGame()
    {
        QNSCENE::RequestSwitch("SPACE");
        QNSCENE::ApplyRequest();
        scene = space;
    }

    SPACE* space = nullptr;
    QNSCENE* menu = nullptr;
};

// Views and identities of the four companies, each a permutation of 0..3.
void ExpectPermutations()
{
    // Four distinct unsigned identities whose largest is 3 can only be exactly 0..3. So the size
    // and maximum checks together prove the permutation.
    std::set<std::uint32_t> views, identities;
    int players = 0;
    for (std::uint32_t v = 0; v < kCompanyCount; ++v) {
        COMPANY* c = Companies[v];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->View, v);
        views.insert(c->View);
        identities.insert(c->Identity);
        players += dynamic_cast<PLAYERCOMPANY*>(c) ? 1 : 0;
        // A company is not an AI company exactly when it is the player's company, so there is one
        // player and three AIs.
        EXPECT_EQ(dynamic_cast<AICOMPANY*>(c) == nullptr, c == static_cast<COMPANY*>(PlayerCompany));
    }
    EXPECT_EQ(players, 1);
    EXPECT_EQ(views.size(), 4u);
    EXPECT_EQ(identities.size(), 4u);
    EXPECT_EQ(*identities.rbegin(), 3u);
}

TEST_F(SpaceTest, ANewGameSetsUpFourCompaniesInTheirOwnViews)
{
    // Stale store state is planted before the game starts; the new game must clear it, as the
    // checks below confirm.
    StoreOrders[STORE_BUILD].Pending = 1;
    StoreOrders[STORE_SHIPWEAPONS].ProductCount = 4;
    NewGame();
    ExpectPermutations();
    ASSERT_NE(PlayerCompany, nullptr);
    EXPECT_EQ(PlayerView, PlayerCompany->View);
    EXPECT_EQ(space->ViewMask, 1u << PlayerView);
    EXPECT_EQ(space->ActiveView, PlayerView);
    EXPECT_EQ(StoreOrders[STORE_BUILD].Pending, 0);
    EXPECT_EQ(StoreOrders[STORE_SHIPWEAPONS].ProductCount, 0u);
    EXPECT_EQ(space->FarPlane, 925.0f);
    EXPECT_EQ(space->RollOff, 5.0f);
    EXPECT_EQ(QNINPUTMAP::Binding(23)->Target, QNINPUTMAP::Binding(22));

    for (std::uint32_t v = 0; v < kCompanyCount; ++v) {
        COMPANY* c = Companies[v];
        EXPECT_EQ(c->Money(), 0.0f);
        EXPECT_EQ(c->Ship(), nullptr);
        SITE* site = c->Site();
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->View, space->GetView(v));
        EXPECT_EQ(site->ViewIndex, v);
        EXPECT_NE(site->Crew, nullptr);
        EXPECT_NE(site->Sun, nullptr);
        // A station exists only when the BuildStation hook is set.
        EXPECT_EQ(site->Station.Get() != nullptr, SITE::BuildStation != nullptr);
        for (const WORKORDERDATA& order : c->WorkOrders) {
            EXPECT_GE(order.LineCount, 2u);
            EXPECT_LE(order.LineCount, 4u);
            EXPECT_GT(order.Value, 0.0f);
        }
        EXPECT_EQ(ViewTurns[v].Capacity(), SPACE::kTurnCapacity);
        EXPECT_NE(PathPlanner(v), nullptr);
        if (c != PlayerCompany) {
            EXPECT_EQ(c->ItemCount(), 0u);
        }
    }
    // The player starts with these five structures in this order, each valued at its list price
    // with no condition set. The AI companies start with none.
    const std::uint32_t types[] = {ITEM_GENERATOR, ITEM_DOCK, ITEM_PROCESSOR, ITEM_STORAGE, ITEM_CARGOPORT};
    ASSERT_EQ(PlayerCompany->ItemCount(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        const INVENTORYITEM& item = PlayerCompany->Item(i);
        EXPECT_EQ(item.Type, types[i]);
        EXPECT_EQ(item.Value, StructurePrice(types[i]));
        EXPECT_EQ(item.ConditionA, -1.0f);
        EXPECT_EQ(item.ConditionB, -1.0f);
        EXPECT_EQ(item.ColourPair, 0u);
    }

    // Over a few games the draws give identities apart from views, and every view to the player.
    std::set<std::uint32_t> playerViews;
    bool identityApart = false;
    // The views and identities come from random draws. Twelve games are taken as enough for at
    // least one identity to differ from its view and for the player to land in all four views.
    for (int game = 0; game < 12; ++game) {
        NewGame();
        ExpectPermutations();
        playerViews.insert(PlayerView);
        for (COMPANY* c : Companies)
            identityApart = identityApart || c->Identity != c->View;
    }
    EXPECT_TRUE(identityApart);
    EXPECT_EQ(playerViews.size(), 4u);
}

TEST_F(SpaceTest, TheLoadBarGrowsFromItsLeftEdgeWithEachRegistration)
{
    // Stand-in for the classes whose media are not registered here: enough steps to fill the bar.
    SpaceMedia.Explosion = [](QNRESOURCES&) {
        auto* s = static_cast<SPACE*>(GameScenes.Space);
        while (s->LoadCount < SPACE::kLoadSteps)
            SPACE::LoadProgress(s);
    };
    NewGame();
    ASSERT_GE(g_bar.size(), SPACE::kLoadSteps);
    for (std::size_t i = 0; i < g_bar.size(); ++i) {
        // Frame k records count k and a width of k/kLoadSteps of the full bar. The left edge stays
        // at kBarLeft, so the bar grows to the right only.
        EXPECT_EQ(g_bar[i].Count, i + 1);
        EXPECT_NEAR(g_bar[i].Left, SPACE::kBarLeft, 0.01f);
        EXPECT_NEAR(g_bar[i].Width, SPACE::kBarWidth * float(i + 1) / SPACE::kLoadSteps, 0.01f);
    }
    EXPECT_NEAR(g_bar.back().Width, SPACE::kBarWidth, 0.01f);
    // The load screen is gone once the game is entered; nothing of the game ran while loading.
    EXPECT_FALSE(space->LoadBar);
    EXPECT_FALSE(space->LoadScreen);
    EXPECT_FALSE(SPACE::IsLoading());
}

TEST_F(SpaceTest, EveryRegisteredMediumIsFoundAndAMissingOneIsNamed)
{
    NewGame();
    // Each registration draws exactly one loading frame. Chatter is registered as ten sounds,
    // numbered 0 to 9, and the last one is looked up here.
    EXPECT_EQ(g_bar.size(), space->LoadCount);  // one drawn frame per registration
    EXPECT_NE(space->Resources.FindSound("chatter", 9), nullptr);
    EXPECT_NE(space->Resources.FindTexture("consolefont"), nullptr);

    // A medium missing from the archive stops the game's start with an error naming it, of
    // whichever kind it is.
    const SPACEMEDIA::REGISTRAR missing[] = {
        [](QNRESOURCES& r) {
            QNRESOURCES::TextureParams = QNTEXTUREPARAMS();
            QNRESOURCES::TextureParams.Name = "portalglow";
            QNRESOURCES::TextureParams.File = "media\\vehicles\\exterior\\textures\\no_such_portal.dds";
            r.AddTexture();
        },
        [](QNRESOURCES& r) {
            QNRESOURCES::SoundParams = QNSOUNDPARAMS();
            QNRESOURCES::SoundParams.File = "media\\vehicles\\exterior\\sounds\\no_such_portal.wav";
            r.AddSound();
        },
        [](QNRESOURCES& r) {
            QNRESOURCES::MeshParams = QNMESHPARAMS();
            QNRESOURCES::MeshParams.Name = "portal";
            QNRESOURCES::MeshParams.File = "media\\vehicles\\exterior\\meshes\\no_such_portal.gbm";
            QNRESOURCES::MeshParams.Args[0] = 1;
            r.AddMeshFile();
        },
    };
    for (const SPACEMEDIA::REGISTRAR& registrar : missing) {
        // The scene stack is emptied so that each attempt starts the game afresh. The failure
        // message reports the registrar's index by pointer difference.
        QNSCENE::PopAll();
        SpaceMedia.Portal = registrar;
        try {
            NewGame();
            ADD_FAILURE() << "a missing medium was registered: " << (&registrar - missing);
        } catch (const QNEXCEPTION& e) {
            EXPECT_NE(std::string(e.what()).find("no_such_portal."), std::string::npos) << e.what();
        }
        // The loading flag is cleared even when the start throws.
        EXPECT_FALSE(SPACE::IsLoading());
    }
}

TEST_F(SpaceTest, DebtIsChargedEveryMinuteAndShownOnTheSuitHud)
{
    // The companies wear the game's suits, and the player's HUD carries the message line.
    SpaceMedia.Hud = &HUD::LoadResources;
    SpaceMedia.Suit = &SUIT::LoadResources;
    CompanyVehicles.CreateSuit = CompanyVehicleMakers().CreateSuit;
    NewGame();
    auto* suit = dynamic_cast<SUIT*>(PlayerCompany->Suit());
    ASSERT_NE(suit, nullptr);
    QNQUEUEDMESSAGE* line = suit->MessageLine();
    ASSERT_NE(line, nullptr);
    PlayerCompany->SetMoney(-1000000.0f);
    // The rival, in the next view modulo 4, has a positive balance and must not be charged.
    COMPANY* rival = Companies[(PlayerView + 1) % 4];
    rival->SetMoney(250000.0f);

    // At 60 frames per second, 3598 frames stop just short of the minute and four more pass it.
    // Next, 3592 frames bring the total to 7194, short of 7200, and twelve more cross the second
    // minute.
    Frames(60 * 60 - 2);
    EXPECT_EQ(PlayerCompany->Money(), -1000000.0f);
    Frames(4);
    EXPECT_EQ(PlayerCompany->Money(), -1050000.0f);
    EXPECT_EQ(rival->Money(), 250000.0f);
    EXPECT_STREQ(line->Shown(), "Charged $0.1M interest (5.0%)");
    Frames(60 * 60 - 8);
    EXPECT_EQ(PlayerCompany->Money(), -1050000.0f);
    Frames(12);
    EXPECT_EQ(PlayerCompany->Money(), -1050000.0f * 1.05f);
}

TEST_F(SpaceTest, EscapeCoversTheGameAndASecondGameFreesTheFirst)
{
    NewGame();
    COMPANY* before[4];
    for (std::uint32_t v = 0; v < 4; ++v)
        before[v] = Companies[v];
    // A fresh serial is put in view 0's turn set, to show that turns survive Escape and the menu
    // but not a new game.
    const std::uint64_t turn = IDSET::NewSerial();
    ASSERT_TRUE(ViewTurns[0].Insert(turn));

    // Binding 1 is held for one frame and then released. The request it raises pushes the menu
    // over the game, so the menu's Beneath is space.
    QNINPUTMAP::Binding(1)->Value = 1.0f;
    Frame();
    QNINPUTMAP::Binding(1)->Value = 0.0f;
    QNSCENE::ApplyRequest();
    EXPECT_EQ(QNSCENE::Current, menu);
    EXPECT_EQ(menu->Beneath, space);
    QNSCENE::RequestPop();
    QNSCENE::ApplyRequest();
    EXPECT_EQ(QNSCENE::Current, space);
    for (std::uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(Companies[v], before[v]);
    EXPECT_TRUE(ViewTurns[0].Contains(turn));

    // A weak reference to the first game's site goes empty once the second game frees it.
    QNWEAK<SITE> oldSite = before[0]->Site();
    NewGame();
    EXPECT_FALSE(oldSite);
    EXPECT_FALSE(ViewTurns[0].Contains(turn));
    ExpectPermutations();
    Frames(3);

    // Switching to the menu ends the game. Every company and the player pointer become null, and
    // the turn sets are left with no capacity.
    QNSCENE::RequestSwitch("MAINMENU");
    QNSCENE::ApplyRequest();
    for (COMPANY* c : Companies)
        EXPECT_EQ(c, nullptr);
    EXPECT_EQ(PlayerCompany, nullptr);
    EXPECT_EQ(ViewTurns[2].Capacity(), 0u);
    EXPECT_EQ(BuilderTurns.Capacity(), 0u);
}

// What a pause's waits do, set per test.
std::function<void()> g_onWait;
std::vector<float> g_waits;

TEST_F(SpaceTest, PauseWaitsBetweenPollsUntilPauseAgainAndLeavesOnAQuitThatStaysPending)
{
    NewGame();
    QNINPDEV::Open();
    QNKEYBOARD::Open(false);
    PlatformScriptedEvents script;
    script.Install();
    // The wait does not sleep; it records the duration and runs the hook. After 50 waits it posts
    // a quit, so a pause that never ends breaks out.
    SPACE::PauseWait = [](float seconds) {
        g_waits.push_back(seconds);
        if (g_onWait)
            g_onWait();
        if (g_waits.size() > 50)  // a pause that never ends fails the test, not the run
            PlatformPostQuit();
    };
    g_waits.clear();
    // The frame's own pump and poll, then the game's update, as the main loop runs them.
    auto frame = [this] {
        PlatformPumpMessages();
        QNKEYBOARD::Poll();
        Frame();
    };

    // Pause pressed: the update waits, polling, until Pause is released (second wait) and
    // pressed again (third wait).
    script.KeyDown(SDLK_PAUSE);
    // The pause ends only on a fresh press after a release. Releasing at the second wait and
    // pressing at the third therefore gives exactly three waits, each of kPausePoll.
    g_onWait = [&script] {
        if (g_waits.size() == 2)
            script.KeyUp(SDLK_PAUSE);
        if (g_waits.size() == 3)
            script.KeyDown(SDLK_PAUSE);
    };
    frame();
    ASSERT_EQ(g_waits.size(), 3u);
    for (float w : g_waits)
        EXPECT_EQ(w, SPACE::kPausePoll);
    EXPECT_FALSE(PlatformQuitPending());
    EXPECT_EQ(QNSCENE::Current, space);

    // Shift+Pause does not start a pause.
    script.KeyUp(SDLK_PAUSE);
    // Holding shift makes the Pause press not start a pause, so no further waits are logged.
    script.KeyDown(SDLK_LSHIFT);
    script.KeyDown(SDLK_PAUSE, KMOD_LSHIFT);
    frame();
    EXPECT_EQ(g_waits.size(), 3u);

    // Paused again, a quit arrives while waiting: the pause ends at the next pump and the quit
    // stays pending for the main loop, which ends the program with it.
    script.KeyUp(SDLK_PAUSE, KMOD_LSHIFT);
    script.KeyUp(SDLK_LSHIFT);
    // This frame runs with every key up, so the next Pause press is a fresh one.
    frame();
    script.KeyDown(SDLK_PAUSE);
    g_waits.clear();
    // A quit posted during the second wait ends the pause at the next pump, and it stays pending.
    // PlatformClearQuit then keeps it from reaching later tests.
    g_onWait = [] {
        if (g_waits.size() == 2)
            PlatformPostQuit();
    };
    frame();
    EXPECT_EQ(g_waits.size(), 2u);
    EXPECT_TRUE(PlatformQuitPending());

    PlatformClearQuit();
    g_onWait = nullptr;
    SPACE::PauseWait = nullptr;
    script.Uninstall();
    QNKEYBOARD::Close();
    QNINPDEV::Close();
}

TEST_F(SpaceTest, ChatterPlaysEveryFiveToThirtySeconds)
{
    NewGame();
    std::vector<double> gaps;
    double last = 0.0;
    int frame = 0;
    std::uint32_t plays = 0;
    auto count = [&] {
        std::uint32_t n = 0;
        for (int i = 0; i < 10; ++i)
            n += space->Resources.FindSound("chatter", i)->IsPlaying() ? 1u : 0u;
        return n;
    };
    while (frame < 60 * 200) {
        // The period is checked on every frame, so each drawn interval lies within 5 to 30
        // seconds.
        const double period = space->ChatterTimer.Period();
        EXPECT_GE(period, 5.0);
        EXPECT_LE(period, 30.0);
        const double started = space->ChatterTimer.Start();
        Frame();
        ++frame;
        // A changed start time means a new interval has begun. The gap is measured in seconds at
        // 60 frames per second, and the restart counts as a play only if one of the ten chatter
        // sounds is playing.
        if (space->ChatterTimer.Start() != started) {
            gaps.push_back(frame / 60.0 - last);
            last = frame / 60.0;
            plays += count() > 0 ? 1u : 0u;
        }
    }
    // Two hundred seconds with gaps of at most 30 give at least six restarts. The 0.05 s tolerance
    // covers the 1/60 s frame step.
    ASSERT_GE(gaps.size(), 6u);
    for (double g : gaps) {
        EXPECT_GE(g, 5.0 - 0.05);
        EXPECT_LE(g, 30.0 + 0.05);
    }
    EXPECT_EQ(plays, gaps.size());
}

}  // namespace
