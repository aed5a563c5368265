#pragma once
/// WORLDLINKS: what the world makes through the higher game libraries (the companies' suits,
/// collector ships, ejection seats and skies; the cargo ports' freighters and their flashes),
/// handed in once by the game's set-up. Every entry is needed: InstallWorldLinks refuses a set
/// with one left null, so a missing wire stops the program at start-up rather than doing nothing.
/// (Tests put stand-ins straight into CompanyVehicles and CargoLinks.)

#include "game/world/cargo_port.h"
#include "game/world/company_links.h"

struct WORLDLINKS {
    COMPANYVEHICLES Vehicles;
    CARGOLINKS Cargo;
};

/// Installs `links` into CompanyVehicles and CargoLinks. Throws std::invalid_argument naming the
/// first entry left null, and then installs nothing.
void InstallWorldLinks(const WORLDLINKS& links);
