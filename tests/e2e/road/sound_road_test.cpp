// What the player hears along a road of the program's own game, recorded from the mixed output
// of the recording sound device: every frame of the game renders its 20 ms of sound, and each
// sound of the road is found in the mix at the frame its play was logged (see
// tests/platform/audio_device/recorded_level.h). Along the road: the theme and the breathing in
// the suit, the menu over the game with its music and neither theme nor breathing under it, the
// theme back after it, the generator's hum beside it, the thrust, the dock's sound, the ship's
// start in the cockpit (and neither theme nor breathing there), the weapon click, the ore pick-up
// beep (once), the processor working the delivery, the build store (its click played to its end,
// no breathing in it), the black market's station-weapon store with its Buy click, a store's
// Escape click and the market's exit click, each played out, a missile's warning and a hit's
// damage alarm, the player back in the suit after an ejection, beside the dock, with the theme
// again, and there the station weapons bought and an enhancer from the build store placed and
// heard at work: the early warning system, the mine launcher's launch and the enhancer.
// Sounds meant for the player (the HUD's, the suit's, the cockpit's, the screens') must reach
// him at least at kNearLevel; sounds placed in the world at least at kHeardLevel from where the
// road stands; sounds that must not play, below kSilentLevel with the other sounds of the
// stretch fitted alongside them (recorded::LevelAmong).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/qnsound.h"
#include "game/screens/store_screen.h"
#include "game/vehicles/missile.h"
#include "game/world/generator.h"
#include "game/world/item_types.h"
#include "game/world/ore_processor.h"
#include "tests/e2e/road/mining_steps.h"
#include "tests/e2e/road/road.h"
#include "tests/e2e/road/shop_steps.h"
#include "tests/platform/audio_device/recorded_level.h"

namespace {

using namespace road;
using mining::Ship;

constexpr int kRate = 22050;  // the stand-in media's own rate: the mix holds their samples as they are
constexpr std::size_t kFrameSamples = kRate / kDriverFramesPerSecond;
constexpr double kNearLevel = -6.0;    // dB: at the player's ear
constexpr double kHeardLevel = -25.0;  // dB: a sound of the world nearby
// dB: not playing. A fit of a noise-like sound alone against a few seconds of a busy mix it is
// absent from reads -30 to -40 dB; fitted among the other plays of the stretch it reads what is
// left of it, so "silent" can mean silent. What is meant to stop is also checked stopped in the
// log.
constexpr double kSilentLevel = -45.0;
// Money for the black market's station weapons (25M) and the build store's enhancer (10M), with
// room for the repairs the station pays for in between.
constexpr float kCredit = 45000000.0f;

recorded::RECORDING Rec;

/// The data of sound `name` of the current scene or one beneath it.
std::shared_ptr<PlatformSegment> SegmentOf(const char* name)
{
    for (QNSCENE* scene = QNSCENE::Current; scene; scene = scene->Beneath)
        if (QNSOUND* sound = scene->Resources.SoundIfAny(name))
            return sound->Segment();
    return nullptr;
}

double Logged(const char* what, double db)
{
    std::printf("level %-24s %7.1f dB\n", what, db);
    return db;
}

std::uint64_t Now()
{
    return Rec.Frames();
}

std::uint64_t Seconds(double s)
{
    return std::uint64_t(s * kRate);
}

/// The plays of `name` since output frame `since`.
std::vector<PlatformAudioEvent> PlaysSince(const char* name, std::uint64_t since)
{
    return recorded::Plays(SegmentOf(name), since);
}

/// Level in dB of the last play of `name` since `since`, heard from `from` to now (from its
/// start when `from` is 0); -200 when it did not play.
double Heard(const char* name, std::uint64_t since, std::uint64_t from = 0)
{
    const std::vector<PlatformAudioEvent> plays = PlaysSince(name, since);
    if (plays.empty())
        return -200.0;
    const PlatformAudioEvent& p = plays.back();
    return Logged(name, recorded::Decibels(recorded::Level(Rec, p, std::max(from, p.frame), Now())));
}

/// Level in dB of the play of `name` running at `since` (the last one started before it), heard
/// from `since` to now.
double StillHeard(const char* name, std::uint64_t since)
{
    const std::vector<PlatformAudioEvent> plays = recorded::Plays(SegmentOf(name), 0, since + 1);
    if (plays.empty())
        return -200.0;
    return Logged(name, recorded::Decibels(recorded::Level(Rec, plays.back(), since, Now())));
}

/// Level in dB at which `play` is left in the mix from `since` to now, the other plays of that
/// stretch fitted alongside it.
double LeftOf(const char* what, const PlatformAudioEvent& play, std::uint64_t since)
{
    return Logged(what, recorded::Decibels(recorded::LevelAmong(Rec, play, since, Now())));
}

/// Level in dB at which the play of `name` running at `since` (the last one started before it)
/// is left in the mix from `since` to now; -200 when it never played.
double Silent(const char* name, std::uint64_t since)
{
    const std::vector<PlatformAudioEvent> plays = recorded::Plays(SegmentOf(name), 0, since + 1);
    return plays.empty() ? -200.0 : LeftOf(name, plays.back(), since);
}

/// The one play of `segment` since `since` was heard at `level` or above and played to its end.
void PlayedOut(const std::shared_ptr<PlatformSegment>& segment, std::uint64_t since, const char* what, double level)
{
    const std::vector<PlatformAudioEvent> plays = recorded::Plays(segment, since);
    ASSERT_EQ(plays.size(), 1u) << what;
    const PlatformAudioEvent& play = plays.back();
    EXPECT_GE(recorded::EndedAt(play), play.frame + play.segment->Frames()) << what << " was cut off";
    EXPECT_GT(Logged(what, recorded::Decibels(recorded::Level(Rec, play, play.frame, Now()))), level) << what;
}

/// A step that remembers the output frame it started at in `*mark`.
ROADSTEP Marked(const char* name, std::shared_ptr<std::uint64_t> mark, std::function<void()> act,
                std::uint64_t wait, std::function<void()> check)
{
    return {name, [mark, act] {
                *mark = Now();
                if (act)
                    act();
            },
            wait, std::move(check)};
}

STATIONPART* Part(std::int32_t kind)
{
    const std::vector<STATIONPART*> parts = Station()->CollectParts(kind);
    return parts.empty() ? nullptr : parts.front();
}

/// The store screen on top, or null.
STORESCREEN* Store()
{
    return dynamic_cast<STORESCREEN*>(QNSCENE::Current);
}

/// Clicks the store's button `button` where it stands.
void ClickButton(const QNWEAK<STORESCREEN::STOREBUTTON>& button)
{
    ASSERT_NE(button.Get(), nullptr);
    const QNVEC3 at = button.Get()->GetWorldMatrix().Translation();
    ClickScreen(at.x, at.y);
}

/// Aboard at home: money credited, the ship flown through the portal into the black market, an
/// early warning system and a mine launcher bought with BUY in the station-weapon store, a
/// store left with Escape, the market left by its exit; each click played out. Back in space
/// clear of the portal with the throttle closed.
std::vector<ROADSTEP> MarketSteps(std::shared_ptr<std::uint64_t> mark, std::shared_ptr<std::shared_ptr<PlatformSegment>> click)
{
    using namespace shop;
    auto entries = std::make_shared<std::uint32_t>(0);
    auto items = std::make_shared<std::uint32_t>(0);
    const STOREORDER& weapons = StoreOrders[STORE_STATIONWEAPONS];
    return {
        // A debt the station's repairs ran up is paid first: the enhancer has no store credit.
        {"money for the black market", [] { PlayerCompany->AddMoney(kCredit - std::min(PlayerCompany->Money(), 0.0f)); }, 1,
         nullptr},
        Flight("40 units in front of the black-market portal, nose on it",
               InTurn({[] {
                           const QNMATRIX b = PortalBarrier()->GetWorldMatrix();
                           return Pilot().ShipTo(b.Translation() - b.Row(2).Normalize() * 40.0f, true, {.Reach = 4.0f});
                       },
                       [] { return Pilot().ShipAim(PortalBarrier()->GetWorldMatrix().Translation(), {.Aim = 0.03f}); }}),
               60.0f, [] { ASSERT_TRUE(SceneIs("SPACE")); }),
        {"through the portal into the black market",
         [entries] {
             *entries = PortalBarrier()->Entries;
             HoldKey(SDLK_w, 60);
         },
         30, [] { ASSERT_TRUE(SceneIs("BLACKMARKET")); }, [] { return SceneIs("BLACKMARKET"); }, nullptr, 10},
        {"a click opens the station-weapon store",
         [items] {
             *items = PlayerCompany->ItemCount();
             ClickMarket(0);
         },
         kClickFrames, [click] {
             ASSERT_TRUE(SceneIs("STATIONWEAPONSTORE"));
             *click = SegmentOf("button");
         }},
        {"a click adds an early warning system", [&weapons] { ClickProduct(EntryOf(weapons, ITEM_EARLYWARNING)); },
         kClickFrames, [&weapons] { ASSERT_EQ(weapons.Products[EntryOf(weapons, ITEM_EARLYWARNING)].Quantity, 1u); }},
        {"the next page", [] { ClickButton(Store()->NextPageButton); }, kClickFrames,
         [&weapons] { ASSERT_GT(std::uint32_t(EntryOf(weapons, ITEM_MINELAUNCHER)) + 1, Store()->PageStart); }},
        {"a click adds a mine launcher", [&weapons] { ClickProduct(EntryOf(weapons, ITEM_MINELAUNCHER)); },
         kClickFrames, [&weapons] { ASSERT_EQ(weapons.Products[EntryOf(weapons, ITEM_MINELAUNCHER)].Quantity, 1u); }},
        Marked("BUY clicks, and the market takes the weapons into the inventory", mark, [] { ClickButton(Store()->BuyButton); },
               kClickFrames, [mark, click, items] {
                   ASSERT_TRUE(SceneIs("BLACKMARKET"));
                   PlayedOut(*click, *mark, "the Buy click", kNearLevel);
                   ASSERT_EQ(PlayerCompany->ItemCount(), *items + 2);
                   EXPECT_EQ(PlayerCompany->Item(*items).Type, std::uint32_t(ITEM_EARLYWARNING));
                   EXPECT_EQ(PlayerCompany->Item(*items + 1).Type, std::uint32_t(ITEM_MINELAUNCHER));
               }),
        {"a click opens the countermeasure store", [] { ClickMarket(2); }, kClickFrames, [click] {
             ASSERT_TRUE(SceneIs("COUNTERMEASURESTORE"));
             *click = SegmentOf("button");
         }},
        Marked("Escape clicks and closes the store", mark, [] { Key(SDLK_ESCAPE); }, kClickFrames, [mark, click] {
            ASSERT_TRUE(SceneIs("BLACKMARKET"));
            PlayedOut(*click, *mark, "the Escape click", kNearLevel);
            *click = SegmentOf("button");
        }),
        Marked("the exit clicks and leaves the market", mark, [] { ClickMarket(-1); }, kClickFrames, [mark, click] {
            ASSERT_TRUE(SceneIs("SPACE"));
            PlayedOut(*click, *mark, "the market's exit click", kNearLevel);
        }),
        Flight("clear of the portal",
               [] {
                   return (PlayerShip()->GetWorldMatrix().Translation() - PortalBarrier()->GetWorldMatrix().Translation())
                              .Length() > 50.0f;
               },
               20.0f, nullptr),
        {"D closes the throttle", [] { Key(SDLK_d); }, 30, [entries] {
             ASSERT_TRUE(SceneIs("SPACE"));
             EXPECT_EQ(PortalBarrier()->Entries, *entries + 1) << "the market was entered again";
         }},
    };
}

/// In the suit at home with the black market's early warning system and mine launcher, each
/// placed at the end of a beam grown out for it (the early warning system's from the joint of
/// the dock's beam, the mine launcher's from there on) and heard at work from beside it; then an
/// enhancer bought in the build store (its BUY click played out), placed under the processor's
/// joint and heard there.
std::vector<ROADSTEP> StationWeaponSteps(std::shared_ptr<std::uint64_t> mark,
                                         std::shared_ptr<std::shared_ptr<PlatformSegment>> click)
{
    using namespace shop;
    auto tip = std::make_shared<QNWEAK<STATIONPART>>();
    std::vector<ROADSTEP> steps = BuildOutFrom([] { return EndJoint(0); }, KIND_EARLYWARNING);
    std::vector<ROADSTEP> more = {
        Marked("the early warning system at work", mark, [tip] { *tip = Station()->Selected.Get(); }, 100, [mark] {
            EXPECT_GT(StillHeard("earlywarning", *mark), kHeardLevel) << "the early warning system";
        }),
    };
    Append(more, BuildOutFrom([tip] { return tip->Get(); }, KIND_MINELAUNCHER));
    std::vector<ROADSTEP> rest = {
        {"the mine launcher launches", [mark] { *mark = Now(); }, 50,
         [mark] {
             ASSERT_FALSE(PlaysSince("minelauncher", *mark).empty()) << "no mine launched";
             EXPECT_GT(Heard("minelauncher", *mark), kHeardLevel) << "the mine launcher";
         },
         [mark] { return !PlaysSince("minelauncher", *mark).empty(); }, nullptr, 6},
        {"F2 opens the build store", [] { Key(SDLK_F2); }, kKeyFrames, [click] {
             ASSERT_TRUE(SceneIs("STORE"));
             *click = SegmentOf("button");
         }},
        {"a click adds an enhancer", [] { ClickProduct(EntryOf(StoreOrders[STORE_BUILD], ITEM_ENHANCER)); }, kClickFrames,
         [] { ASSERT_EQ(StoreOrders[STORE_BUILD].TotalQuantity(), 1u); }},
        Marked("BUY clicks and the enhancer is in the inventory", mark, [] { ClickButton(Store()->BuyButton); }, kClickFrames,
               [mark, click] {
                   ASSERT_TRUE(SceneIs("SPACE"));
                   PlayedOut(*click, *mark, "the build store's Buy click", kNearLevel);
                   ASSERT_EQ(PlayerCompany->ItemCount(), 1u);
                   EXPECT_EQ(PlayerCompany->Item(0).Type, std::uint32_t(ITEM_ENHANCER));
               }),
        Flight("under the processor's joint",
               LookAtPart([] { return static_cast<const STATIONPART*>(EndJoint(1)); },
                          [](const STATIONPART*) { return StationDirection(QNVEC3(0, -1, 0)); }, 10.0f),
               kAimSeconds, [] { ASSERT_EQ(Station()->Selected.Get(), EndJoint(1)); }),
        PlaceFirstItem(KIND_ENHANCER),
        Marked("the enhancer at work", mark, nullptr, 100, [mark] {
            EXPECT_FALSE(Station()->Underpowered);
            EXPECT_GT(StillHeard("enhancer", *mark), kHeardLevel) << "the enhancer";
        }),
    };
    Append(more, std::move(rest));
    Append(steps, std::move(more));
    return steps;
}

TEST(SoundRoad, WhatThePlayerHearsAlongTheRoad)
{
    ReportToTest();
    PlatformAudio::SetRecording(kRate);
    Rec = recorded::RECORDING{};
    Rec.Rate = kRate;
    auto w = std::make_shared<mining::WATCH>();
    auto mark = std::make_shared<std::uint64_t>(0);
    auto boarding = std::make_shared<std::uint64_t>(0);
    auto click = std::make_shared<std::shared_ptr<PlatformSegment>>();
    auto music = std::make_shared<std::shared_ptr<PlatformSegment>>();

    std::vector<ROADSTEP> steps = {
        Marked("in the suit: the theme and the breathing", mark, nullptr, 100, [mark] {
            ASSERT_NE(PlayerCompany, nullptr);
            EXPECT_GT(StillHeard("corvanetheme", *mark), kNearLevel - 6.0) << "the theme";
            EXPECT_GT(StillHeard("suitbreath", *mark), kNearLevel) << "the breathing in the suit";
        }),
        Marked("Escape opens the menu over the game: its music, not the theme", mark, [] { Key(SDLK_ESCAPE); }, 175,
               [mark, music] {
                   ASSERT_TRUE(SceneIs("MAINMENU"));
                   *music = SegmentOf("music");
                   const std::vector<PlatformAudioEvent> plays = recorded::Plays(*music, *mark);
                   ASSERT_EQ(plays.size(), 1u) << "the menu's music";
                   EXPECT_GT(Logged("music", recorded::Decibels(recorded::Level(Rec, plays[0], plays[0].frame, Now()))),
                             kNearLevel) << "the menu's music";
                   // Past the theme's reverb.
                   const std::uint64_t under = *mark + Seconds(2.0);
                   EXPECT_LT(Silent("corvanetheme", under), kSilentLevel) << "the theme under the menu's music";
                   EXPECT_LT(Silent("suitbreath", under), kSilentLevel) << "breathing under the menu";
               }),
        Marked("Escape again: the game with its theme, the menu's music gone", mark, [] { Key(SDLK_ESCAPE); }, 175,
               [mark, music] {
                   ASSERT_TRUE(SceneIs("SPACE"));
                   EXPECT_EQ(PlaysSince("corvanetheme", *mark).size(), 1u) << "the theme did not start again";
                   EXPECT_GT(Heard("corvanetheme", *mark), kNearLevel - 6.0) << "the theme back in the game";
                   EXPECT_GT(StillHeard("suitbreath", *mark + Seconds(0.5)), kNearLevel) << "the breathing back in the game";
                   const std::vector<PlatformAudioEvent> plays = recorded::Plays(*music);
                   ASSERT_FALSE(plays.empty());
                   EXPECT_LE(recorded::EndedAt(plays.back()), *mark + Seconds(0.1)) << "the music goes on in the game";
               }),
    };
    Append(steps, GrowStation());
    std::vector<ROADSTEP> suit = {
        Flight("the suit flies over the generator",
               LookAtPart([] { return Part(KIND_GENERATOR); }, [](const STATIONPART*) { return StationDirection(QNVEC3(0, 1, 0)); },
                          10.0f),
               kAimSeconds, [] { ASSERT_NE(Part(KIND_GENERATOR), nullptr); }),
        Marked("beside the generator its hum is heard", mark, nullptr, 50, [mark] {
            EXPECT_GT(StillHeard("generator", *mark), kHeardLevel) << "the generator's hum";
        }),
        Marked("the suit's thrust", mark, [] { HoldKey(SDLK_w, 30); }, 25, [mark] {
            EXPECT_EQ(PlaysSince("suitthrust", *mark).size(), 1u);
            EXPECT_GT(Heard("suitthrust", *mark), kNearLevel) << "the thrust in the suit";
        }),
        {"the thrust let go", nullptr, 30, nullptr},
        {"the free ship", nullptr, 600, [] { ASSERT_NE(Ship(), nullptr); }},
        {"Space undocks it with the dock's sound", [mark] {
             *mark = Now();
             Key(SDLK_SPACE);
         },
         60, [mark] {
             ASSERT_FALSE(PlayerCompany->Dock()->Holding);
             ASSERT_FALSE(PlaysSince("collshipdock", *mark).empty()) << "no dock sound";
             EXPECT_GT(Heard("collshipdock", *mark), kHeardLevel) << "the dock's sound";
         },
         [] { return !PlayerCompany->Dock()->Holding; }, [](int) { Key(SDLK_SPACE); }, 40},
        Flight("aboard", &BoardByKeys, 30.0f, [] { ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SHIP); },
               [boarding] { *boarding = Now(); }),
        Marked("in the cockpit: the ship's start, no theme, no breathing", mark, nullptr, 300, [mark, boarding, menuMusic = music] {
            EXPECT_GT(Heard("collship_start", *boarding), kNearLevel) << "the ship's start";
            // Past the theme's reverb.
            const std::uint64_t inside = *mark + Seconds(2.0);
            EXPECT_LT(Silent("corvanetheme", inside), kSilentLevel) << "the theme in the cockpit";
            EXPECT_LT(Silent("suitbreath", inside), kSilentLevel) << "breathing in the cockpit";
            const std::vector<PlatformAudioEvent> music = recorded::Plays(*menuMusic);
            ASSERT_FALSE(music.empty());
            EXPECT_LT(LeftOf("music", music.back(), inside), kSilentLevel) << "the menu's music in the cockpit";
            EXPECT_TRUE(PlaysSince("missile_warning", 0).empty()) << "a missile warning without a missile";
        }),
        Marked("Tab clicks the weapon selector", mark, [] { Key(SDLK_TAB); }, 20, [mark] {
            EXPECT_EQ(PlaysSince("shiphud_weapon_change", *mark).size(), 1u);
            EXPECT_GT(Heard("shiphud_weapon_change", *mark), kNearLevel) << "the weapon click";
        }),
    };
    Append(steps, std::move(suit));
    // The mining steps press Tab again until the chipper is selected, collect the ore and dock.
    Append(steps, {{"the ore", [mark] { *mark = Now(); }, 1, nullptr}});
    // Where the chipper strikes is the mining roads' concern (here it passes through its rock).
    Append(steps, mining::MiningSteps(w, false));
    std::vector<ROADSTEP> after = {
        {"the ore pick-up beeped once, at the player's ear", nullptr, 1, [mark] {
             EXPECT_EQ(PlaysSince("orecollected", *mark).size(), 1u) << "one beep for one ore";
             EXPECT_GT(Heard("orecollected", *mark), kNearLevel) << "the ore pick-up beep";
         }},
        Marked("in the suit again: the theme is back", mark, nullptr, 50, [mark] {
            EXPECT_GT(StillHeard("corvanetheme", *mark), kNearLevel - 6.0) << "the theme after leaving the ship";
            EXPECT_GT(StillHeard("suitbreath", *mark), kNearLevel) << "the breathing after leaving the ship";
        }),
        Flight("the suit flies over the processor at work",
               LookAtPart([] { return Part(KIND_PROCESSOR); }, [](const STATIONPART*) { return StationDirection(QNVEC3(0, 1, 0)); },
                          6.0f),
               kAimSeconds, [] {
                   const auto* processor = dynamic_cast<const PROCESSOR*>(Part(KIND_PROCESSOR));
                   ASSERT_NE(processor, nullptr);
                   ASSERT_EQ(processor->ProcessingState, PROCESSORSTATE::PROCESSING);
               }),
        Marked("beside the processor its machinery is heard", mark, nullptr, 50, [mark] {
            EXPECT_GT(StillHeard("processor", *mark), kHeardLevel) << "the processor at work";
        }),
        {"a shot at the docked ship hurts the dock", [] { Ship()->DamageBallistic(5.0f, 0, 0); }, 1, [] {
             const COLLECTORSHIPDOCK* dock = PlayerCompany->Dock();
             ASSERT_TRUE(Ship()->Docked);
             EXPECT_EQ(Ship()->Ballistic, Ship()->BallisticMax) << "the docked ship took the damage";
             EXPECT_LT(dock->Ballistic, dock->BallisticMax) << "the dock did not take the damage";
         }},
        Marked("F2 opens the build store, where no breathing is heard", mark, [] { Key(SDLK_F2); }, 150, [mark, click] {
            ASSERT_TRUE(SceneIs("STORE"));
            *click = SegmentOf("button");
            const std::uint64_t in = *mark + Seconds(0.3);
            EXPECT_LT(Silent("suitbreath", in), kSilentLevel) << "breathing in the store";
            const std::vector<PlatformAudioEvent> breaths = recorded::Plays(SegmentOf("suitbreath"), 0, in);
            ASSERT_FALSE(breaths.empty());
            EXPECT_LE(recorded::EndedAt(breaths.back()), in) << "the breathing goes on in the store";
        }),
        Marked("Cancel clicks and closes the store", mark, [] {
            auto* store = dynamic_cast<STORESCREEN*>(QNSCENE::Current);
            ASSERT_TRUE(store && store->CancelButton.Get());
            const QNVEC3 at = store->CancelButton.Get()->GetWorldMatrix().Translation();
            ClickScreen(at.x, at.y);
        }, 30, [mark, click] {
            EXPECT_TRUE(SceneIs("SPACE"));
            // The click's sound was the store's: its plays are read by the segment kept then.
            const std::vector<PlatformAudioEvent> clicks = recorded::Plays(*click, *mark);
            ASSERT_EQ(clicks.size(), 1u) << "one click";
            const PlatformAudioEvent& click = clicks.back();
            EXPECT_GE(recorded::EndedAt(click), click.frame + click.segment->Frames()) << "the click was cut off";
            // Its tail, past the first 30 ms, is heard too.
            EXPECT_GT(recorded::Decibels(recorded::Level(Rec, click, click.frame + Seconds(0.03), Now())), kNearLevel)
                << "the click's tail";
        }),
        Marked("back in the suit the breathing goes on", mark, nullptr, 40, [mark] {
            EXPECT_GT(StillHeard("suitbreath", *mark + Seconds(0.2)), kNearLevel) << "the breathing after the store";
        }),
        {"undock", [] { Key(SDLK_SPACE); }, 60, [] { ASSERT_FALSE(PlayerCompany->Dock()->Holding); },
         [] { return !PlayerCompany->Dock()->Holding; }, nullptr, 20},
        BoardStep("board"),
    };
    Append(steps, std::move(after));
    Append(steps, MarketSteps(mark, click));
    std::vector<ROADSTEP> fight = {
        Marked("a missile homing on the ship sounds the warning until it is gone", mark, [] {
            // As a rival's launcher fires it: under the view's root, 90 ahead, nose on the ship.
            const QNMATRIX ship = Ship()->GetWorldMatrix();
            const QNVEC3 from = ship.Translation() + ship.Row(2).Normalize() * 90.0f;
            QNMATRIX at;
            at.SetLookAt(from, ship.Translation(), ship.Row(1).Normalize());
            auto* missile = new MISSILE(Ship()->FindAncestor(QNCF_LEVEL_VIEWROOT), &at);
            missile->Target = Ship();
            missile->OnHit = &MISSILE::DamageTarget;
            missile->SetState(NODE_SHOWN, 0, false, true);
        }, 400, [mark] {
            const std::vector<PlatformAudioEvent> plays = PlaysSince("missile_warning", *mark);
            ASSERT_EQ(plays.size(), 1u) << "one warning for one missile";
            const std::uint64_t end = recorded::EndedAt(plays[0]);
            EXPECT_LT(end, Now()) << "the warning goes on after the missile";
            EXPECT_GT(Logged("missile_warning", recorded::Decibels(recorded::Level(Rec, plays[0], plays[0].frame, end))),
                      kNearLevel) << "the missile warning";
        }),
        Marked("a hit sounds the damage alarm", mark, [] { Ship()->DamageBallistic(0.6f * Ship()->BallisticMax, 0, 0); }, 30, [mark] {
            EXPECT_EQ(PlaysSince("collship_damage", *mark).size(), 1u);
            EXPECT_GT(Heard("collship_damage", *mark), kNearLevel) << "the damage alarm";
        }),
        {"flown on and wrecked, the pilot ejects", [] {
             HoldKey(SDLK_w, 27);
             Ship()->DamageBallistic(1000.0f, 0, 0);
         },
         10, [] { ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::EJECTING); }},
        Marked("back in the suit beside the dock, with the theme", mark, nullptr, 300, [mark] {
            ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SUIT);
            const QNVEC3 dock = PlayerCompany->Dock()->GetWorldMatrix().Translation();
            const QNVEC3 suit = PlayerCompany->Suit()->GetWorldMatrix().Translation();
            EXPECT_LT((suit - (dock + QNVEC3(-5.0f, 5.0f, -5.0f))).Length(), 0.5f) << "the suit is not beside the dock";
            EXPECT_GT(StillHeard("corvanetheme", Now() - Seconds(1.0)), kNearLevel - 6.0) << "the theme after the ejection";
        }),
    };
    Append(steps, std::move(fight));
    Append(steps, StationWeaponSteps(mark, click));

    ROAD road(std::move(steps));
    GAMEDRIVE drive;
    drive.Frames = 100000;
    drive.OnStartPass = [](std::uint64_t) { Rec.Render(kFrameSamples); };
    drive.OnFrame = [&](std::uint64_t, const GAMEDRIVERTIMES&) {
        Rec.Render(kFrameSamples);
        mining::Observe(*w);
        return road.Frame();
    };
    const int status = DriveHeadlessGame(drive, nullptr);
    PlatformAudio::SetRecording(0);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
}

}  // namespace
