// Hired mercenaries in the program's own game with no display, at 50 frames a second, the
// mercenary manager worked by the pointer as a player works it (drags and clicks as scripted
// platform events) and the player's suit and ship moved only by their keys:
// - a hire without a mercenary ship dock is undone and told;
// - with a dock, one ship is hired to attack stations (maximize risk) and one to defend by
//   chasing intruders and otherwise dock; both come out at the dock, one parks, one patrols;
// - a rival raids the player's site: the defender takes it on and hurts it, the other keeps on
//   patrolling; once the rival is gone the defender parks again;
// - the player jumps to a rival's site: the attacker follows, arrives at its approach corner,
//   hurts that station there while the defender stays home; it follows the player home;
// - a lost ship is told and frees its slot; a hired ship dragged onto DISMISS leaves the game.
// Set by the test: the dock is given into the inventory (it is bought in the station-weapon
// store), the rivals other than the raider are kept waiting at home, the raider is sent home
// once it is hurt, the attacked rival's pilot is kept idle, and one ship is killed as a weapon's
// last hit would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/scripted_player/fight_arena.h"
#include "game/world/mercenary_state.h"
#include "engine/scene/queued_message.h"
#include "game/screens/merc_manager.h"
#include "game/play/mercenary.h"
#include "game/play/mercenary_fleet.h"
#include "game/world/item_types.h"
#include "tests/e2e/road/road.h"
#include "tests/e2e/road/shop_steps.h"

namespace {

using namespace road;
using MM = MERCENARYMANAGER;

constexpr std::uint64_t kSecond = kDriverFramesPerSecond;
// Frames the screen takes to act on a gesture.
constexpr std::uint64_t kSettle = 8;

MM* Manager()
{
    return dynamic_cast<MM*>(QNSCENE::Current);
}

QNVEC3 At(const QNNODE* node)
{
    return node ? node->GetWorldMatrix().Translation() : QNVEC3();
}

/// The left button down at (x0, y0), the pointer slid to (x1, y1) over `steps` frames with it
/// held, and let go there.
void DragScreen(const QNVEC3& from, const QNVEC3& to, std::uint64_t steps = 10)
{
    const std::uint64_t at = Script().Pass() + 1;
    auto point = [&](std::uint64_t pass, float t, int button) {
        int px = 0, py = 0;
        ScreenPixel(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, &px, &py);
        if (button < 0)
            Script().MouseMotion(px, py, 0, 0, pass);
        else
            Script().MouseButton(button != 0, SDL_BUTTON_LEFT, px, py, pass);
    };
    point(at, 0.0f, -1);
    point(at + 2, 0.0f, 1);
    for (std::uint64_t i = 1; i <= steps; ++i)
        point(at + 3 + i, float(i) / float(steps), -1);
    point(at + 5 + steps, 1.0f, 0);
}

MERCENARY* Merc(std::uint32_t slot)
{
    MERCENARYFLEET* fleet = PlayerMercenaries();
    return fleet ? fleet->Slot(slot) : nullptr;
}

COLLSHIP* MercShip(std::uint32_t slot)
{
    MERCENARY* m = Merc(slot);
    return m ? m->Ship() : nullptr;
}

SITE* SiteOf(std::uint32_t view)
{
    return view < kCompanyCount && Companies[view] ? Companies[view]->Site() : nullptr;
}

std::uint32_t AttackableParts(std::uint32_t view)
{
    const STATION* station = view < kCompanyCount && Companies[view] ? Companies[view]->SiteStation() : nullptr;
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; station && i < AIPILOT::kThreatKinds; ++i)
        n += station->Counts[AIPILOT::kAttackOrder[i]];
    return n;
}

// What the road watches every frame.
struct WATCH {
    std::vector<std::string> Lines;       ///< each line the player's HUD showed, in order
    std::uint32_t Raider = ~0u, Attacked = ~0u;
    arena::TOLLKEEPER RaiderToll;
    std::vector<std::unique_ptr<arena::TOLLKEEPER>> Parts;  ///< the attacked station's parts
    float DefenderClosest = 1e9f;         ///< closest the defender came to the raider
    float AttackerClosest = 1e9f;         ///< closest the attacker came to the attacked station's core
    std::uint32_t DefenderPulls = 0, AttackerPulls = 0, PatrollerFights = 0;
    bool Arrived = false;
    std::uint64_t Frames = 0, FirstPartHit = 0, FirstRaiderHit = 0;
    QNVEC3 ArrivedAt;
    bool DefenderLeftHome = false;
    QNWEAK<COLLSHIP> Dismissed;
    /// While above 0, the raider is held still this far from the player's station's core.
    float HoldOut = 0.0f;
    /// While set, the attacked company's ship is held still at HoldAt.
    bool HoldAttacked = false;
    QNVEC3 HoldAt;

    void Frame()
    {
        if (COLLSHIP* raider = arena::ShipOf(Raider); raider && HoldOut > 0.0f) {
            const QNVEC3 core = arena::Position(Station()->RootJoint.Get());
            arena::Hold(raider, core + StationDirection(QNVEC3(0.6f, 0.3f, -0.74f)) * HoldOut, core);
        }
        if (COLLSHIP* foe = arena::ShipOf(Attacked); foe && HoldAttacked)
            arena::Hold(foe, HoldAt, HoldAt + QNVEC3(0, 0, 1));
        if (PlayerCompany)
            if (const QNQUEUEDMESSAGE* line = PlayerCompany->MessageLine())
                if (*line->Shown() && (Lines.empty() || Lines.back() != line->Shown()))
                    Lines.emplace_back(line->Shown());
        // The rivals other than the raider wait at home.
        for (std::uint32_t v : arena::RivalViews())
            if (AIPILOT* pilot = arena::PilotOf(v); v != Raider && pilot && pilot->State == PILOTSTATE::WAIT)
                pilot->StateTimer.Restart();
        if (AIPILOT* pilot = arena::PilotOf(Attacked); pilot && pilot->IsActive())
            pilot->Reset();
        ++Frames;
        RaiderToll.Read();
        if (FirstRaiderHit == 0 && RaiderToll.Toll.Damage() > 0.0f)
            FirstRaiderHit = Frames;
        for (auto& part : Parts)
            part->Read();
        if (FirstPartHit == 0 && PartsDamage() > 0.0f)
            FirstPartHit = Frames;
        if (COLLSHIP* defender = MercShip(1)) {
            if (defender->CurrentSite.Get() != PlayerCompany->Site())
                DefenderLeftHome = true;
            if (COLLSHIP* raider = arena::ShipOf(Raider);
                raider && raider->CurrentSite.Get() == defender->CurrentSite.Get())
                DefenderClosest =
                    std::min(DefenderClosest, (arena::Position(raider) - arena::Position(defender)).Length());
        }
        if (COLLSHIP* attacker = MercShip(0); attacker && Attacked < kCompanyCount) {
            SITE* site = SiteOf(Attacked);
            if (attacker->CurrentSite.Get() == site) {
                if (!Arrived)
                    ArrivedAt = arena::Position(attacker);
                Arrived = true;
                const STATION* station = Companies[Attacked]->SiteStation();
                if (const STATIONPART* core = station ? station->RootJoint.Get() : nullptr)
                    AttackerClosest = std::min(AttackerClosest, (arena::Position(core) - arena::Position(attacker)).Length());
            }
        }
    }
    std::string LastLines(std::size_t n) const
    {
        std::string out;
        for (std::size_t i = Lines.size() > n ? Lines.size() - n : 0; i < Lines.size(); ++i)
            out += "\"" + Lines[i] + "\" ";
        return out;
    }
    bool Showed(const char* text) const { return std::find(Lines.begin(), Lines.end(), text) != Lines.end(); }
    float PartsDamage() const
    {
        float sum = 0.0f;
        for (const auto& part : Parts)
            sum += part->Toll.Damage();
        return sum;
    }
};

ROADSTEP OpenManager()
{
    return {"F3 opens the mercenary manager", [] { Key(SDLK_F3); }, kSettle,
            [] { Require(Manager() != nullptr, "the mercenary manager did not open"); }};
}

ROADSTEP CloseManager()
{
    return {"the exit button closes the manager",
            [] {
                if (Require(Manager() != nullptr, "the manager is not open"))
                    if (const auto* exit = dynamic_cast<QNNODE*>(Manager()->GetView(0)->Root->FindChild("EXITBUTTON")))
                        ClickScreen(At(exit).x, At(exit).y);
            },
            12, [] { Require(SceneIs("SPACE"), "the manager did not close"); }};
}

ROADSTEP HireByDrag(std::uint32_t slot)
{
    return {"the ship picture dragged onto a free hire window",
            [slot] {
                if (MM* m = Manager())
                    DragScreen(At(m->Overlay), At(m->HireWindows[slot]));
            },
            16 + kSettle,
            [slot] {
                Require(MM::Hired(slot), "the drop did not hire");
                Require(Manager() && Manager()->Selection == std::int32_t(slot), "the new hire is not selected");
            }};
}

ROADSTEP ClickOrder(const char* name, std::function<const QNNODE*(MM*)> element)
{
    return {name,
            [element] {
                if (MM* m = Manager())
                    if (const QNNODE* e = element(m))
                        ClickScreen(At(e).x, At(e).y);
            },
            kSettle, nullptr};
}

std::vector<ROADSTEP> ManagerOrders()
{
    return {
        OpenManager(),
        HireByDrag(0),
        ClickOrder("Attack ticked", [](MM* m) { return m->CheckBoxes[0]; }),
        ClickOrder("Maximize Risk chosen", [](MM* m) { return m->Radios[8]; }),
        ClickOrder("the approach up to 2", [](MM* m) { return m->Spinner->Up; }),
        ClickOrder("the approach up to 3", [](MM* m) { return m->Spinner->Up; }),
        {"slot 1 attacks stations, taking every risk, patrolling, approaching at corner 3", nullptr, 1,
         [] {
             const MERCENARYRECORD& r = MercenaryState.Records[0];
             Require(r.AttackOn == 1 && r.DefendOn == 0, "not attack only");
             Require(r.AttackTarget == MERC_TARGET_STATION, "the target is not Station");
             Require(r.Risk == MERC_RISK_MAXIMIZE, "the risk is not Maximize");
             Require(r.Duty == MERC_DUTY_PATROL, "the duty is not the default Patrol");
             Require(r.Approach == 3, "the approach is not 3");
         }},
        HireByDrag(1),
        ClickOrder("Defend ticked", [](MM* m) { return m->CheckBoxes[1]; }),
        ClickOrder("Chase chosen", [](MM* m) { return m->Radios[4]; }),
        ClickOrder("Dock chosen", [](MM* m) { return m->Radios[6]; }),
        {"slot 2 defends by chasing and docks", nullptr, 1,
         [] {
             const MERCENARYRECORD& r = MercenaryState.Records[1];
             Require(r.AttackOn == 0 && r.DefendOn == 1, "not defend only");
             Require(r.DefendMode == MERC_DEFEND_CHASE, "the defence is not Chase");
             Require(r.Duty == MERC_DUTY_DOCK, "the duty is not Dock");
         }},
        CloseManager(),
    };
}

/// From a new game in the suit: a generator and a collector-ship dock on the start beams, the
/// free ship, the starting items left sold and a mercenary ship dock on a third start beam.
std::vector<ROADSTEP> StationWithMercenaryDock()
{
    std::vector<ROADSTEP> steps;
    Append(steps, BuildOnStartBeam(2, KIND_GENERATOR, QNVEC3(1, 0, 0)));
    Append(steps, BuildOnStartBeam(0, KIND_COLLSHIPDOCK, QNVEC3(1, 0, 0)));
    std::vector<ROADSTEP> dock = {
        {"the free ship", nullptr, 600, [] { ASSERT_NE(PlayerCompany->Ship(), nullptr); },
         [] { return PlayerCompany->Ship() != nullptr; }, nullptr, 10},
        {"the starting items left sold",
         [] {
             for (std::uint64_t i = 0; i < 3; ++i)
                 HoldKeyAt(Script().Pass() + 1 + 3 * i, SDLK_1, 1, true);
         },
         12, [] { ASSERT_EQ(PlayerCompany->ItemCount(), 0u); }},
        {"a mercenary ship dock in the inventory",
         [] { PlayerCompany->AddItem(ITEM_MERCSHIPDOCK, StructurePrice(ITEM_MERCSHIPDOCK), -1.0f, -1.0f, 0); }, 1,
         [] { ASSERT_EQ(PlayerCompany->ItemCount(), 1u); }},
    };
    Append(steps, std::move(dock));
    Append(steps, BuildOnStartBeam(1, KIND_MERCSHIPDOCK, QNVEC3(1, 0, 0)));
    return steps;
}

ROADSTEP ARivalWithAShip(const std::shared_ptr<WATCH>& w)
{
    return {"a rival with a ship", nullptr, kSecond, [w] { ASSERT_NE(w->Raider, ~0u) << "no rival bought a ship"; },
            [w] {
                for (std::uint32_t v : arena::RivalViews())
                    if (COLLSHIP* ship = arena::ShipOf(v)) {
                        w->Raider = v;
                        w->RaiderToll.Watch(ship, false);
                        return true;
                    }
                return false;
            },
            nullptr, 600};
}

ROADSTEP TheRivalJumpsOver(const std::shared_ptr<WATCH>& w)
{
    return {"the rival jumps over", [w] { arena::SendRival(w->Raider); }, 10,
            [w] { ASSERT_TRUE(arena::RivalAtPlayersSite(w->Raider)); },
            [w] { return arena::RivalAtPlayersSite(w->Raider); }, [w](int) { arena::SendRival(w->Raider); }, 60};
}

/// The raider let go, its pilot takes it home by its own return.
ROADSTEP TheRivalGoesHome(const std::shared_ptr<WATCH>& w)
{
    return {"the rival goes home",
            [w] {
                w->HoldOut = 0.0f;
                if (AIPILOT* pilot = arena::PilotOf(w->Raider); pilot && arena::RivalAtPlayersSite(w->Raider)) {
                    pilot->ReturnFlag = true;
                    pilot->EnterState(PILOTSTATE::RETURN);
                }
            },
            kSecond, [w] { ASSERT_FALSE(arena::RivalAtPlayersSite(w->Raider)); },
            [w] { return !arena::RivalAtPlayersSite(w->Raider); }, nullptr, 30};
}

/// Aboard the ship, out to where the hyperjump opens and over to the attacked rival's site.
std::vector<ROADSTEP> JumpToAttacked(const std::shared_ptr<WATCH>& w)
{
    return {
        {"undock the ship when the dock holds it",
         [] {
             if (PlayerCompany->Dock() && PlayerCompany->Dock()->Holding)
                 Key(SDLK_SPACE);
         },
         30, nullptr, [] { return !PlayerCompany->Dock() || !PlayerCompany->Dock()->Holding; }, nullptr, 40},
        BoardStep("board the ship"),
        FlyOutToJump("out to where the hyperjump opens", [] { return true; }),
        {"jump to the rival's site", [w] { shop::JumpFromSite(w->Attacked); }, 100,
         [w] { ASSERT_EQ(PlayerShip()->CurrentSite.Get(), SiteOf(w->Attacked)); },
         [w] { return PlayerShip()->CurrentSite.Get() == SiteOf(w->Attacked); },
         [w](int) { shop::JumpFromSite(w->Attacked); }, 12},
    };
}

/// The attacker (slot 1) has come over to the attacked site, arriving at corner `corner` (0-7).
ROADSTEP AttackerArrives(const std::shared_ptr<WATCH>& w, std::uint32_t corner)
{
    return {"the attacker follows to its approach corner",
            [w] {
                w->AttackerPulls = MercShip(0)->TriggerPulls;
                w->Frames = 0;
            },
            10,
            [w, corner] {
                ASSERT_TRUE(w->Arrived) << "the attacker did not come";
                const QNVEC3 at = (COLLSHIP::CornerMatrix(corner) * SiteOf(w->Attacked)->GetWorldMatrix()).Translation();
                EXPECT_LT((w->ArrivedAt - at).Length(), 2.0f) << "not at corner " << corner + 1;
            },
            [w] { return w->Arrived; }, nullptr, 30};
}

int Drive(ROAD& road, const std::shared_ptr<WATCH>& w)
{
    GAMEDRIVE drive;
    drive.Frames = 200000;
    drive.DrawEvery = 1000;
    drive.OnFrame = [&](std::uint64_t, const GAMEDRIVERTIMES&) {
        w->Frame();
        return road.Frame();
    };
    return DriveHeadlessGame(drive, nullptr);
}

TEST(MercenaryRoad, HiredShipsFlyTheirOrdersAndLeaveWhenDismissed)
{
    ReportToTest();
    auto w = std::make_shared<WATCH>();
    std::vector<ROADSTEP> steps = {
        {"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }},
        OpenManager(),
        HireByDrag(0),
        CloseManager(),
        {"a hire without a dock is undone and told", nullptr, kSecond,
         [w] {
             Require(!MM::Hired(0), "the slot stays hired without a dock");
             Require(MercShip(0) == nullptr, "a ship came out without a dock");
             Require(w->Showed(MERCENARYFLEET::kNoDockText), "the player was not told");
         },
         [w] { return w->Showed(MERCENARYFLEET::kNoDockText); }, nullptr, 10},
    };
    Append(steps, StationWithMercenaryDock());
    Append(steps, ManagerOrders());

    std::vector<ROADSTEP> home = {
        {"both ships come out at the dock", nullptr, 10,
         [] {
             const QNNODE* dock = MERCENARY::DockOf(*PlayerCompany);
             ASSERT_NE(dock, nullptr);
             for (std::uint32_t k = 0; k < 2; ++k) {
                 COLLSHIP* ship = MercShip(k);
                 ASSERT_NE(ship, nullptr) << "no ship for slot " << k;
                 EXPECT_EQ(ship->MercenaryLook, 1);
                 EXPECT_EQ(ship->ViewIndex, PlayerView) << "not of the player's company";
                 EXPECT_EQ(ship->CurrentSite.Get(), PlayerCompany->Site());
                 EXPECT_LT((arena::Position(ship) - arena::Position(dock)).Length(), 20.0f) << "not at the dock";
             }
             EXPECT_EQ(MercShip(2), nullptr);
         }},
        {"the docking one parks, the other patrols", nullptr, kSecond,
         [] {
             ASSERT_NE(Merc(1), nullptr);
             EXPECT_EQ(Merc(1)->State, MERCSTATE::PARKED);
             EXPECT_LT((arena::Position(MercShip(1)) -
                        MERCENARY::ParkingPlace(MERCENARY::DockOf(*PlayerCompany), 1).Translation())
                           .Length(),
                       MERCENARY::kParkDrift);
             ASSERT_NE(Merc(0), nullptr);
             EXPECT_EQ(Merc(0)->State, MERCSTATE::PATROL);
             const QNVEC3 core = arena::Position(Station()->RootJoint.Get());
             EXPECT_GT((arena::Position(MercShip(0)) - core).Length(), 0.6f * MERCENARY::kPatrolRadius);
         },
         [] {
             return Merc(1) && Merc(1)->State == MERCSTATE::PARKED && Merc(0) &&
                    (arena::Position(MercShip(0)) - arena::Position(Station()->RootJoint.Get())).Length() >
                        0.6f * MERCENARY::kPatrolRadius;
         },
         nullptr, 60},
        ARivalWithAShip(w),
        TheRivalJumpsOver(w),
        {"the defender takes it on and hurts it",
         [w] {
             w->Frames = 0;
             w->DefenderPulls = MercShip(1)->TriggerPulls;
             w->PatrollerFights = Merc(0)->Fights;
         },
         kSecond,
         [w] {
             std::printf("defence: first hit on the raider after %.1f s, raider's toll %.1f, defender's closest %.1f\n",
                         double(w->FirstRaiderHit) / kSecond, double(w->RaiderToll.Toll.Damage()),
                         double(w->DefenderClosest));
             EXPECT_GT(Merc(1)->Fights, 0u) << "the defender never fought";
             EXPECT_GT(MercShip(1)->TriggerPulls, w->DefenderPulls) << "the defender never fired";
             EXPECT_GT(w->RaiderToll.Toll.Damage(), 0.0f) << "the raider was not hurt";
             EXPECT_LT(w->DefenderClosest, 100.0f) << "the defender never came near the raider";
             EXPECT_EQ(Merc(0)->Fights, w->PatrollerFights) << "the attacker took up a defence";
             EXPECT_FALSE(w->DefenderLeftHome);
         },
         [w] { return w->RaiderToll.Toll.Damage() > 0.0f && MercShip(1)->TriggerPulls > w->DefenderPulls; }, nullptr,
         90},
        TheRivalGoesHome(w),
        {"the defender parks again", nullptr, kSecond,
         [] {
             ASSERT_NE(Merc(1), nullptr);
             EXPECT_EQ(Merc(1)->State, MERCSTATE::PARKED);
         },
         [] { return Merc(1) && Merc(1)->State == MERCSTATE::PARKED; }, nullptr, 60},
        {"the rival to attack",
         [w] {
             std::uint32_t best = 0;
             for (std::uint32_t v : arena::RivalViews())
                 if (AttackableParts(v) > best) {
                     best = AttackableParts(v);
                     w->Attacked = v;
                 }
             const STATION* station = w->Attacked < kCompanyCount ? Companies[w->Attacked]->SiteStation() : nullptr;
             for (std::uint32_t i = 0; station && i < AIPILOT::kThreatKinds; ++i)
                 for (STATIONPART* part : station->CollectParts(AIPILOT::kAttackOrder[i]))
                     w->Parts.push_back(std::make_unique<arena::TOLLKEEPER>(part, false));
         },
         1, [w] { ASSERT_FALSE(w->Parts.empty()) << "no rival has a part to attack"; }},
    };
    Append(steps, std::move(home));
    Append(steps, JumpToAttacked(w));

    std::vector<ROADSTEP> away = {
        AttackerArrives(w, 2),
        {"the defender stays home", nullptr, 1,
         [] { EXPECT_EQ(MercShip(1)->CurrentSite.Get(), PlayerCompany->Site()) << "the defender left home"; }},
        {"it hurts that station there", nullptr, kSecond,
         [w] {
             std::printf("attack: first hit on the station after %.1f s, its toll %.1f, attacker's closest %.1f\n",
                         double(w->FirstPartHit) / kSecond, double(w->PartsDamage()), double(w->AttackerClosest));
             EXPECT_GT(w->PartsDamage(), 0.0f) << "the station was not hurt";
             EXPECT_GT(MercShip(0)->TriggerPulls, w->AttackerPulls) << "the attacker never fired";
             EXPECT_LT(w->AttackerClosest, 150.0f) << "the attacker never closed on the station";
             EXPECT_EQ(MercShip(0)->CurrentSite.Get(), SiteOf(w->Attacked));
         },
         [w] { return w->PartsDamage() > 0.0f && MercShip(0)->TriggerPulls > w->AttackerPulls; }, nullptr, 120},
        FlyOutToJump("out to where the hyperjump home opens", [] { return true; }),
        {"home", &shop::JumpHome, 100,
         [] { ASSERT_EQ(PlayerShip()->CurrentSite.Get(), PlayerCompany->Site()); },
         [] { return PlayerShip()->CurrentSite.Get() == PlayerCompany->Site(); }, [](int) { shop::JumpHome(); }, 12},
        {"the attacker follows home", nullptr, 10,
         [] {
             ASSERT_NE(MercShip(0), nullptr);
             EXPECT_EQ(MercShip(0)->CurrentSite.Get(), PlayerCompany->Site());
         },
         [] { return MercShip(0) && MercShip(0)->CurrentSite.Get() == PlayerCompany->Site(); }, nullptr, 30},
        Flight("back into the suit", &LeaveShipByKeys, 30.0f,
               [] { Require(PlayerCompany->Mode == COMPANYMODE::SUIT, "the player is not in the suit"); }),
        {"a lost ship is told and frees its slot", [] { MercShip(0)->Kill(); }, kSecond,
         [w] {
             EXPECT_FALSE(MM::Hired(0));
             EXPECT_EQ(Merc(0), nullptr);
             char text[QNQUEUEDMESSAGE::kLineSize];
             std::snprintf(text, sizeof text, MERCENARYFLEET::kLostText, 1u);
             EXPECT_TRUE(w->Showed(text)) << "the player was not told";
         },
         [] { return !MM::Hired(0); }, nullptr, 10},
        OpenManager(),
        {"the lost ship's window is free", nullptr, 1,
         [] { EXPECT_EQ(Manager()->HireWindows[0]->Property19, std::uint32_t(MM::WINDOW_FREE)); }},
        {"the hired window dragged onto DISMISS",
         [w] {
             w->Dismissed = MercShip(1);
             if (MM* m = Manager())
                 DragScreen(At(m->HireWindows[1]), At(m->Dismiss));
         },
         16 + kSettle, [] { Require(!MM::Hired(1), "the drop on DISMISS did not dismiss"); }},
        CloseManager(),
        {"the dismissed ship is gone", nullptr, 3,
         [w] {
             EXPECT_EQ(w->Dismissed.Get(), nullptr) << "the ship is still in the game";
             EXPECT_EQ(Merc(1), nullptr);
         }},
    };
    Append(steps, std::move(away));

    ROAD road(std::move(steps));
    EXPECT_EQ(Drive(road, w), 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back())
                                 << "; the HUD's last lines: " << w->LastLines(3);
}

// One ship hired to attack ships and defend, staying close, at the default (minimized) risk,
// approaching at corner 8 (the spinner wrapped down from 1):
// - a rival ship held far out at the player's site is left alone; held near the station it is
//   taken on;
// - at the rival's own site the mercenary fights that ship, not the station, and hurts it;
// - brought below half strength there, it breaks off and goes home while the ship is still
//   there, and stays home.
TEST(MercenaryRoad, ShipsAttackCloseDefenceAndMinimizedRisk)
{
    ReportToTest();
    auto w = std::make_shared<WATCH>();
    std::vector<ROADSTEP> steps = {{"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }}};
    Append(steps, StationWithMercenaryDock());
    std::vector<ROADSTEP> orders = {
        OpenManager(),
        HireByDrag(0),
        ClickOrder("Attack ticked", [](MM* m) { return m->CheckBoxes[0]; }),
        ClickOrder("Ships chosen", [](MM* m) { return m->Radios[1]; }),
        ClickOrder("Defend ticked", [](MM* m) { return m->CheckBoxes[1]; }),
        ClickOrder("the approach down from 1 to 8", [](MM* m) { return m->Spinner->Down; }),
        {"attack ships, stay close, minimize risk, corner 8", nullptr, 1,
         [] {
             const MERCENARYRECORD& r = MercenaryState.Records[0];
             Require(r.AttackOn == 1 && r.AttackTarget == MERC_TARGET_SHIPS, "not attacking ships");
             Require(r.DefendOn == 1 && r.DefendMode == MERC_DEFEND_STAY_CLOSE, "not staying close");
             Require(r.Risk == MERC_RISK_MINIMIZE && r.Approach == 8, "not the default risk, or not corner 8");
         }},
        CloseManager(),
        ARivalWithAShip(w),
        TheRivalJumpsOver(w),
        {"held far out, the rival is left alone",
         [w] {
             arena::PilotOf(w->Raider)->Reset();
             w->HoldOut = 2.0f * MERCORDERS::kStayCloseRange;
         },
         5 * kSecond,
         [] {
             EXPECT_EQ(Merc(0)->Fights, 0u) << "the mercenary went after an intruder far from the station";
             EXPECT_EQ(Merc(0)->State, MERCSTATE::PATROL);
         }},
        {"held near the station, it is taken on", [w] { w->HoldOut = 0.5f * MERCORDERS::kStayCloseRange; }, kSecond,
         [w] {
             EXPECT_EQ(Merc(0)->State, MERCSTATE::FIGHT);
             EXPECT_EQ(Merc(0)->Pilot().Target(), arena::ShipOf(w->Raider));
         },
         [] { return Merc(0)->State == MERCSTATE::FIGHT && Merc(0)->Pilot().Target() != nullptr; }, nullptr, 20},
        TheRivalGoesHome(w),
        // Its ship waits at its own site (set by the test as a chase that found it would): out
        // of its dock, 100 units in from the corner the mercenary arrives at; the meters it
        // loses are counted and given back, so that it outlives the fight.
        {"the rival to attack is the one gone home",
         [w] {
             w->Attacked = w->Raider;
             w->RaiderToll.Watch(arena::ShipOf(w->Raider), true);
             const QNMATRIX site = SiteOf(w->Attacked)->GetWorldMatrix();
             const QNVEC3 corner = (COLLSHIP::CornerMatrix(7) * site).Translation();
             w->HoldAt = corner + (site.Translation() - corner).Normalize() * 100.0f;
             w->HoldAttacked = true;
         },
         1, nullptr},
    };
    Append(steps, std::move(orders));
    Append(steps, JumpToAttacked(w));
    std::vector<ROADSTEP> away = {
        AttackerArrives(w, 7),
        {"it fights that ship and hurts it", nullptr, kSecond,
         [w] {
             EXPECT_EQ(Merc(0)->Pilot().Target(), arena::ShipOf(w->Attacked)) << "not fighting the ship";
             EXPECT_GT(w->RaiderToll.Toll.Damage(), 0.0f) << "the ship was not hurt";
             EXPECT_GT(MercShip(0)->TriggerPulls, w->AttackerPulls) << "the attacker never fired";
         },
         [w] { return w->RaiderToll.Toll.Damage() > 0.0f; }, nullptr, 90},
        {"below half strength it breaks off and goes home",
         [] {
             // Both meters, as a beam and a gun hit would leave them: the return home repairs
             // the ballistic one only.
             COLLSHIP* ship = MercShip(0);
             ship->Ballistic = 0.4f * ship->BallisticMax;
             ship->Electronic = 0.4f * ship->ElectronicMax;
             ship->UpdateStatus();
         },
         10,
         [w] {
             ASSERT_NE(MercShip(0), nullptr);
             EXPECT_EQ(MercShip(0)->CurrentSite.Get(), PlayerCompany->Site());
             EXPECT_NE(Merc(0)->State, MERCSTATE::FIGHT);
             EXPECT_EQ(PlayerShip()->CurrentSite.Get(), SiteOf(w->Attacked));
             COLLSHIP* foe = arena::ShipOf(w->Attacked);
             EXPECT_TRUE(foe && !foe->IsDestroyed()) << "the fight ended with the ship, not with the risk";
         },
         [] { return MercShip(0) && MercShip(0)->CurrentSite.Get() == PlayerCompany->Site(); }, nullptr, 30},
        {"and stays home while hurt", nullptr, 3 * kSecond,
         [] {
             EXPECT_EQ(MercShip(0)->CurrentSite.Get(), PlayerCompany->Site());
             EXPECT_LT(MercShip(0)->ElectronicFraction(), MERCENARY::kCarefulFraction);
         }},
    };
    Append(steps, std::move(away));

    ROAD road(std::move(steps));
    EXPECT_EQ(Drive(road, w), 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back())
                                 << "; the HUD's last lines: " << w->LastLines(3);
}

}  // namespace
