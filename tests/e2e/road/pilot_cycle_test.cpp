// The computer pilots' cycle in the program's own game with no display, at 50 frames a second,
// the rivals flying by their own pilots: a rival whose site the player visited waits at home once
// the player has gone, and raids again; the raiders' attack runs end in a shot.

#include <gtest/gtest.h>

#include <memory>

#include "app/fight_arena.h"
#include "app/game_driver.h"
#include "app/pilot_watch.h"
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

}  // namespace
