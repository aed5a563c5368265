#pragma once
// Watches the computer companies' pilots through a long game, frame by frame, as a log would:
// how often each waits, jumps out, raids the player's site and returns home; the busiest 10 s of
// state changes in which its ship stayed put (a pilot locked in a loop of states); the longest
// time in the shooting state without a hit on its target (a pilot firing at what it cannot
// reach); and how many attack runs ended in a shot. The soak run prints it, the long-play
// scenario asserts on it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/game_driver.h"
#include "game/vehicles/ai_pilot.h"
#include "game/vehicles/ai_pilot_game.h"
#include "game/vehicles/collship.h"
#include "game/world/ai_company.h"
#include "game/world/damageable.h"
#include "game/world/game_globals.h"
#include "game/world/site.h"
#include "game/world/station.h"

namespace watch {

/// The window of the lock check, and the distance a ship must cover in it to count as moving.
inline constexpr std::uint64_t kWindowFrames = 10 * kDriverFramesPerSecond;
inline constexpr float kMovingDistance = 5.0f;
/// A pilot changes state at most this often in such a window while its ship stands still, and
/// shoots at most this long without hitting its target; beyond either it is locked.
inline constexpr std::uint32_t kMostStillChanges = 20;
inline constexpr std::uint64_t kMostShootWithoutHit = 60ull * kDriverFramesPerSecond;

/// What one rival's pilot did.
struct PILOTLOG {
    std::uint32_t View = 0;
    /// Counts of the whole game and of the part after `Late` (a frame number).
    struct COUNTS {
        std::uint32_t Waits = 0, Jumps = 0, Raids = 0, Returns = 0;
    } All, Late;
    /// The most state changes in any kWindowFrames in which the ship covered less than
    /// kMovingDistance, and the frame that window ended.
    std::uint32_t StillChanges = 0;
    std::uint64_t StillChangesAt = 0;
    /// The longest run of frames in the shooting state without a hit on the target.
    std::uint64_t ShootWithoutHit = 0;
    std::uint64_t ShootWithoutHitAt = 0;
    /// The same in the dogfight (a fight that goes on without a hit on either side's target).
    std::uint64_t FightWithoutHit = 0;
    std::uint64_t FightWithoutHitAt = 0;
    /// The longest stay in one state other than waiting (a pilot sitting in a state for
    /// minutes), the state and the frame it ended or was last seen; and the most state changes
    /// in any kWindowFrames whether the ship moved or not (a pilot flipping between states).
    std::uint64_t LongestStay = 0;
    PILOTSTATE LongestStayState = PILOTSTATE::IDLE;
    std::uint64_t LongestStayAt = 0;
    std::uint32_t BusiestChanges = 0;
    std::uint64_t BusiestChangesAt = 0;
    /// Attack runs begun, and those that led to a shot at the target.
    std::uint32_t AttackRuns = 0, AttackRunsFired = 0;
    std::uint64_t StateChanges = 0;
};

bool Locked(const PILOTLOG& log);

/// One company's standing at a minute.
struct STANDING {
    std::uint32_t Minute = 0;
    std::uint32_t View = 0;
    std::uint32_t Parts = 0;
    float Money = 0.0f;
    std::uint32_t Raids = 0;
};

std::uint32_t StationParts(const COMPANY* company);

class PILOTWATCH {
public:
    /// Counts after frame `late` go to the late counts as well.
    explicit PILOTWATCH(std::uint64_t late = 0) : late_(late) {}

    /// After every in-game frame.
    void Frame(std::uint64_t frame);

    /// Notes every company's standing (call at the minutes wanted).
    void Stand(std::uint32_t minute);

    std::vector<PILOTLOG> Logs() const;
    const std::vector<STANDING>& Standings() const { return standings_; }

    void Print(std::FILE* out) const;

private:
    struct RIVAL {
        PILOTLOG Log;
        PILOTSTATE State = PILOTSTATE::IDLE;
        QNWEAK<COLLSHIP> Ship;
        QNWEAK<SITE> Site;
        bool Visiting = false, Raided = false;
        // Per-frame rings over the lock window: state changes and distance flown, cumulative.
        std::array<std::uint64_t, kWindowFrames> Changes{};
        std::array<double, kWindowFrames> Flown{};
        double FlownTotal = 0.0;
        QNVEC3 Last;
        bool HasLast = false;
        // The shooting state: since when without a hit, and the target's meters last frame.
        std::uint64_t ShootSince = 0;
        QNWEAK<DAMAGEABLE> ShotAt;
        float Condition = 0.0f;
        std::uint32_t RunPulls = 0;
        bool InRun = false;
        std::uint64_t StateSince = 0;
    };

    RIVAL& RivalOf(std::uint32_t view);

    void Count(RIVAL& r, std::uint32_t PILOTLOG::COUNTS::*what);

    void Watch(std::uint32_t view, AICOMPANY& rival, AIPILOT& pilot);

    std::uint64_t late_;
    std::uint64_t frame_ = 0;
    std::vector<RIVAL> rivals_;
    std::vector<STANDING> standings_;
};

}  // namespace watch
