/*
 * Checks a full set of world links and installs it into CompanyVehicles and CargoLinks. A null
 * entry throws, naming that entry, before anything is copied.
 */
#include "game/world/world_links.h"

#include <stdexcept>
#include <string>

namespace {

template <typename ENTRY>
void Require(ENTRY entry, const char* name)
{
    if (!entry)
        throw std::invalid_argument(std::string("world link missing: ") + name);
}

}  // namespace

void InstallWorldLinks(const WORLDLINKS& links)
{
    const COMPANYVEHICLES& v = links.Vehicles;
    Require(v.CreateSuit, "CreateSuit");
    Require(v.CreateShip, "CreateShip");
    Require(v.CreateEjectionSeat, "CreateEjectionSeat");
    Require(v.LaunchEjectionSeat, "LaunchEjectionSeat");
    Require(v.CreateSky, "CreateSky");
    Require(links.Cargo.CreateFreighter, "CreateFreighter");
    Require(links.Cargo.Flash, "Flash");
    // Copying only after every check passes means a refused set leaves the earlier links
    // untouched.
    CompanyVehicles = links.Vehicles;
    CargoLinks = links.Cargo;
}
