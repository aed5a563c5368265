#pragma once
/// The vehicles the companies create: the company makers (suit, collector ship, ejection seat,
/// sky) that the game's set-up hands to the world, the player's ship HUD and the makers of the
/// ship weapons.

#include "game/world/company_links.h"

/// Gives the player's ship its HUD and registers the weapon makers; call once before the
/// companies run.
void InstallVehicleMakers();
/// The company makers, for the world's links.
COMPANYVEHICLES CompanyVehicleMakers();

class QNRESOURCES;
/// Registers the media of every ship weapon (with the collector ship's media).
void LoadShipWeaponResources(QNRESOURCES& resources);
