/*
 * Core of the player's company. The constructor publishes the player globals, marks and limits the
 * own station, and creates the sky, the black market portal, the suit and the mercenary fleet. The
 * money, inventory and ship overrides call COMPANY first, then refresh the HUD of the vehicle the
 * player is in. PostMessage sends notices to the suit or ship HUD according to Mode. UpdateDock
 * keeps the dock and the ship linked and buys a replacement ship. Update runs the base, refills
 * the crew, tracks the cargo-port freighter, takes the store order and steps the mercenaries, then
 * hands the frame to the commands for the current Mode.
 */
#include "game/play/player_company.h"

#include <cstdio>
#include <vector>

#include "engine/scene/queued_message.h"
#include "engine/scene/scene.h"
#include "engine/scene/view.h"
#include "engine/sound/qnsound.h"
#include "game/play/mercenary_fleet.h"
#include "game/play/player_actions.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/hud_locator.h"
#include "game/vehicles/money_display.h"
#include "game/vehicles/ship_hud_link.h"
#include "game/vehicles/stars.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/suit_hud.h"
#include "game/world/arrow.h"
#include "game/world/black_market_portal.h"
#include "game/world/collship_dock.h"
#include "game/world/company_links.h"
#include "game/world/crew.h"
#include "game/world/cargo_port.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "game/world/site.h"
#include "game/world/station.h"

using playeractions::kMillions;

namespace {

// These dock states hold or service a ship. UpdateDock links a ship to the dock, or buys one, only
// in them.
bool IsDockHolding(const COLLECTORSHIPDOCK* dock)
{
    return dock->DockState == DOCKSTATE::DOCKED || dock->DockState == DOCKSTATE::UNLOADING ||
           dock->DockState == DOCKSTATE::REPAIRING;
}

}  // namespace

PLAYERCOMPANY::PLAYERCOMPANY(std::int32_t view, std::uint32_t identity, COMPANY** companies, QNSCENE* scene)
    : COMPANY(view, identity, companies, scene)
{
    PlayerCompany = this;
    PlayerView = View;
    if (STATION* station = SiteStation()) {
        station->Marker = new ARROW(station, View);
        station->Sounds = true;
        // Beams and joints of the player's station are both capped at kPlayerFrameLimit.
        station->BeamLimit = station->JointLimit = STATION::kPlayerFrameLimit;
    }
    SITE* site = Site();
    // Without a site there is no sky, portal, suit or fleet. Mercenaries stays null, which Update
    // checks.
    if (!site)
        return;
    if (CompanyVehicles.CreateSky) {
        Sky = CompanyVehicles.CreateSky(site);
        // The suit gets the sky here; SetShip later hands it to a flown ship.
        if (SUIT* suit = WornSuit())
            suit->SetSky(Sky.Get());
    }
    QNMATRIX portalAt;
    portalAt.SetTranslation(0.0f, 0.0f, BLACKMARKETPORTAL::kSiteZ);
    (new BLACKMARKETPORTAL(site, portalAt, View))->SetState(NODE_SHOWN, 0, false, true);
    site->SetState(NODE_SHOWN, 0, false, true);
    EnterSuit();
    Mercenaries = std::make_unique<MERCENARYFLEET>(*this);
}

PLAYERCOMPANY::~PLAYERCOMPANY()
{
    // The global is cleared only if it still names this company, so a newer player company is left
    // in place.
    if (PlayerCompany == this)
        PlayerCompany = nullptr;
}

SUIT* PLAYERCOMPANY::WornSuit() const
{
    return dynamic_cast<SUIT*>(Suit());
}

COLLSHIP* PLAYERCOMPANY::FlownShip() const
{
    return dynamic_cast<COLLSHIP*>(Ship());
}

HUD* PLAYERCOMPANY::HudOf(GAMENODE* vehicle)
{
    if (auto* suit = dynamic_cast<SUIT*>(vehicle))
        return suit->Hud;
    // The ship's HUD is reached through its link's node and must be a HUD to count.
    if (auto* ship = dynamic_cast<COLLSHIP*>(vehicle); ship && ship->Hud)
        return dynamic_cast<HUD*>(ship->Hud->Node());
    return nullptr;
}

QNQUEUEDMESSAGE* PLAYERCOMPANY::MessageLine() const
{
    SUIT* suit = Mode == COMPANYMODE::SUIT ? WornSuit() : nullptr;
    return suit ? suit->MessageLine() : nullptr;
}

void PLAYERCOMPANY::PostMessage(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // Only one branch runs, so the va_list is consumed at most once. In any mode other than suit
    // or ship the line is dropped.
    if (QNQUEUEDMESSAGE* line = MessageLine()) {
        line->PostV(format, args);
    } else if (COLLSHIP* ship = FlownShip(); ship && ship->Hud && Mode == COMPANYMODE::SHIP) {
        char text[QNQUEUEDMESSAGE::kLineSize];
        // vsnprintf truncates to kLineSize, so a long notice is cut rather than overrunning text.
        std::vsnprintf(text, sizeof text, format, args);
        ship->Hud->PostLower(text);
    }
    va_end(args);
}

float PLAYERCOMPANY::ChargeInterest()
{
    const float charged = COMPANY::ChargeInterest();
    // Example: 2,500,000 charged times kMillions shows "$2.5M". Nothing is posted when no interest
    // was charged.
    if (charged > 0.0f)
        PostMessage("Charged $%.1fM interest (%.1f%%)", charged * kMillions, kInterestRate * 100.0f);
    return charged;
}

float PLAYERCOMPANY::SellItem(std::uint32_t index)
{
    // An out-of-range index goes to the base without a notice. The name is read before the base
    // sale so the notice names the item sold.
    if (index >= ItemCount())
        return COMPANY::SellItem(index);
    const char* name = ItemName(Item(index).Type);
    const float proceeds = COMPANY::SellItem(index);
    PostMessage("Sold %s for $%.1fM", name, proceeds * kMillions);
    return proceeds;
}

void PLAYERCOMPANY::ShowMoney()
{
    GAMENODE* vehicle = nullptr;
    if (Mode == COMPANYMODE::SUIT)
        vehicle = Suit();
    else if (Mode == COMPANYMODE::SHIP || Mode == COMPANYMODE::DESTINATIONS)
        vehicle = Ship();  // the ship HUD stays on screen while the destination list is open
    if (HUD* hud = HudOf(vehicle); hud && hud->Money)
        hud->Money->SetValue(Money());
}

void PLAYERCOMPANY::AddMoney(float amount)
{
    COMPANY::AddMoney(amount);
    // The base sets the money first so the HUD shows the new amount. SetMoney below follows the
    // same order.
    ShowMoney();
}

void PLAYERCOMPANY::SetMoney(float amount)
{
    COMPANY::SetMoney(amount);
    ShowMoney();
}

GAMENODE* PLAYERCOMPANY::Headquarters() const
{
    const STATION* station = SiteStation();
    const std::vector<STATIONPART*> parts =
        station ? station->CollectParts(KIND_HEADQUARTERS, 1) : std::vector<STATIONPART*>();
    return parts.empty() ? nullptr : parts.front();
}

void PLAYERCOMPANY::ShowInventory(SUIT* suit)
{
    suit->ClearInventory();
    for (std::uint32_t i = 0; i < ItemCount(); ++i)
        suit->ShowInventoryItem(Item(i).Type);
}

bool PLAYERCOMPANY::AddItem(std::uint32_t type, float value, float conditionA, float conditionB,
                            std::uint32_t colourPair)
{
    if (!COMPANY::AddItem(type, value, conditionA, conditionB, colourPair))
        return false;
    // Outside the suit the HUD is not touched; entering the suit gives it the inventory.
    if (Mode == COMPANYMODE::SUIT)
        if (SUIT* suit = WornSuit())
            suit->ShowInventoryItem(type);
    return true;
}

INVENTORYITEM PLAYERCOMPANY::RemoveItem(std::uint32_t index)
{
    const INVENTORYITEM item = COMPANY::RemoveItem(index);
    // A Type of 0 is taken as nothing removed. Otherwise the suit list is rebuilt whole, since the
    // remaining items shift.
    if (item.Type != 0 && Mode == COMPANYMODE::SUIT)
        if (SUIT* suit = WornSuit())
            ShowInventory(suit);
    return item;
}

void PLAYERCOMPANY::SetShip(GAMENODE* ship)
{
    COMPANY::SetShip(ship);
    // In the suit the locators are retargeted even for a null ship, which clears the ship locator.
    if (SUIT* suit = WornSuit(); suit && suit->Hud && Mode == COMPANYMODE::SUIT) {
        suit->Hud->OwnLocator->SetTarget(Headquarters());
        suit->Hud->Locator->SetTarget(ship);
    }
    if (!ship)
        return;
    if (auto* damageable = dynamic_cast<DAMAGEABLE*>(ship))
        damageable->Active = true;
    ship->SetState(NODE_SHOWN, 0, false, true);
    // The sky follows the ship while the player flies it, and goes with it through a jump.
    if (COLLSHIP* flown = FlownShip())
        flown->SetSky(Sky.Get());
    // The dock is linked only for a non-null ship, since the function returns early otherwise.
    if (COLLECTORSHIPDOCK* dock = Dock())
        dock->SetShip(dynamic_cast<DAMAGEABLE*>(ship));
}

bool PLAYERCOMPANY::BuyCollectorShip()
{
    // FreeShip is read before the base call so the notice reflects whether this purchase was free.
    const bool free = FreeShip;
    if (!COMPANY::BuyCollectorShip())
        return false;
    if (Mode == COMPANYMODE::SUIT && !free)
        PostMessage("Purchased new Collector Ship for $%.1f M", CollectorShipPrice() * kMillions);
    if (COLLSHIP* ship = FlownShip()) {
        ship->SetZoomEquipped(true);
        // Both meters and their maxima start at kBoughtCondition, 70.
        ship->BallisticMax = ship->ElectronicMax = kBoughtCondition;
        ship->Ballistic = ship->Electronic = kBoughtCondition;
    }
    return true;
}

QNSOUND* PLAYERCOMPANY::Theme() const
{
    const SITE* site = Site();
    const QNSCENE* scene = site && site->View ? site->View->Scene : nullptr;
    return scene ? scene->Resources.SoundIfAny(kThemeSound) : nullptr;
}

void PLAYERCOMPANY::UpdateDock()
{
    COLLECTORSHIPDOCK* dock = Dock();
    if (!dock)
        return;
    GAMENODE* ship = Ship();
    COLLSHIP* flown = FlownShip();
    // When a destroyed dock held the ship, dock and company drop the ship before it is destroyed,
    // so neither keeps a pointer to it.
    if (dock->IsDestroyed() && ship && dock->Ship() == ship && dock->Holding) {
        dock->SetShip(nullptr);
        SetShip(nullptr);
        QNITEM::Destroy(ship);
        return;
    }
    if (dock->IsDestroyed())
        return;
    const bool holdingState = IsDockHolding(dock);
    if (ship) {
        // A ship is linked to an empty dock only in a holding state. A linked ship is let go once
        // the flown ship is destroyed.
        if (!dock->Ship() && holdingState) {
            dock->BeginDocking();
            dock->SetShip(dynamic_cast<DAMAGEABLE*>(ship));
        } else if (dock->Ship() && flown && flown->IsShipDestroyed()) {
            dock->SetShip(nullptr);
        }
        return;
    }
    bool bought = false;
    // With no ship, one is bought only for an empty, holding dock and never while ejecting.
    // Clearing FreeShip after a purchase makes only the first replacement free.
    if (!dock->Ship() && holdingState && Mode != COMPANYMODE::EJECTING) {
        bought = BuyCollectorShip();
        if (bought)
            FreeShip = false;
    }
    // With no purchase, a waiting or docked dock starts docking again and any stale ship link is
    // dropped.
    if (!bought && (dock->DockState == DOCKSTATE::WAITING || dock->DockState == DOCKSTATE::DOCKED))
        dock->BeginDocking();
    if (!bought && dock->Ship())
        dock->SetShip(nullptr);
}

void PLAYERCOMPANY::Update()
{
    COMPANY::Update();
    if (SITE* site = Site())
        if (site->Crew && site->Crew->MemberCount() == 0)
            site->Crew->SetCount(kCrewSize);
    const CARGOPORT* port = SiteCargoPort();
    if (!port || !port->Present())
        WatchedFreighter.Reset();
    else if (!WatchedFreighter.Get())
        WatchedFreighter = port->Freighter();
    // The store order is taken before the fleet steps, as MERCENARYFLEET::Update expects.
    TakeStoreOrder();
    if (Mercenaries)
        Mercenaries->Update();
    SITE* shipSite = Travel.ShipSite();
    // Without a ship the player counts as at the own site.
    AtOwnSite = !Ship() || shipSite == Site();
    switch (Mode) {
    case COMPANYMODE::SUIT:
        SuitCommands.Update();
        break;
    case COMPANYMODE::SHIP:
        ShipCommands.Update();
        break;
    case COMPANYMODE::DESTINATIONS:
        Travel.UpdateDestinations();
        break;
    default:
        break;
    }
}
