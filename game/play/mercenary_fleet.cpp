/*
 * Keeps the player company's mercenary ships in step with the shared MercenaryState records, one
 * MERCENARY per slot. Each frame, Update walks the slots in order. A lost ship frees its slot and
 * clears its record. An unhired slot loses its ship. A hired slot without a ship gets one through
 * Launch. Every other ship is stepped by its own MERCENARY. PlayerMercenaries reaches the fleet
 * through the PlayerCompany global.
 */
#include "game/play/mercenary_fleet.h"

#include "game/world/mercenary_state.h"
#include "game/vehicles/collship.h"
#include "game/play/mercenary.h"
#include "game/world/game_globals.h"
#include "game/play/player_company.h"
#include "game/world/site.h"

MERCENARYFLEET::MERCENARYFLEET(PLAYERCOMPANY& company) : company_(company) {}

MERCENARYFLEET::~MERCENARYFLEET() = default;

bool MERCENARYFLEET::Launch(std::uint32_t slot)
{
    const QNNODE* dock = MERCENARY::DockOf(company_);
    SITE* site = company_.Site();
    // Without a dock or a site no ship is made and the slot stays empty, so Update clears the hire
    // and tells the player.
    if (!dock || !site)
        return false;
    // A ship is placed in world axes, as at the collector-ship dock.
    const QNMATRIX place = MERCENARY::ParkingPlace(dock, slot);
    auto* ship = new COLLSHIP(site, &place, site->ViewIndex, company_.Identity);
    slots_[slot] = std::make_unique<MERCENARY>(company_, slot, ship);
    return true;
}

void MERCENARYFLEET::Update()
{
    for (std::uint32_t k = 0; k < kSlots; ++k) {
        MERCENARYRECORD& record = MercenaryState.Records[k];
        MERCENARY* mercenary = slots_[k].get();
        if (mercenary && mercenary->Lost()) {
            slots_[k].reset();
            record = MERCENARYRECORD();
            // kLostText is the format here, so the player sees slots counted from 1: slot index 0
            // is posted as "Mercenary ship 1 lost".
            company_.PostMessage(kLostText, k + 1);
            continue;
        }
        if (!record.Hired) {
            if (mercenary) {
                // The ship pointer is taken before the reset because resetting the slot destroys
                // the MERCENARY that holds it.
                COLLSHIP* ship = mercenary->Ship();
                slots_[k].reset();
                QNITEM::Destroy(ship);
            }
            continue;
        }
        if (!mercenary) {
            if (!Launch(k)) {
                record = MERCENARYRECORD();
                // The text is passed as an argument to "%s" rather than used as the format.
                company_.PostMessage("%s", kNoDockText);
            }
            continue;
        }
        mercenary->Update();
    }
}

MERCENARYFLEET* PlayerMercenaries()
{
    return PlayerCompany ? PlayerCompany->Mercenaries.get() : nullptr;
}
