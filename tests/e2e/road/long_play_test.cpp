// An hour of the program's own game with no display, on the 50 Hz virtual clock: the player
// grows its station, flies its ship round the site, visits a rival's site once, rebuilds what the
// raids destroy and boards again, all by keys and the pointer. The computer companies' pilots keep
// their cycle going all game long: each waits, jumps out, raids the player's site and returns
// home again and again in the second half hour; none locks in a loop of states without moving,
// none keeps shooting for a minute without hitting its target, and most attack runs end in a
// shot; the game's nodes, bodies and memory stay flat. Under the sanitizers, which slow the game many times, it plays fewer minutes
// and leaves out the checks of the second half hour.

#include <gtest/gtest.h>

#include <cstdio>

#include "game/play/player_company.h"
#include "tests/scripted_player/long_play.h"
#include "tests/scripted_player/pilot_watch.h"
#include "tests/scripted_player/size_watch.h"
#include "tests/e2e/road/road.h"

namespace {

using namespace road;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kMinutes = 10;
#else
constexpr std::uint64_t kMinutes = 60;
#endif
constexpr std::uint64_t kPerMinute = 60ull * kDriverFramesPerSecond;
// The player visits a rival's site from minute 12 for a minute.
constexpr std::uint64_t kVisitAt = 12 * kPerMinute;
constexpr std::uint64_t kVisitFrames = 60ull * kDriverFramesPerSecond;
// Each rival's cycle is counted after minute 30.
constexpr std::uint64_t kLateFrom = 30 * kPerMinute;
constexpr std::uint32_t kAtLeast = 2;
// At least this share of the raiders' attack runs ends in a shot.
constexpr double kFiredShare = 0.75;
// A raid spoils one of the player's errands now and then; a player whose errands fail over and
// over (a part it cannot place again, a jump that never opens) is stuck.
constexpr std::uint32_t kMostSpoilt = 20;

TEST(LongPlay, AnHourOfPlayKeepsEveryRivalCyclingAndTheGameFlat)
{
    // A raid may spoil one of the player's errands (it is tried again): reported, not failed.
    std::uint32_t spoilt = 0;
    OnFailure = [&spoilt](const std::string& step, const std::string& what) {
        ++spoilt;
        std::fprintf(stderr, "the player's step \"%s\": %s\n", step.c_str(), what.c_str());
    };
    StopWhen = nullptr;

    PLAYERHOUR player(kVisitAt, kVisitFrames);
    watch::PILOTWATCH pilots(kLateFrom);
    watch::SIZEWATCH sizes;
    std::uint32_t held = 0;  // items in the inventory at the last frame
    GAMEDRIVE drive;
    drive.Frames = kMinutes * kPerMinute;
    drive.DrawEvery = 1000;
    drive.OnFrame = [&](std::uint64_t frame, const GAMEDRIVERTIMES&) {
        if (!player.Frame())
            return false;
        pilots.Frame(frame);
        held = PlayerCompany ? PlayerCompany->ItemCount() : 0;
        if (frame % kPerMinute == 0) {
            sizes.Sample();
            const std::uint64_t minute = frame / kPerMinute;
            if (minute == 10 || minute == 30 || minute == 60)
                pilots.Stand(std::uint32_t(minute));
        }
        return true;
    };
    GAMEDRIVERTIMES times;
    ASSERT_EQ(DriveHeadlessGame(drive, &times), 0);
    OnFailure = nullptr;
    ASSERT_TRUE(player.Opened()) << "the opening stopped after \""
                                 << (player.OpeningReached().empty() ? "none" : player.OpeningReached().back()) << "\"";
    EXPECT_EQ(times.Frames, drive.Frames);

    pilots.Print(stdout);
    std::printf("game update %.3f ms, physics %.3f ms a frame\n", 1e3 * times.Update / double(times.Frames),
                1e3 * times.Physics / double(times.Frames));
    std::printf("player: boarded %u ships after the first, bought %u and placed %u parts of the chain again, visited "
                "%u rival sites; %u errands spoilt\n",
                player.Counts.Boardings, player.Counts.Bought, player.Counts.Rebuilt, player.Counts.Visits,
                player.Counts.Spoilt);
    EXPECT_EQ(player.Counts.Visits, kMinutes * kPerMinute > kVisitAt ? 1u : 0u);
    EXPECT_LE(player.Counts.Spoilt, kMostSpoilt);
    EXPECT_EQ(player.Counts.Rebuilt + held, player.Counts.Bought) << "parts of the chain bought and neither placed nor held";

    const std::vector<watch::PILOTLOG> logs = pilots.Logs();
    ASSERT_EQ(logs.size(), 3u);
    std::uint32_t runs = 0, fired = 0;
    for (const watch::PILOTLOG& l : logs) {
        runs += l.AttackRuns;
        fired += l.AttackRunsFired;
    }
    EXPECT_GE(double(fired), kFiredShare * double(runs)) << fired << " of " << runs << " attack runs fired";
    for (const watch::PILOTLOG& l : logs) {
        SCOPED_TRACE(testing::Message() << "rival " << l.View);
        if (kMinutes >= 60) {
            EXPECT_GE(l.Late.Waits, kAtLeast);
            EXPECT_GE(l.Late.Jumps, kAtLeast);
            EXPECT_GE(l.Late.Raids, kAtLeast);
            EXPECT_GE(l.Late.Returns, kAtLeast);
        }
        EXPECT_LE(l.StillChanges, watch::kMostStillChanges) << "ending at " << l.StillChangesAt / kDriverFramesPerSecond << " s";
        EXPECT_LE(l.ShootWithoutHit, watch::kMostShootWithoutHit) << "ending at " << l.ShootWithoutHitAt / kDriverFramesPerSecond
                                                           << " s";
    }
    EXPECT_TRUE(sizes.Flat(kMinutes / 4, stderr));
}

}  // namespace
