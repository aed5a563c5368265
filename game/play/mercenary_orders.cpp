/*
 * Shows the computer pilot of one mercenary slot the game as the slot's MercenaryState record
 * allows, wrapping the game's own pilot world (game_, made by MakePilotWorld). Attack queries
 * (NearestFreePart, AttackedShip, Aim) look at the site the player's view shows when another
 * company owns it. The defend query (Intruders) looks only at the player's own site. The
 * PILOTWORLD overrides build the pilot's "player" from these, and the rest forward to game_. Set
 * must supply the ship first, since with no ship the attack queries yield null or AIM::NONE.
 * Nothing is cached: each query recomputes from the record and the world.
 */
#include "game/play/mercenary_orders.h"

#include <limits>

#include "game/vehicles/ai_pilot.h"
#include "game/vehicles/ai_pilot_game.h"
#include "game/vehicles/collship.h"
#include "game/world/game_globals.h"
#include "game/play/player_company.h"
#include "game/world/site.h"
#include "game/world/station.h"

MERCORDERS::MERCORDERS(PLAYERCOMPANY& company, std::uint32_t slot)
    : company_(company), slot_(slot), game_(MakePilotWorld(company))
{
}

MERCORDERS::~MERCORDERS() = default;

void MERCORDERS::Set(COLLSHIP* ship, const AIPILOT* pilot)
{
    ship_ = ship;
    pilot_ = pilot;
}

QNVEC3 MERCORDERS::ShipPosition() const
{
    const COLLSHIP* ship = ship_.Get();
    return ship ? ship->GetWorldMatrix().Translation() : QNVEC3();
}

COMPANY* MERCORDERS::AttackedCompany() const
{
    const std::uint32_t shown = ShownView();
    // When the player's view shows the player's own site there is no attacked company.
    return shown != company_.View ? CompanyOfView(shown) : nullptr;
}

bool MERCORDERS::Free(const STATIONPART* part) const
{
    if (!part || part->IsDestroyed() || part->Removal != REMOVALSTATE::NONE)
        return false;
    // A part another pilot has claimed is skipped, but the part this pilot already targets stays
    // free, so it keeps its target.
    return !AIPILOT::IsClaimed(part) || (pilot_ && pilot_->Target() == part);
}

STATIONPART* MERCORDERS::NearestFreePart() const
{
    const MERCENARYRECORD& r = Record();
    COMPANY* attacked = AttackedCompany();
    const STATION* station = attacked ? attacked->SiteStation() : nullptr;
    // Parts are attacked under "Station", "Closest" or no target choice; only "Ships" rules them
    // out.
    if (!r.AttackOn || r.AttackTarget == MERC_TARGET_SHIPS || !station || !ship_.Get())
        return nullptr;
    const QNVEC3 from = ShipPosition();
    STATIONPART* nearest = nullptr;
    // Squared distances are compared, which avoids square roots. The strict "<" keeps the first
    // part found on a tie, so the order of kAttackOrder breaks ties.
    float best = std::numeric_limits<float>::max();
    for (std::uint32_t i = 0; i < AIPILOT::kThreatKinds; ++i)
        for (STATIONPART* part : station->CollectParts(AIPILOT::kAttackOrder[i])) {
            const float d = (part->GetWorldMatrix().Translation() - from).LengthSq();
            if (Free(part) && d < best) {
                best = d;
                nearest = part;
            }
        }
    return nearest;
}

COLLSHIP* MERCORDERS::AttackedShip() const
{
    const MERCENARYRECORD& r = Record();
    COMPANY* attacked = AttackedCompany();
    if (!r.AttackOn || r.AttackTarget == MERC_TARGET_STATION || !attacked)
        return nullptr;
    auto* ship = dynamic_cast<COLLSHIP*>(attacked->Ship());
    // The ship is fought only while it is whole, out of its dock and at its company's own site.
    if (!ship || ship->IsDestroyed() || ship->Docked || ship->CurrentSite.Get() != attacked->Site())
        return nullptr;
    return ship;
}

MERCORDERS::AIM MERCORDERS::Aim() const
{
    const COLLSHIP* own = ship_.Get();
    // The pilot attacks only where its ship is: at the attacked site itself.
    if (!own || own->CurrentSite.Get() == nullptr || own->CurrentSite.Get()->ViewIndex != ShownView())
        return AIM::NONE;
    const STATIONPART* part = NearestFreePart();
    const COLLSHIP* ship = AttackedShip();
    // With only one of the two, that one is aimed at. Example: a part 30 away (900) and the ship
    // 20 away (400) give SHIP. On equal distances PARTS wins.
    if (!part || !ship)
        return part ? AIM::PARTS : ship ? AIM::SHIP : AIM::NONE;
    const QNVEC3 from = ShipPosition();
    const float toPart = (part->GetWorldMatrix().Translation() - from).LengthSq();
    const float toShip = (ship->GetWorldMatrix().Translation() - from).LengthSq();
    return toShip < toPart ? AIM::SHIP : AIM::PARTS;
}

std::vector<QNITEM*> MERCORDERS::Intruders() const
{
    std::vector<QNITEM*> out;
    const MERCENARYRECORD& r = Record();
    const SITE* site = company_.Site();
    // Defending happens only while the player's view shows the player's own site.
    if (!r.DefendOn || !site || ShownView() != company_.View)
        return out;
    const STATION* station = company_.SiteStation();
    const STATIONPART* core = station ? station->RootJoint.Get() : nullptr;
    // Distance is measured from the station's root part, or from the site's origin when there is
    // no station or root.
    const QNVEC3 centre = core ? core->GetWorldMatrix().Translation() : site->GetWorldMatrix().Translation();
    const TARGETLIST& list = site->Targets();
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        GAMENODE* node = list.Entry(i);
        if (!node || IsDestroyed(node))
            continue;
        // Example: an intruder 120 from the centre is near, because 120 <= 150. One at 200 is
        // taken only in "Chase".
        const bool near = (node->GetWorldMatrix().Translation() - centre).Length() <= kStayCloseRange;
        if (r.DefendMode == MERC_DEFEND_CHASE || near)
            out.push_back(node);
    }
    return out;
}

MERCTASK MERCORDERS::Task() const
{
    const MERCENARYRECORD& r = Record();
    // Attack wins over defend when both have something at hand.
    if (r.AttackOn && AttackedCompany() && (NearestFreePart() || AttackedShip()))
        return MERCTASK::ATTACK;
    if (r.DefendOn && !Intruders().empty())
        return MERCTASK::DEFEND;
    return MERCTASK::DUTY;
}

std::uint32_t MERCORDERS::TaskView() const
{
    return Task() == MERCTASK::ATTACK ? ShownView() : company_.View;
}

bool MERCORDERS::SceneCurrent() const
{
    return game_->SceneCurrent();
}

std::uint32_t MERCORDERS::ShownView() const
{
    return game_->ShownView();
}

std::uint32_t MERCORDERS::HomeView() const
{
    return company_.View;
}

std::uint32_t MERCORDERS::PlayerView() const
{
    // kNoView tells the pilot there is no station to attack unless Aim picks parts.
    return Aim() == AIM::PARTS ? ShownView() : kNoView;
}

QNITEM* MERCORDERS::PlayerShip() const
{
    // Attacking the ship comes first. Otherwise the first intruder is the pilot's "player", or
    // null when there is none.
    if (Aim() == AIM::SHIP)
        return AttackedShip();
    const std::vector<QNITEM*> intruders = Intruders();
    return intruders.empty() ? nullptr : intruders.front();
}

bool MERCORDERS::PlayerShipDocked() const
{
    const auto* ship = dynamic_cast<const COLLSHIP*>(PlayerShip());
    return ship && ship->Docked;
}

std::uint32_t MERCORDERS::StationThreats() const
{
    return Aim() == AIM::PARTS ? 1u : 0u;
}

void MERCORDERS::PartsOfKind(std::uint32_t view, std::int32_t kind, std::vector<QNITEM*>& out) const
{
    if (Aim() != AIM::PARTS || view != ShownView())
        return;
    const MERCENARYRECORD& r = Record();
    // Under "Station" every part of the kind comes from game_. Under "Closest" or no choice, only
    // the nearest free part counts, and only if its kind matches.
    if (r.AttackTarget == MERC_TARGET_STATION) {
        game_->PartsOfKind(view, kind, out);
        return;
    }
    if (STATIONPART* part = NearestFreePart(); part && part->Kind == kind)
        out.push_back(part);
}

std::uint32_t MERCORDERS::HomeTargetCount() const
{
    return static_cast<std::uint32_t>(Intruders().size());
}

QNITEM* MERCORDERS::HomeTarget(std::uint32_t index) const
{
    // Intruders is rebuilt on every call, so HomeTargetCount and HomeTarget agree only while the
    // target list and the record stay unchanged.
    const std::vector<QNITEM*> intruders = Intruders();
    return index < intruders.size() ? intruders[index] : nullptr;
}

bool MERCORDERS::Locate(const QNITEM* node, QNVEC3& position) const
{
    return game_->Locate(node, position);
}

bool MERCORDERS::IsDestroyed(const QNITEM* node) const
{
    return game_->IsDestroyed(node);
}

float MERCORDERS::Condition(const QNITEM* node) const
{
    return game_->Condition(node);
}

std::int32_t MERCORDERS::KindOf(const QNITEM* node) const
{
    return game_->KindOf(node);
}

std::uint32_t MERCORDERS::CompanyOf(const QNITEM* node) const
{
    return game_->CompanyOf(node);
}

void MERCORDERS::Charge(float amount)
{
    // Goes through PLAYERCOMPANY::AddMoney, so the HUD money is refreshed after a charge.
    company_.AddMoney(-amount);
}

QNVEC3 MERCORDERS::ExitPoint(std::uint32_t view) const
{
    return game_->ExitPoint(view);
}
