/*
 * Turns each frame's look at the computer companies' pilots into the counts and records of one
 * PILOTLOG per company slot, and notes every company's standing on request. Frame walks the
 * company slots and passes each one that has a computer pilot to Watch. Watch finds or creates
 * that slot's RIVAL through RivalOf and compares this frame's state, ship, site and target with
 * what the RIVAL kept from the frame before. Rings of kWindowFrames slots hold cumulative totals,
 * so a window's sum is one subtraction. Stand, Logs and Print only read what Watch built.
 */
#include "tests/scripted_player/pilot_watch.h"

#include "game/play/player_company.h"

namespace watch {

// Either limit alone marks the pilot locked; a value equal to its limit does not.
bool Locked(const PILOTLOG& log)
{
    return log.StillChanges > kMostStillChanges || log.ShootWithoutHit > kMostShootWithoutHit;
}

// Sums the station's counts over every structure kind, both ends included; a null company or one
// without a site station gives 0.
std::uint32_t StationParts(const COMPANY* company)
{
    const STATION* s = company ? company->SiteStation() : nullptr;
    std::uint32_t n = 0;
    for (std::int32_t kind = KIND_FIRST_STRUCTURE; s && kind <= KIND_LAST_STRUCTURE; ++kind)
        n += s->Counts[kind];
    return n;
}

void PILOTWATCH::Frame(std::uint64_t frame)
{
    frame_ = frame;
    for (std::uint32_t v = 0; v < kCompanyCount; ++v) {
        // A slot is skipped when the cast or ComputerPilotOf gives null, so no RIVAL is made for
        // it.
        auto* rival = dynamic_cast<AICOMPANY*>(Companies[v]);
        AIPILOT* pilot = rival ? ComputerPilotOf(rival->Pilot()) : nullptr;
        if (pilot)
            Watch(v, *rival, *pilot);
    }
}

void PILOTWATCH::Stand(std::uint32_t minute)
{
    for (std::uint32_t v = 0; v < kCompanyCount; ++v) {
        COMPANY* c = Companies[v];
        if (!c)
            continue;
        // The raid count comes from the RIVAL with the same View; a company never watched reports
        // 0.
        std::uint32_t raids = 0;
        for (const RIVAL& r : rivals_)
            if (r.Log.View == v)
                raids = r.Log.All.Raids;
        standings_.push_back({minute, v, StationParts(c), c->Money(), raids});
    }
}

std::vector<PILOTLOG> PILOTWATCH::Logs() const
{
    std::vector<PILOTLOG> out;
    for (const RIVAL& r : rivals_)
        out.push_back(r.Log);
    return out;
}

void PILOTWATCH::Print(std::FILE* out) const
{
    // Multiplies frame counts into seconds for the report.
    const double s = 1.0 / kDriverFramesPerSecond;
    for (const RIVAL& r : rivals_) {
        const PILOTLOG& l = r.Log;
        std::fprintf(out,
                     "rival %u: waits %u, jumps %u, raids %u, returns %u (after minute %llu: %u, %u, %u, %u); "
                     "state changes %llu, at most %u in 10 s standing still (to %.0f s); longest shooting "
                     "without a hit %.1f s (to %.0f s), dogfighting %.1f s (to %.0f s); attack runs %u, %u fired; "
                     "longest in one state but "
                     "waiting %.1f s in state %u (to %.0f s); at most %u changes in 10 s (to %.0f s)\n",
                     l.View, l.All.Waits, l.All.Jumps, l.All.Raids, l.All.Returns,
                     static_cast<unsigned long long>(late_ / (60 * kDriverFramesPerSecond)), l.Late.Waits, l.Late.Jumps,
                     l.Late.Raids, l.Late.Returns, static_cast<unsigned long long>(l.StateChanges), l.StillChanges,
                     double(l.StillChangesAt) * s, double(l.ShootWithoutHit) * s, double(l.ShootWithoutHitAt) * s,
                     double(l.FightWithoutHit) * s, double(l.FightWithoutHitAt) * s,
                     l.AttackRuns, l.AttackRunsFired, double(l.LongestStay) * s, unsigned(l.LongestStayState),
                     double(l.LongestStayAt) * s, l.BusiestChanges, double(l.BusiestChangesAt) * s);
    }
    for (const STANDING& st : standings_)
        std::fprintf(out, "minute %u, company %u: station parts %u, money %.1fM, raids %u\n", st.Minute, st.View,
                     st.Parts, double(st.Money) / 1e6, st.Raids);
}

PILOTWATCH::RIVAL& PILOTWATCH::RivalOf(std::uint32_t view)
{
    for (RIVAL& r : rivals_)
        if (r.Log.View == view)
            return r;
    // A new record gets only its View; every other field starts at its default.
    rivals_.emplace_back();
    rivals_.back().Log.View = view;
    return rivals_.back();
}

void PILOTWATCH::Count(RIVAL& r, std::uint32_t PILOTLOG::COUNTS::*what)
{
    // The member pointer picks the counter. Late counts take only frames strictly after late_, so
    // with late_ = 0 every count after frame 0 lands in both.
    ++(r.Log.All.*what);
    if (frame_ > late_)
        ++(r.Log.Late.*what);
}

void PILOTWATCH::Watch(std::uint32_t view, AICOMPANY& rival, AIPILOT& pilot)
{
    RIVAL& r = RivalOf(view);
    auto* ship = dynamic_cast<COLLSHIP*>(rival.Ship());
    // The ring slot for this frame still holds the value written kWindowFrames frames ago, so the
    // difference below is the total over the last window.
    const std::uint64_t slot = frame_ % kWindowFrames;

    // State changes, and the distance the ship flew this frame.
    const std::uint64_t changes = pilot.StateChanges;
    r.Log.StateChanges = changes;
    // Distance is added only for the same ship as last frame, so a successor ship adds no leap
    // from its predecessor's position.
    if (ship && ship == r.Ship.Get() && r.HasLast)
        r.FlownTotal += double((ship->GetWorldMatrix().Translation() - r.Last).Length());
    r.HasLast = ship != nullptr;
    if (ship)
        r.Last = ship->GetWorldMatrix().Translation();
    const std::uint64_t changesBefore = r.Changes[slot];
    const double flownBefore = r.Flown[slot];
    r.Changes[slot] = changes;
    r.Flown[slot] = r.FlownTotal;
    const auto inWindow = static_cast<std::uint32_t>(changes - changesBefore);
    // Until a full window has passed, the ring's zeros would give totals since the start, so
    // nothing is recorded before then.
    if (frame_ >= kWindowFrames && inWindow > r.Log.BusiestChanges) {
        r.Log.BusiestChanges = inWindow;
        r.Log.BusiestChangesAt = frame_;
    }
    // Example: 25 state changes in a window in which the ship covered 3 units give StillChanges
    // 25, which is more than kMostStillChanges, so Locked returns true.
    if (frame_ >= kWindowFrames && r.FlownTotal - flownBefore < kMovingDistance) {
        if (inWindow > r.Log.StillChanges) {
            r.Log.StillChanges = inWindow;
            r.Log.StillChangesAt = frame_;
        }
    }

    // The stay in the present state (waiting apart: it lasts as long as the wait drawn).
    if (pilot.State != r.State)
        r.StateSince = frame_;
    // WAIT and IDLE are left out, so a long drawn wait never counts as the longest stay.
    if (pilot.State != PILOTSTATE::WAIT && pilot.State != PILOTSTATE::IDLE && frame_ - r.StateSince > r.Log.LongestStay) {
        r.Log.LongestStay = frame_ - r.StateSince;
        r.Log.LongestStayState = pilot.State;
        r.Log.LongestStayAt = frame_;
    }

    // Waits, jumps out, returns home and raids, from the state and the ship's site.
    if (pilot.State != r.State && pilot.State == PILOTSTATE::WAIT)
        Count(r, &PILOTLOG::COUNTS::Waits);
    SITE* site = ship ? ship->CurrentSite.Get() : nullptr;
    // A site change counts only for the same ship and only onto a site; arriving at the rival's
    // own site is a return, anywhere else a jump.
    if (ship && ship == r.Ship.Get() && site != r.Site.Get() && site) {
        if (site == rival.Site())
            Count(r, &PILOTLOG::COUNTS::Returns);
        else
            Count(r, &PILOTLOG::COUNTS::Jumps);
    }
    r.Ship = ship;
    r.Site = site;
    const bool visiting = site && PlayerCompany && site == PlayerCompany->Site();
    // Raided latches for one stay at the player's site: however many attacking states follow, that
    // stay is counted as one raid. Leaving the site clears the latch.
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
        // The trigger pulls are noted at the start of the run; the run counts as fired at the
        // first SHOOT frame in which they differ, and only once.
        r.RunPulls = ship ? ship->TriggerPulls : 0;
    }
    if (r.InRun && pilot.State == PILOTSTATE::SHOOT && ship && ship->TriggerPulls != r.RunPulls) {
        ++r.Log.AttackRunsFired;
        r.InRun = false;
    }
    if (pilot.State != PILOTSTATE::ATTACK_RUN && pilot.State != PILOTSTATE::SHOOT)
        r.InRun = false;

    // The shooting state, and the dogfight, without a hit on the target.
    auto* target = dynamic_cast<DAMAGEABLE*>(pilot.Target());
    const bool fighting = pilot.State == PILOTSTATE::SHOOT || pilot.State == PILOTSTATE::DOGFIGHT;
    if (fighting && target) {
        // The two meters are summed, so a drop in either counts as a hit and restarts the no-hit
        // timer. A change of state or of target restarts it as well.
        const float condition = target->Ballistic + target->Electronic;
        if (r.State != pilot.State || target != r.ShotAt.Get() || condition < r.Condition)
            r.ShootSince = frame_;
        r.ShotAt = target;
        r.Condition = condition;
        std::uint64_t& longest = pilot.State == PILOTSTATE::SHOOT ? r.Log.ShootWithoutHit : r.Log.FightWithoutHit;
        std::uint64_t& at = pilot.State == PILOTSTATE::SHOOT ? r.Log.ShootWithoutHitAt : r.Log.FightWithoutHitAt;
        if (frame_ - r.ShootSince > longest) {
            longest = frame_ - r.ShootSince;
            at = frame_;
        }
    } else {
        // Clearing the target makes the next fight restart its timer, since no target then matches
        // it.
        r.ShotAt.Reset();
    }
    // Stored last, because every step above compares with the previous frame's state.
    r.State = pilot.State;
}

}  // namespace watch
