/*
 * Hands the world the makers for company vehicles and ship weapons. InstallVehicleMakers fills the
 * class-level maker slots of the collector ship and SHIPWEAPON, CompanyVehicleMakers packs the
 * local creators below into a COMPANYVEHICLES table, and LoadShipWeaponResources registers the
 * weapons' media. Each local creator that needs a site checks the parent with dynamic_cast and
 * takes the view index from it.
 */
#include "game/vehicles/vehicle_makers.h"

#include "game/vehicles/cheetah.h"
#include "game/vehicles/chipper.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/devastator.h"
#include "game/vehicles/em2.h"
#include "game/vehicles/ironman.h"
#include "game/vehicles/collship_hud.h"
#include "game/vehicles/comet.h"
#include "game/vehicles/ejection_seat.h"
#include "game/vehicles/stars.h"
#include "game/vehicles/suit.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/rec.h"
#include "game/world/company_links.h"
#include "game/world/site.h"

namespace {

// Returns null when the node is not a SITE, so callers must handle a failed creation; the ship
// takes the site's view and the given identity.
GAMENODE* CreateShip(GAMENODE* site, const QNMATRIX& transform, std::uint32_t identity)
{
    auto* s = dynamic_cast<SITE*>(site);
    return s ? new COLLSHIP(s, &transform, s->ViewIndex, identity) : nullptr;
}

GAMENODE* CreateSuit(GAMENODE* site, const QNMATRIX& transform, std::uint32_t identity)
{
    auto* s = dynamic_cast<SITE*>(site);
    if (!s)
        return nullptr;
    // The suit's constructor takes no identity, so it is set afterwards.
    auto* suit = new SUIT(s, &transform, s->ViewIndex);
    suit->Identity = identity;
    return suit;
}

// The comet starts on a new course around the viewer.
constexpr float kCometSpeed = 0.1f;

// The comet, when STARS made one, gets two random coordinates in -1..1 and the speed kCometSpeed.
GAMENODE* CreateSky(GAMENODE* site)
{
    auto* stars = new STARS(site, QNMATRIX());
    if (stars->Comet)
        stars->Comet->Reposition(RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f), kCometSpeed);
    return stars;
}

// The seat is always created, even off a site; in that case the identity is also used as the view
// index.
GAMENODE* CreateEjectionSeat(QNNODE* parent, const QNMATRIX& transform, std::uint32_t identity)
{
    auto* site = dynamic_cast<SITE*>(parent);
    auto* seat = new EJECTIONSEAT(parent, &transform, site ? site->ViewIndex : identity);
    seat->Identity = identity;
    return seat;
}

// Does nothing when the node is not an EJECTIONSEAT.
void LaunchEjectionSeat(GAMENODE* seat, GAMENODE* ship)
{
    if (auto* s = dynamic_cast<EJECTIONSEAT*>(seat))
        s->Launch(ship);
}

}  // namespace

void InstallVehicleMakers()
{
    COLLSHIP::HudMaker = &COLLSHIPHUD::Make;
    // Each weapon kind gets its own maker; the canister kind is built by REC.
    SHIPWEAPON::SetMaker(WEAPON_CHIPPER, &CHIPPERLAUNCHER::Make);
    SHIPWEAPON::SetMaker(WEAPON_CHEETAH, &CHEETAH::Make);
    SHIPWEAPON::SetMaker(WEAPON_DEVASTATOR, &DEVASTATOR::Make);
    SHIPWEAPON::SetMaker(WEAPON_EM2, &EM2::Make);
    SHIPWEAPON::SetMaker(WEAPON_IRONMAN, &IRONMAN::Make);
    SHIPWEAPON::SetMaker(WEAPON_CANISTER, &REC::Make);
}

COMPANYVEHICLES CompanyVehicleMakers()
{
    COMPANYVEHICLES makers;
    makers.CreateSuit = &CreateSuit;
    makers.CreateShip = &CreateShip;
    makers.CreateEjectionSeat = &CreateEjectionSeat;
    makers.LaunchEjectionSeat = &LaunchEjectionSeat;
    makers.CreateSky = &CreateSky;
    return makers;
}

void LoadShipWeaponResources(QNRESOURCES& resources)
{
    CHEETAH::LoadResources(resources);
    DEVASTATOR::LoadResources(resources);
    EM2::LoadResources(resources);
    IRONMAN::LoadResources(resources);
    REC::LoadResources(resources);
}
