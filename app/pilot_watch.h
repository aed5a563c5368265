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
    /// Attack runs begun, and those that led to a shot at the target.
    std::uint32_t AttackRuns = 0, AttackRunsFired = 0;
    std::uint64_t StateChanges = 0;
};

inline bool Locked(const PILOTLOG& log)
{
    return log.StillChanges > kMostStillChanges || log.ShootWithoutHit > kMostShootWithoutHit;
}

/// One company's standing at a minute.
struct STANDING {
    std::uint32_t Minute = 0;
    std::uint32_t View = 0;
    std::uint32_t Parts = 0;
    float Money = 0.0f;
    std::uint32_t Raids = 0;
};

inline std::uint32_t StationParts(const COMPANY* company)
{
    const STATION* s = company ? company->SiteStation() : nullptr;
    std::uint32_t n = 0;
    for (std::int32_t kind = KIND_FIRST_STRUCTURE; s && kind <= KIND_LAST_STRUCTURE; ++kind)
        n += s->Counts[kind];
    return n;
}

class PILOTWATCH {
public:
    /// Counts after frame `late` go to the late counts as well.
    explicit PILOTWATCH(std::uint64_t late = 0) : late_(late) {}

    /// After every in-game frame.
    void Frame(std::uint64_t frame)
    {
        frame_ = frame;
        for (std::uint32_t v = 0; v < kCompanyCount; ++v) {
            auto* rival = dynamic_cast<AICOMPANY*>(Companies[v]);
            AIPILOT* pilot = rival ? ComputerPilotOf(rival->Pilot()) : nullptr;
            if (pilot)
                Watch(v, *rival, *pilot);
        }
    }

    /// Notes every company's standing (call at the minutes wanted).
    void Stand(std::uint32_t minute)
    {
        for (std::uint32_t v = 0; v < kCompanyCount; ++v) {
            COMPANY* c = Companies[v];
            if (!c)
                continue;
            std::uint32_t raids = 0;
            for (const RIVAL& r : rivals_)
                if (r.Log.View == v)
                    raids = r.Log.All.Raids;
            standings_.push_back({minute, v, StationParts(c), c->Money(), raids});
        }
    }

    std::vector<PILOTLOG> Logs() const
    {
        std::vector<PILOTLOG> out;
        for (const RIVAL& r : rivals_)
            out.push_back(r.Log);
        return out;
    }
    const std::vector<STANDING>& Standings() const { return standings_; }

    void Print(std::FILE* out) const
    {
        const double s = 1.0 / kDriverFramesPerSecond;
        for (const RIVAL& r : rivals_) {
            const PILOTLOG& l = r.Log;
            std::fprintf(out,
                         "rival %u: waits %u, jumps %u, raids %u, returns %u (after minute %llu: %u, %u, %u, %u); "
                         "state changes %llu, at most %u in 10 s standing still (to %.0f s); longest shooting "
                         "without a hit %.1f s (to %.0f s); attack runs %u, %u fired\n",
                         l.View, l.All.Waits, l.All.Jumps, l.All.Raids, l.All.Returns,
                         static_cast<unsigned long long>(late_ / (60 * kDriverFramesPerSecond)), l.Late.Waits,
                         l.Late.Jumps, l.Late.Raids, l.Late.Returns, static_cast<unsigned long long>(l.StateChanges),
                         l.StillChanges, double(l.StillChangesAt) * s, double(l.ShootWithoutHit) * s,
                         double(l.ShootWithoutHitAt) * s, l.AttackRuns, l.AttackRunsFired);
        }
        for (const STANDING& st : standings_)
            std::fprintf(out, "minute %u, company %u: station parts %u, money %.1fM, raids %u\n", st.Minute, st.View,
                         st.Parts, double(st.Money) / 1e6, st.Raids);
    }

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
    };

    RIVAL& RivalOf(std::uint32_t view)
    {
        for (RIVAL& r : rivals_)
            if (r.Log.View == view)
                return r;
        rivals_.emplace_back();
        rivals_.back().Log.View = view;
        return rivals_.back();
    }

    void Count(RIVAL& r, std::uint32_t PILOTLOG::COUNTS::*what)
    {
        ++(r.Log.All.*what);
        if (frame_ > late_)
            ++(r.Log.Late.*what);
    }

    void Watch(std::uint32_t view, AICOMPANY& rival, AIPILOT& pilot)
    {
        RIVAL& r = RivalOf(view);
        auto* ship = dynamic_cast<COLLSHIP*>(rival.Ship());
        const std::uint64_t slot = frame_ % kWindowFrames;

        // State changes, and the distance the ship flew this frame.
        const std::uint64_t changes = pilot.StateChanges;
        r.Log.StateChanges = changes;
        if (ship && ship == r.Ship.Get() && r.HasLast)
            r.FlownTotal += double((ship->GetWorldMatrix().Translation() - r.Last).Length());
        r.HasLast = ship != nullptr;
        if (ship)
            r.Last = ship->GetWorldMatrix().Translation();
        const std::uint64_t changesBefore = r.Changes[slot];
        const double flownBefore = r.Flown[slot];
        r.Changes[slot] = changes;
        r.Flown[slot] = r.FlownTotal;
        if (frame_ >= kWindowFrames && r.FlownTotal - flownBefore < kMovingDistance) {
            const auto inWindow = static_cast<std::uint32_t>(changes - changesBefore);
            if (inWindow > r.Log.StillChanges) {
                r.Log.StillChanges = inWindow;
                r.Log.StillChangesAt = frame_;
            }
        }

        // Waits, jumps out, returns home and raids, from the state and the ship's site.
        if (pilot.State != r.State && pilot.State == PILOTSTATE::WAIT)
            Count(r, &PILOTLOG::COUNTS::Waits);
        SITE* site = ship ? ship->CurrentSite.Get() : nullptr;
        if (ship && ship == r.Ship.Get() && site != r.Site.Get() && site) {
            if (site == rival.Site())
                Count(r, &PILOTLOG::COUNTS::Returns);
            else
                Count(r, &PILOTLOG::COUNTS::Jumps);
        }
        r.Ship = ship;
        r.Site = site;
        const bool visiting = site && PlayerCompany && site == PlayerCompany->Site();
        if (!visiting)
            r.Raided = false;
        const bool attacking = pilot.State == PILOTSTATE::DOGFIGHT || pilot.State == PILOTSTATE::APPROACH ||
                               pilot.State == PILOTSTATE::ATTACK_RUN || pilot.State == PILOTSTATE::SHOOT;
        if (visiting && attacking && !r.Raided) {
            r.Raided = true;
            Count(r, &PILOTLOG::COUNTS::Raids);
        }

        // Attack runs, and whether the run's shooting fired.
        if (pilot.State == PILOTSTATE::ATTACK_RUN && r.State != PILOTSTATE::ATTACK_RUN) {
            ++r.Log.AttackRuns;
            r.InRun = true;
            r.RunPulls = ship ? ship->TriggerPulls : 0;
        }
        if (r.InRun && pilot.State == PILOTSTATE::SHOOT && ship && ship->TriggerPulls != r.RunPulls) {
            ++r.Log.AttackRunsFired;
            r.InRun = false;
        }
        if (pilot.State != PILOTSTATE::ATTACK_RUN && pilot.State != PILOTSTATE::SHOOT)
            r.InRun = false;

        // The shooting state without a hit on the target.
        auto* target = dynamic_cast<DAMAGEABLE*>(pilot.Target());
        if (pilot.State == PILOTSTATE::SHOOT && target) {
            const float condition = target->Ballistic + target->Electronic;
            if (r.State != PILOTSTATE::SHOOT || target != r.ShotAt.Get() || condition < r.Condition)
                r.ShootSince = frame_;
            r.ShotAt = target;
            r.Condition = condition;
            if (frame_ - r.ShootSince > r.Log.ShootWithoutHit) {
                r.Log.ShootWithoutHit = frame_ - r.ShootSince;
                r.Log.ShootWithoutHitAt = frame_;
            }
        } else {
            r.ShotAt.Reset();
        }
        r.State = pilot.State;
    }

    std::uint64_t late_;
    std::uint64_t frame_ = 0;
    std::vector<RIVAL> rivals_;
    std::vector<STANDING> standings_;
};

}  // namespace watch
