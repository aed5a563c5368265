// The computer pilots' cycle in the program's own game with no display, at 50 frames a second,
// the rivals flying by their own pilots: a rival whose site the player visited waits at home once
// the player has gone, and raids again; the raiders' attack runs end in a shot; a raider that
// finds a joint between its gun and the part it attacks lets the part go rather than shooting
// at the joint for good; one whose gun falls short of the part, or whose shots leave the part
// whole, lets it go too, while its homing missiles strike from afar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tests/scripted_player/fight_arena.h"
#include "app/game_driver.h"
#include "tests/scripted_player/pilot_watch.h"
#include "engine/scene/node_bounds.h"
#include "game/vehicles/ironman.h"
#include "game/vehicles/weapon_line.h"
#include "game/world/item_types.h"
#include "tests/e2e/road/road.h"

namespace {

using namespace road;

constexpr std::uint64_t kSecond = kDriverFramesPerSecond;

int Drive(ROAD& road, const std::function<void(std::uint64_t)>& everyFrame)
{
    GAMEDRIVE drive;
    drive.Frames = 400000;
    drive.DrawEvery = 1000;
    drive.OnFrame = [&](std::uint64_t frame, const GAMEDRIVERTIMES&) {
        everyFrame(frame);
        return road.Frame();
    };
    return DriveHeadlessGame(drive, nullptr);
}

// The outward direction of start beam `side`, station axes.
QNVEC3 OutOf(std::int32_t side)
{
    return Station()->RootJoint.Get()->Connectors[side].Normal;
}

// Builds `kind` through the part factory on the face of the joint at the end of start beam
// `side` that faces `direction` (station axes).
STATIONPART* BuildOn(std::int32_t side, const QNVEC3& direction, std::int32_t kind)
{
    STATIONPART* joint = arena::EndJoint(Station(), side);
    return joint ? arena::BuildAt(Station(), joint, arena::FacingConnector(joint, direction), kind) : nullptr;
}

// A rival whose ship waits at home (the others are kept out of the way, idle).
struct RIVAL {
    std::uint32_t View = ~0u;
    QNWEAK<COLLSHIP> Ship;
    AIPILOT* Pilot() const { return arena::PilotOf(View); }
};

ROADSTEP ARivalWaitingAtHome(const std::shared_ptr<RIVAL>& r, bool keepOthers)
{
    return {"a rival waiting at home with a ship", nullptr, kSecond,
            [r] { ASSERT_NE(r->View, ~0u) << "no rival waits at home with a ship"; },
            [r, keepOthers] {
                for (std::uint32_t v : arena::RivalViews()) {
                    COLLSHIP* ship = arena::ShipOf(v);
                    if (ship && arena::PilotOf(v)->State == PILOTSTATE::WAIT &&
                        ship->CurrentSite.Get() == arena::Rival(v)->Site()) {
                        r->View = v;
                        r->Ship = ship;
                        if (!keepOthers)
                            for (std::uint32_t other : arena::RivalViews())
                                if (other != v)
                                    arena::PilotOf(other)->Reset();
                        return true;
                    }
                }
                return false;
            },
            nullptr, 600};
}

TEST(PilotCycle, AVisitedRivalWaitsAtHomeOnceThePlayerHasGoneAndRaidsAgain)
{
    ReportToTest();
    auto r = std::make_shared<RIVAL>();
    auto changes = std::make_shared<std::uint64_t>(0);
    std::vector<ROADSTEP> steps = {
        {"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }},
        {"a generator and a dock", [] {
             arena::BuildOnTop(0, KIND_GENERATOR);
             BuildOn(1, OutOf(1), KIND_COLLSHIPDOCK);
         },
         2, [] { ASSERT_NE(PlayerCompany->Dock(), nullptr); }},
    };
    Append(steps, TakeFreeShip());
    Append(steps, {
        ARivalWaitingAtHome(r, false),
        FlyOutToJump("out to the jump", [] { return true; }),
        JumpTo("jump to the rival's site", [r] { return r->View; }, SDLK_3),
        {"the rival takes the player on at home", [] { HoldKey(SDLK_w, 3 * kSecond); }, 20 * kSecond,
         [r] { EXPECT_NE(r->Pilot()->State, PILOTSTATE::WAIT) << "it let the player be"; }},
        FlyOutToJump("out to the jump home", [] { return true; }),
        JumpTo("jump home", [] {
            for (std::uint32_t c = 0; c < kCompanyCount; ++c)
                if (Companies[c] == PlayerCompany)
                    return c;
            return kCompanyCount;
        }, SDLK_5),
        {"the rival waits at home", nullptr, 10 * kSecond,
         [r, changes] {
             ASSERT_EQ(r->Pilot()->State, PILOTSTATE::WAIT);
             *changes = r->Pilot()->StateChanges;
         }},
        // A bump at home backs the ship off and brings it back to waiting in four changes; a
        // pilot locked in a loop changes state every frame.
        {"and keeps waiting", nullptr, 25 * kSecond,
         [r, changes] {
             EXPECT_LE(r->Pilot()->StateChanges - *changes, 8u) << "its state kept changing while it stood at home";
             EXPECT_EQ(r->Pilot()->State, PILOTSTATE::WAIT);
         }},
        {"then it raids the player's site again", nullptr, kSecond,
         [r] { EXPECT_TRUE(arena::RivalAtPlayersSite(r->View)) << "it never came over again"; },
         [r] { return arena::RivalAtPlayersSite(r->View); }, nullptr, 400},
    });
    ROAD road(std::move(steps));
    ASSERT_EQ(Drive(road, [](std::uint64_t) {}), 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
}

// Ten minutes of raids on a station of generators, processors, a storage unit and an enhancer, every rival sent over whenever it waits at
// home, until the station is shot to pieces: nine attack runs in ten at the least end in a shot at
// the part they were flown at.
TEST(PilotCycle, NineAttackRunsInTenEndInAShot)
{
    ReportToTest();
    auto log = std::make_shared<watch::PILOTWATCH>();
    std::vector<ROADSTEP> steps = {
        {"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }},
        {"generators, processors, a storage unit and an enhancer",
         [] {
             arena::BuildOnTop(0, KIND_GENERATOR);
             arena::BuildOnTop(2, KIND_GENERATOR);
             BuildOn(1, OutOf(1), KIND_PROCESSOR);
             BuildOn(3, OutOf(3), KIND_STORAGE);
             BuildOn(0, OutOf(0), KIND_PROCESSOR);
             arena::BuildOnTop(3, KIND_ENHANCER);
         },
         2, [] {
             for (std::int32_t kind : {KIND_GENERATOR, KIND_PROCESSOR, KIND_STORAGE})
                 ASSERT_GE(Station()->Counts[kind], 1u) << "kind " << kind;
         }},
        {"ten minutes of raids", nullptr, 10 * 60 * kSecond,
         [log] {
             std::uint32_t runs = 0, fired = 0;
             for (const watch::PILOTLOG& l : log->Logs()) {
                 runs += l.AttackRuns;
                 fired += l.AttackRunsFired;
             }
             std::printf("attack runs %u, %u of them fired\n", runs, fired);
             log->Print(stdout);
             ASSERT_GE(runs, 4u);
             EXPECT_GE(double(fired), 0.9 * double(runs));
         }},
    };
    ROAD road(std::move(steps));
    ASSERT_EQ(Drive(road,
                    [log](std::uint64_t frame) {
                        log->Frame(frame);
                        for (std::uint32_t v : arena::RivalViews()) {
                            AIPILOT* pilot = arena::PilotOf(v);
                            COLLSHIP* ship = arena::ShipOf(v);
                            if (pilot && ship && pilot->State == PILOTSTATE::WAIT && !arena::RivalAtPlayersSite(v))
                                arena::SendRival(v);
                        }
                    }),
              0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
}

// The joint a station part sits on (its connector 0 is joined to the joint's face), or null.
STATIONPART* JointUnder(const STATIONPART* part)
{
    const STATIONCONNECTOR* link = part && part->ConnectorCount > 0 ? part->Connectors[0].Link : nullptr;
    return link && link->Owner && link->Owner->Kind == KIND_JOINT ? link->Owner : nullptr;
}

float BoxRadius(const QNNODE* node)
{
    QNBOX box;
    node->GetBox(box, true);
    return QNNODEBOUNDS::Valid(box) ? (box.max - box.min).Length() * 0.5f : 0.0f;
}

// A part the raider attacks, with the joint the part sits on brought between them: the raider's
// ship is put on the line from the part through the joint's centre, `Beyond` past that centre,
// its nose at the part. What the gun's line meets then, and what the pilot does after.
struct SCREENED {
    float Beyond = 0.0f;
    QNWEAK<STATIONPART> Part;
    std::uint64_t PlacedAt = 0, ReleasedAt = 0;
    // Set-up: the nearest body on the gun's line is the joint, the part lies on it within reach,
    // the nose points at the part.
    bool GunMeetsJoint = false;
    float PartDistance = 0.0f, NoseDegrees = 180.0f;
    // After the placement: frames in the shooting state at the part, and hits the joint took.
    std::uint64_t ShootingFrames = 0;
    arena::TOLLKEEPER JointToll;

    bool Placed() const { return PlacedAt != 0; }

    void Place(COLLSHIP* ship, STATIONPART* part, std::uint64_t frame)
    {
        STATIONPART* joint = JointUnder(part);
        if (!joint)
            return;
        const QNVEC3 p = arena::Position(part), j = arena::Position(joint);
        arena::Hold(ship, j + (j - p).Normalize() * Beyond, p);
        Part = part;
        PlacedAt = frame;
        JointToll.Watch(joint, false);
        QNNODEHIT hit;
        const QNVEC3 nose = ship->GetWorldMatrix().Row(2).Normalize();
        GunMeetsJoint = NearestWeaponHit(ship, nose, IRONMAN::kRange, ship, hit) && hit.Node &&
                        hit.Node->FindAncestor(QNCF_LEVEL_GAME) == joint;
        PartDistance = (p - arena::Position(ship)).Length();
        NoseDegrees = arena::AngleOff(ship, p) / arena::kDegree;
    }

    // After each frame that follows the placement.
    void Watch(const AIPILOT& pilot, std::uint64_t frame)
    {
        if (!Placed() || frame <= PlacedAt)
            return;
        JointToll.Read();
        const bool onPart = Part.Get() && pilot.Target() == Part.Get();
        if (onPart && pilot.State == PILOTSTATE::SHOOT)
            ++ShootingFrames;
        if (!onPart && ReleasedAt == 0)
            ReleasedAt = frame;
    }

    void ExpectSetUp() const
    {
        ASSERT_TRUE(Placed()) << "the raider never came to the part";
        EXPECT_TRUE(GunMeetsJoint) << "the gun's line does not meet the joint first";
        EXPECT_LT(PartDistance, IRONMAN::kRange) << "the part is out of the gun's reach";
        EXPECT_LT(NoseDegrees, AIPILOT::kShootDegrees) << "the nose is off the part";
    }

    // Let go within `most` frames of the placement, and never shot at the joint.
    void ExpectLetGo(std::uint64_t most) const
    {
        ASSERT_NE(Part.Get(), nullptr) << "the part was destroyed";
        ASSERT_NE(ReleasedAt, 0u) << "still at the part, " << ShootingFrames << " frames in the shooting state, "
                                  << JointToll.Toll.Hits << " hits on the joint";
        EXPECT_LE(ReleasedAt - PlacedAt, most);
        EXPECT_EQ(JointToll.Toll.Hits, 0u) << "it shot at the joint";
        EXPECT_FALSE(AIPILOT::IsClaimed(Part.Get())) << "the part is still claimed";
    }
};

// The raider of one rival: its first shooting at a processor has the joint under the processor
// brought between them while the ship shoots (beyond kLookNear, so any look sees it); its next
// attack run, at another processor, begins with that processor's joint between them wholly
// nearer than kLookNear but clear of the hull (a look that began kLookNear ahead would reach past
// the joint to the processor).
struct SCREENWATCH {
    std::shared_ptr<RIVAL> Rival = std::make_shared<RIVAL>();
    SCREENED WhileShooting, AtRun;
    PILOTSTATE Last = PILOTSTATE::IDLE;

    void Frame(std::uint64_t frame)
    {
        AIPILOT* pilot = Rival->View != ~0u ? Rival->Pilot() : nullptr;
        COLLSHIP* ship = Rival->Ship.Get();
        if (!pilot || !ship)
            return;
        auto* part = dynamic_cast<STATIONPART*>(pilot->Target());
        const STATIONPART* joint = part && part->Kind == KIND_PROCESSOR ? JointUnder(part) : nullptr;
        if (joint && !WhileShooting.Placed() && pilot->State == PILOTSTATE::SHOOT) {
            WhileShooting.Beyond = AIPILOT::kLookNear + BoxRadius(joint) + 1.0f;
            WhileShooting.Place(ship, part, frame);
            ship->SelectWeapon(AIPILOT::kIronman);
        } else if (joint && WhileShooting.Placed() && !AtRun.Placed() && part != WhileShooting.Part.Get() &&
                   pilot->State == PILOTSTATE::ATTACK_RUN && Last != PILOTSTATE::ATTACK_RUN) {
            AtRun.Beyond = AIPILOT::kLookNear - BoxRadius(joint) - 0.1f;
            AtRun.Place(ship, part, frame);
        }
        WhileShooting.Watch(*pilot, frame);
        AtRun.Watch(*pilot, frame);
        Last = pilot->State;
    }
};

// The joint under each of two ore processors stands between a raider and the processor it
// attacks, once as its attack run begins and once while it shoots: each time the raider lets the
// processor go at once, never firing at the joint (which no shot destroys), and with nothing else
// to attack it goes home.
TEST(PilotCycle, ARaiderLetsAPartBehindAJointGoAndGoesOn)
{
    ReportToTest();
    auto w = std::make_shared<SCREENWATCH>();
    std::vector<ROADSTEP> steps = {
        {"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }},
        {"two ore processors, each on the side of a joint",
         [] {
             BuildOn(0, OutOf(1), KIND_PROCESSOR);
             BuildOn(2, OutOf(3), KIND_PROCESSOR);
         },
         2, [] { ASSERT_EQ(Station()->Counts[KIND_PROCESSOR], 2u); }},
        ARivalWaitingAtHome(w->Rival, false),
        {"the rival jumps over", [w] { arena::SendRival(w->Rival->View); }, 10,
         [w] { ASSERT_TRUE(arena::RivalAtPlayersSite(w->Rival->View)); },
         [w] { return arena::RivalAtPlayersSite(w->Rival->View); }, [w](int) { arena::SendRival(w->Rival->View); },
         60},
        {"shooting at a processor, the joint under it comes between them", nullptr, kSecond,
         [w] { w->WhileShooting.ExpectSetUp(); }, [w] { return w->WhileShooting.Placed(); }, nullptr, 60},
        {"it lets that processor go", nullptr, 3 * kSecond, [w] { w->WhileShooting.ExpectLetGo(kSecond); }},
        {"its run at the other processor begins with that one's joint close between them",
         nullptr, kSecond, [w] { w->AtRun.ExpectSetUp(); }, [w] { return w->AtRun.Placed(); }, nullptr, 60},
        {"it lets that one go too", nullptr, 3 * kSecond, [w] { w->AtRun.ExpectLetGo(kSecond); }},
        {"with nothing left to attack it goes home", nullptr, kSecond,
         [w] {
             EXPECT_FALSE(arena::RivalAtPlayersSite(w->Rival->View)) << "it stayed at the player's site";
             EXPECT_EQ(w->Rival->Pilot()->State, PILOTSTATE::WAIT);
         },
         [w] {
             COLLSHIP* ship = w->Rival->Ship.Get();
             return ship && ship->CurrentSite.Get() == arena::Rival(w->Rival->View)->Site();
         },
         nullptr, 60},
    };
    ROAD road(std::move(steps));
    ASSERT_EQ(Drive(road, [w](std::uint64_t frame) { w->Frame(frame); }), 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
}

// A part at whose attack run the raider's ship is held `Distance` from its centre (or, with a
// `Gap`, that far from its bounding sphere), out from the station on a clear line, the nose at
// it; from the shooting on, the ship's weapon is `Weapon`. An `Unharmed` part is made one that no
// shot can harm further: indestructible, its meters empty, repairing nothing.
struct HELD {
    float Distance = 0.0f, Gap = 0.0f;
    std::uint32_t Weapon = AIPILOT::kIronman;
    bool Unharmed = false;
    QNWEAK<STATIONPART> Part;
    std::uint64_t PlacedAt = 0, ShootingAt = 0, ReleasedAt = 0, FirstHitAt = 0;
    // Set-up: the nearest body along the nose and how far its surface is.
    bool LineMeetsPart = false;
    float SurfaceDistance = 0.0f;
    std::uint32_t PullsBefore = 0, Pulls = 0;
    arena::TOLLKEEPER Toll;

    bool Placed() const { return PlacedAt != 0; }

    void Place(COLLSHIP* ship, STATIONPART* part, std::uint64_t frame)
    {
        const QNVEC3 p = arena::Position(part);
        if (Gap > 0.0f)
            Distance = BoxRadius(part) + Gap;
        arena::Hold(ship, p + arena::Outward(part) * Distance, p);
        if (Unharmed) {
            part->Indestructible = true;
            part->RepairsItself = false;
            part->Ballistic = part->Electronic = 0.0f;
            part->UpdateStatus();
        }
        Part = part;
        PlacedAt = frame;
        PullsBefore = ship->TriggerPulls;
        Toll.Watch(part, false);
        QNNODEHIT hit;
        const QNVEC3 nose = ship->GetWorldMatrix().Row(2).Normalize();
        LineMeetsPart = NearestWeaponHit(ship, nose, AIPILOT::kLookFar, ship, hit) && hit.Node &&
                        hit.Node->FindAncestor(QNCF_LEVEL_GAME) == part;
        SurfaceDistance = hit.Distance;
    }

    // After each frame that follows the placement.
    void Watch(const AIPILOT& pilot, COLLSHIP& ship, std::uint64_t frame)
    {
        if (!Placed() || frame <= PlacedAt || ReleasedAt != 0)
            return;
        Toll.Read();
        if (Toll.Toll.Hits > 0 && FirstHitAt == 0)
            FirstHitAt = frame;
        Pulls = ship.TriggerPulls - PullsBefore;
        if (!Part.Get() || pilot.Target() != Part.Get()) {
            ReleasedAt = frame;
            return;
        }
        if (pilot.State == PILOTSTATE::SHOOT && ShootingAt == 0) {
            ShootingAt = frame;
            ship.SelectWeapon(Weapon);
        }
    }

    void ExpectSetUp(float nearest, float farthest) const
    {
        ASSERT_TRUE(Placed()) << "the raider never ran at the part";
        EXPECT_TRUE(LineMeetsPart) << "the look along the nose does not meet the part first";
        EXPECT_GT(SurfaceDistance, nearest);
        EXPECT_LT(SurfaceDistance, farthest);
    }

    // The raider shot at the part and let it go no later than `most` frames after it began.
    void ExpectLetGo(std::uint64_t most) const
    {
        ASSERT_NE(ShootingAt, 0u) << "the look never led to the shooting";
        ASSERT_NE(ReleasedAt, 0u) << "still at the part after " << Pulls << " trigger pulls";
        EXPECT_LE(ReleasedAt - ShootingAt, most);
        EXPECT_FALSE(AIPILOT::IsClaimed(Part.Get())) << "the part is still claimed";
    }
};

// The raider of one rival; its attack runs in turn meet the HELD set-ups in `Runs`.
struct HOLDWATCH {
    std::shared_ptr<RIVAL> Rival = std::make_shared<RIVAL>();
    std::vector<HELD> Runs;
    PILOTSTATE Last = PILOTSTATE::IDLE;

    void Frame(std::uint64_t frame)
    {
        AIPILOT* pilot = Rival->View != ~0u ? Rival->Pilot() : nullptr;
        COLLSHIP* ship = Rival->Ship.Get();
        if (!pilot || !ship)
            return;
        auto* part = dynamic_cast<STATIONPART*>(pilot->Target());
        if (part && pilot->State == PILOTSTATE::ATTACK_RUN && Last != PILOTSTATE::ATTACK_RUN) {
            auto next = std::find_if(Runs.begin(), Runs.end(), [](const HELD& h) { return !h.Placed(); });
            const bool before = std::all_of(Runs.begin(), next, [](const HELD& h) { return h.ReleasedAt != 0; });
            if (next != Runs.end() && before)
                next->Place(ship, part, frame);
        }
        for (HELD& h : Runs)
            h.Watch(*pilot, *ship, frame);
        Last = pilot->State;
    }
};

// A raider whose attack runs begin away from the parts, the look clear: 150 units out with its
// gun, it lets the part go at once without a shot into the void; within the gun's reach of a
// part that no shot harms, it fires, and lets go once the part has taken no hit for the bound;
// 150 units out with its homing missiles, it shoots on until they strike.
TEST(PilotCycle, ARaiderLetsGoOfAPartItsShotsCannotHarm)
{
    ReportToTest();
    auto w = std::make_shared<HOLDWATCH>();
    w->Runs.resize(3);
    w->Runs[0].Distance = 150.0f;
    w->Runs[1].Unharmed = true;
    w->Runs[1].Gap = 25.0f;
    w->Runs[2].Distance = 150.0f;
    w->Runs[2].Weapon = AIPILOT::kCheetah;
    const std::uint64_t guard = std::uint64_t(AIPILOT::kShootWithoutHit * double(kSecond));
    std::vector<ROADSTEP> steps = {
        {"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }},
        {"a storage unit and two ore processors on the station's outer faces",
         [] {
             BuildOn(1, OutOf(1), KIND_PROCESSOR);
             BuildOn(3, OutOf(3), KIND_STORAGE);
             BuildOn(0, OutOf(0), KIND_PROCESSOR);
         },
         2, [] {
             ASSERT_EQ(Station()->Counts[KIND_PROCESSOR], 2u);
             ASSERT_EQ(Station()->Counts[KIND_STORAGE], 1u);
         }},
        ARivalWaitingAtHome(w->Rival, false),
        {"the rival jumps over", [w] { arena::SendRival(w->Rival->View); }, 10,
         [w] { ASSERT_TRUE(arena::RivalAtPlayersSite(w->Rival->View)); },
         [w] { return arena::RivalAtPlayersSite(w->Rival->View); }, [w](int) { arena::SendRival(w->Rival->View); },
         60},
        {"its first attack run begins 150 units out, past the gun's reach", nullptr, kSecond,
         [w] { w->Runs[0].ExpectSetUp(IRONMAN::kRange, AIPILOT::kLookFar); },
         [w] { return w->Runs[0].Placed(); }, nullptr, 60},
        {"it lets that part go at once, firing nothing", nullptr, 3 * kSecond,
         [w] {
             w->Runs[0].ExpectLetGo(2);
             EXPECT_EQ(w->Runs[0].Pulls, 0u) << "it fired into the void";
         }},
        {"its next run begins within the gun's reach of a part no shot can harm", nullptr, kSecond,
         [w] { w->Runs[1].ExpectSetUp(0.0f, IRONMAN::kRange); }, [w] { return w->Runs[1].Placed(); }, nullptr, 60},
        {"it fires, and lets go once the part has gone unhit for the bound", nullptr, guard + 3 * kSecond,
         [w, guard] {
             const HELD& h = w->Runs[1];
             h.ExpectLetGo(guard + kSecond);
             EXPECT_GT(h.Pulls, 0u) << "it never fired";
             EXPECT_GE(h.ReleasedAt - h.ShootingAt, guard) << "let go before the bound";
             EXPECT_EQ(h.Toll.Toll.Hits, 0u);
         }},
        {"its run at the last part begins 150 units out", nullptr, kSecond,
         [w] { w->Runs[2].ExpectSetUp(IRONMAN::kRange, AIPILOT::kLookFar); }, [w] { return w->Runs[2].Placed(); },
         nullptr, 60},
        {"its homing missiles strike the part before it lets go", nullptr, kSecond,
         [w] {
             const HELD& h = w->Runs[2];
             ASSERT_NE(h.FirstHitAt, 0u) << "no missile struck the part; let go at frame " << h.ReleasedAt;
             EXPECT_TRUE(h.ReleasedAt == 0 || h.ReleasedAt >= h.FirstHitAt) << "let go before the first strike";
             EXPECT_GT(h.Pulls, 0u);
         },
         [w] { return w->Runs[2].FirstHitAt != 0 || w->Runs[2].ReleasedAt != 0; }, nullptr, 20},
    };
    ROAD road(std::move(steps));
    ASSERT_EQ(Drive(road, [w](std::uint64_t frame) { w->Frame(frame); }), 0);
    for (const HELD& h : w->Runs)
        std::printf("held %.0f units out: shot for %.2f s, %u trigger pulls, %u hits\n", double(h.Distance),
                    double(h.ReleasedAt ? h.ReleasedAt - h.ShootingAt : 0) / double(kSecond), h.Pulls, h.Toll.Toll.Hits);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
}

}  // namespace
