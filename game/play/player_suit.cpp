/*
 * Runs the player company's suit mode: entering the suit, the build store round trip, and the
 * suit's commands each frame. EnterSuit first brings the view home through Travel.ReturnHome,
 * places the suit beside the ship with ShowWhereFree, and then restarts the theme and sets up the
 * suit HUD. The store takes two calls. OpenBuildStore fills StoreOrders[STORE_BUILD] and records
 * the cash as StoreOpenedWith. TakeStoreOrder later applies only the cash the store changed and
 * adds the bought items. PLAYERSUITCOMMANDS::Update reads the actions each frame and dispatches to
 * the extend, remove, place and dock helpers, which report any refusal through PostMessage.
 */
#include "game/play/player_company.h"

#include <cstdio>
#include <cstring>

#include "engine/scene/queued_message.h"
#include "engine/scene/scene.h"
#include "engine/sound/qnsound.h"
#include "engine/util/qnmath.h"
#include "game/play/player_actions.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/hud_locator.h"
#include "game/vehicles/hud_media.h"
#include "game/vehicles/site_indicator.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/suit_hud.h"
#include "game/world/cargo_port.h"
#include "game/world/collship_dock.h"
#include "game/world/enhancer.h"
#include "game/world/item_types.h"
#include "game/world/ore_processor.h"
#include "game/world/ore_storage.h"
#include "game/world/site.h"
#include "game/world/station.h"
#include "game/world/store_order.h"

using playeractions::Action;
using playeractions::kMillions;
using playeractions::Pressed;

namespace {

// Where the suit stands beside the ship when the player leaves it, in the ship's axes.
const QNVEC3 kBesideShip = {-PLAYERCOMPANY::kLeaveOffset, 0.0f, 0.0f};
// The spots tried, in the suit's base frame, when the first one is taken.
const QNVEC3 kSuitSpots[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

// Two points count as the same when every axis differs by less than 1e-4, since its square is then
// under 1e-8. The check keeps a look-at from aiming at its own position.
bool Near(const QNVEC3& a, const QNVEC3& b)
{
    const QNVEC3 d = a - b;
    return d.x * d.x < 1e-8f && d.y * d.y < 1e-8f && d.z * d.z < 1e-8f;
}
// kInventoryLimit is the number of place and sell key pairs that Update reads.
constexpr std::uint32_t kInventoryLimit = 5;
// kEnhancerLimit is the most enhancers the store tops up to, counting those on the station and
// those in the inventory.
constexpr std::uint32_t kEnhancerLimit = 6;

std::uint32_t CountOnStation(const STATION* station, std::uint32_t kind)
{
    // With no station, or a kind past KIND_LAST_STRUCTURE, the count is 0, so Counts is never
    // indexed out of range.
    return station && kind <= std::uint32_t(KIND_LAST_STRUCTURE) ? station->Counts[kind] : 0;
}

}  // namespace

void PLAYERCOMPANY::EnterSuit()
{
    if (Mode == COMPANYMODE::SUIT)
        return;
    // The view returns to the own site before the suit is placed and shown.
    Travel.ReturnHome();
    GAMENODE* suitNode = Suit();
    SUIT* suit = WornSuit();
    if (suitNode) {
        if (COLLSHIP* ship = FlownShip())
            ship->SetViewMode(VIEWMODE_OUTSIDE);
        if (suit)
            suit->SetViewMode(VIEWMODE_INSIDE);
        // The suit is placed while the ship is still the company's ship, because ShowWhereFree
        // measures from the ship's transform.
        SuitCommands.ShowWhereFree(suitNode);
    }
    COMPANY::EnterSuit();
    // The theme that BoardShip stopped starts again, unless it is already playing.
    if (QNSOUND* theme = Theme(); theme && !theme->IsPlaying())
        theme->Play(QNSOUND::kForever);
    // Without a SUIT controller, the HUD, money and inventory displays are skipped.
    if (!suit)
        return;
    if (SUITHUD* hud = suit->Hud) {
        hud->SiteIndicator->Set(View, Identity);
        // One locator points at headquarters and the other at the ship, so the player can find the
        // way back to board.
        hud->OwnLocator->SetTarget(Headquarters());
        hud->Locator->SetTarget(Ship());
    }
    suit->ShowMoney(Money());
    ShowInventory(suit);
}

void PLAYERCOMPANY::OpenBuildStore()
{
    STOREORDER& order = StoreOrders[STORE_BUILD];
    const STATION* station = SiteStation();
    // The order is rebuilt from scratch each time the store opens.
    order.Clear();
    // held counts a type both on the station and in the inventory.
    auto held = [&](std::uint32_t type) { return CountOnStation(station, type) + CountItems(type); };
    const bool underpowered = station && station->Underpowered;
    // generatorCredit is true when no generator is held at all, or when the station is
    // underpowered and none is carried. For example, one generator on an underpowered station with
    // none in the inventory still gives true.
    const bool generatorCredit = held(ITEM_GENERATOR) == 0 || (underpowered && CountItems(ITEM_GENERATOR) == 0);
    order.AddProduct(ITEM_GENERATOR, 0, generatorCredit);
    // The dock and the cargo port are listed only while none is held, with 1 and true. The
    // processor and the storage are always listed, flagged when none is held.
    if (held(ITEM_DOCK) == 0)
        order.AddProduct(ITEM_DOCK, 1, true);
    order.AddProduct(ITEM_PROCESSOR, 0, held(ITEM_PROCESSOR) == 0);
    order.AddProduct(ITEM_STORAGE, 0, held(ITEM_STORAGE) == 0);
    if (held(ITEM_CARGOPORT) == 0)
        order.AddProduct(ITEM_CARGOPORT, 1, true);
    // Enhancers are topped up to the limit. The second argument is kEnhancerLimit minus held, so 2
    // held gives 4.
    if (held(ITEM_ENHANCER) < kEnhancerLimit)
        order.AddProduct(ITEM_ENHANCER, kEnhancerLimit - held(ITEM_ENHANCER), false);
    // Capacity is the number of free inventory slots.
    order.Capacity = kInventorySize - ItemCount();
    order.Cash = Money();
    // StoreOpenedWith lets TakeStoreOrder apply only the store's own change to the cash.
    StoreOpenedWith = order.Cash;
    order.Owner = Identity;
    // Pushing the store scene only requests it. TakeStoreOrder reads the result once Pending is
    // set.
    QNSCENE::RequestPush(kStoreScene);
}

void PLAYERCOMPANY::TakeStoreOrder()
{
    STOREORDER& order = StoreOrders[STORE_BUILD];
    if (!order.Pending)
        return;
    // Pending is cleared first, so each filled order is taken only once.
    order.Pending = 0;
    // Interest, fees and cargo payments fall due in the frame the store closes as in any other.
    SetMoney(Money() + (order.Cash - StoreOpenedWith));
    // The loop is bounded by kMaxProducts as well as by ProductCount.
    for (std::uint32_t p = 0; p < order.ProductCount && p < STOREORDER::kMaxProducts; ++p) {
        const STOREPRODUCT& product = order.Products[p];
        // Each unit is added on its own at its unit price, with conditions of -1 so that PlaceItem
        // applies no damage. Enhancers get PAIR_NONE so PlaceItem picks a free colour; other items
        // get 0.
        for (std::uint32_t n = 0; n < product.Quantity; ++n)
            AddItem(product.ItemType, float(product.UnitPrice), -1.0f, -1.0f,
                    product.ItemType == ITEM_ENHANCER ? std::uint32_t(PAIR_NONE) : 0u);
    }
}

void PLAYERCOMPANY::AimedName(const STATIONPART* part, char* out, std::size_t size)
{
    // An enhancer with an in-range colour shows its colour pair. A processor or storage with a
    // non-zero amount shows that amount times kMillions to one decimal. Any other part shows its
    // bare name. snprintf cuts the text to size.
    const char* name = ItemName(static_cast<std::uint32_t>(part->Kind));
    float value = 0.0f;
    if (const auto* processor = dynamic_cast<const PROCESSOR*>(part))
        value = processor->Amount;
    else if (const auto* storage = dynamic_cast<const STORAGE*>(part))
        value = storage->StoredOre;
    if (const auto* enhancer = dynamic_cast<const ENHANCER*>(part); enhancer && enhancer->Colour < kColourPairCount)
        std::snprintf(out, size, "%s (%s)", name, ColourPairName(enhancer->Colour));
    else if (value != 0.0f)
        std::snprintf(out, size, "%s ($%.1f M)", name, value * kMillions);
    else
        std::snprintf(out, size, "%s", name);
}

void PLAYERSUITCOMMANDS::ShowWhereFree(GAMENODE* suit)
{
    QNVEC3 base = suit->GetWorldMatrix().Translation();
    // Without a ship, the suit stays where it is and faces along its own +Z axis.
    QNVEC3 face = base + QNVEC3::TransformNormal(QNVEC3(0, 0, 1), suit->GetWorldMatrix());
    if (GAMENODE* ship = company_.Ship()) {
        const QNMATRIX& m = ship->GetWorldMatrix();
        face = m.Translation();
        // With a ship, base is kLeaveOffset along the ship's −X axis, and the suit faces the
        // ship's centre.
        base = face + QNVEC3::TransformNormal(kBesideShip, m);
    }
    auto placeAt = [&](const QNVEC3& at) {
        // A spot on top of the face point has no look direction, so it is skipped and the suit
        // keeps its previous transform.
        if (Near(at, face))
            return;
        QNMATRIX m;
        m.SetLookAt(at, face, QNVEC3(0, 1, 0));
        suit->SetTransform(m);
    };
    if (company_.Ship())
        placeAt(base);
    // A zero result ends the search with the suit shown at the spot just set.
    if (suit->SetState(NODE_SHOWN, 0, true, true) == 0)
        return;
    // Round r tries the six axis directions at r × kSuitSpotStep from base. For example, round 2
    // with a step of 3 first tries 6 units along −Z.
    for (std::uint32_t round = 1; round <= PLAYERCOMPANY::kSuitSpotRounds; ++round) {
        for (const QNVEC3& spot : kSuitSpots) {
            placeAt(base + spot * (PLAYERCOMPANY::kSuitSpotStep * static_cast<float>(round)));
            if (suit->SetState(NODE_SHOWN, 0, true, true) == 0)
                return;
        }
    }
    // Boxed in everywhere: shown where the last spot put it.
    suit->SetState(NODE_SHOWN, 0, false, true);
}

void PLAYERSUITCOMMANDS::Update()
{
    STATION* station = company_.SiteStation();
    GAMENODE* suit = company_.Suit();
    SUIT* control = company_.WornSuit();
    if (control)
        control->SetProgress(company_.ProcessingProgress);
    // The station is updated only from here, on suit frames.
    if (station)
        station->Update();
    STATIONPART* aimed = station ? station->Selected.Get() : nullptr;
    if (control)
        ShowAimedName(control->StatusLine(), aimed);
    SITE* site = company_.Site();
    // Unlike the ship, which uses the ship's site, this checks the own site.
    company_.NoEnemies = !site || site->Targets().Count() == 0;

    GAMENODE* ship = company_.Ship();
    COLLECTORSHIPDOCK* dock = company_.Dock();
    // Boarding needs the suit within kBoardDistance of the ship, the ship still, and the ship not
    // held in the company's dock. A docked ship has to be released through DockCommand first.
    company_.ReadyToBoard = ship && suit &&
                            (ship->GetWorldMatrix().Translation() - suit->GetWorldMatrix().Translation()).Length() <
                                PLAYERCOMPANY::kBoardDistance &&
                            company_.IsStill(ship) && !(dock && dock->Ship() == ship && dock->Holding);
    if (control)
        ShowIndicators(control, station);
    company_.Travel.UpdateRanking(suit);

    if (Pressed(ACT_EXTEND) && aimed)
        ExtendFrame();
    if (Pressed(ACT_NEXT_CONNECTOR) && station)
        station->AdvanceMarker();
    // Removals are refused while any target is at the own site.
    if (Pressed(ACT_REMOVE)) {
        if (!company_.NoEnemies)
            company_.PostMessage("No removals when enemy ships are present");
        else
            RemoveAimed();
    }
    if (Pressed(ACT_BUILD_STORE))
        company_.OpenBuildStore();
    if (Pressed(ACT_MERCENARIES))
        QNSCENE::RequestPush(PLAYERCOMPANY::kMercenaryScene);
    // Key i, from 0 to 4, places or sells inventory slot i. PlaceItem ignores slots past
    // ItemCount.
    for (std::uint32_t i = 0; i < kInventoryLimit; ++i) {
        if (Pressed(ACT_PLACE_FIRST + i))
            PlaceItem(i);
        if (Pressed(ACT_SELL_FIRST + i))
            company_.SellItem(i);
    }
    if (Pressed(ACT_HELMET) && control)
        control->ToggleOverlay();
    if (Pressed(ACT_CALL_FREIGHTER)) {
        CARGOPORT* port = company_.SiteCargoPort();
        // The && chain tries CallFreighter only when there is a port with no freighter present.
        const bool called = port && !port->Present() && port->CallFreighter();
        company_.PostMessage(called ? "Freighter called" : "Can't call freighter");
    }
    if (Pressed(ACT_DOCK))
        DockCommand();
    // Thrust and turn come from the suit's own axes and are added on every frame.
    if (control) {
        control->AddThrust(QNVEC3(Action(ACT_SUIT_THRUST_X), Action(ACT_SUIT_THRUST_Y), Action(ACT_SUIT_THRUST_Z)));
        control->AddTurn(QNVEC3(Action(ACT_SUIT_PITCH), Action(ACT_SUIT_YAW), Action(ACT_SUIT_ROLL)));
    }
    // Boarding is checked last, after all of this frame's suit commands have run.
    if (Pressed(ACT_BOARD) && company_.ReadyToBoard)
        company_.BoardShip();
}

void PLAYERSUITCOMMANDS::ShowIndicators(SUIT* suit, const STATION* station)
{
    SUITHUD* hud = suit->Hud;
    if (!hud)
        return;
    const CARGOPORT* port = company_.SiteCargoPort();
    // The ship indicator blinks exactly while boarding is possible.
    hud->CollShipIndicator->Blinking = company_.ReadyToBoard;
    ShowOnVote(hud->CollShipIndicator, 1, company_.ReadyToBoard);
    ShowOnVote(hud->CargoShipIndicator, 1, port && port->Present());
    hud->SetOverload(station && station->Underpowered);
}

void PLAYERSUITCOMMANDS::ExtendFrame()
{
    STATION* station = company_.SiteStation();
    STATIONPART* aimed = station ? station->Selected.Get() : nullptr;
    if (!aimed)
        return;
    std::int32_t kind = 0;
    // A beam is extended with a joint and a joint with a beam. Any other aimed kind does nothing.
    if (aimed->Kind == KIND_BEAM)
        kind = KIND_JOINT;
    else if (aimed->Kind == KIND_JOINT)
        kind = KIND_BEAM;
    else
        return;
    // On failure, station->Result is turned into the posted message.
    if (!station->BuildPart(kind, StructurePrice(std::uint32_t(kind)), STATION::kNoColour))
        company_.PostMessage("%s", PlacementMessage(station->Result));
}

void PLAYERSUITCOMMANDS::RemoveAimed()
{
    STATION* station = company_.SiteStation();
    STATIONPART* part = station ? station->Selected.Get() : nullptr;
    if (!part)
        return;
    COLLECTORSHIPDOCK* dock = company_.Dock();
    // The dock cannot be removed while it holds the ship.
    if (part == dock && dock->Ship() && dock->Holding) {
        company_.PostMessage("Collector Ship currently docked");
        return;
    }
    if (auto* port = dynamic_cast<CARGOPORT*>(part); port && port->Freighter()) {
        company_.PostMessage("Freighter currently navigating toward Cargo Port");
        return;
    }
    // Beams, joints and indestructible parts do not return to the inventory, so only returnable
    // parts need a free slot.
    const bool returns = part->Kind != KIND_BEAM && part->Kind != KIND_JOINT && !part->Indestructible;
    if (returns && company_.ItemCount() >= PLAYERCOMPANY::kInventorySize) {
        company_.PostMessage("No room in inventory for this item");
        return;
    }
    // Kind, price, conditions and colour are captured before RemoveSelected takes the part off the
    // station.
    const std::int32_t kind = part->Kind;
    const float price = part->Price;
    // Each condition is a fraction of its maximum, and a part with no maximum counts as 1. For
    // example, Ballistic 30 out of 120 gives 0.25, which PlaceItem later turns back into 90
    // damage.
    const float a = part->BallisticMax > 0.0f ? part->Ballistic / part->BallisticMax : 1.0f;
    const float b = part->ElectronicMax > 0.0f ? part->Electronic / part->ElectronicMax : 1.0f;
    std::uint32_t colour = 0;
    if (kind == KIND_ENHANCER) {
        const auto* enhancer = dynamic_cast<const ENHANCER*>(part);
        // An enhancer keeps its colour when it is in range; otherwise it gets PAIR_NONE.
        colour = enhancer && enhancer->Colour < kColourPairCount ? enhancer->Colour : std::uint32_t(PAIR_NONE);
    }
    const std::uint32_t result = station->RemoveSelected();
    if (result != PLACE_OK) {
        company_.PostMessage("%s", PlacementMessage(result));
        return;
    }
    // The item is added only after the removal has succeeded.
    if (returns)
        company_.AddItem(std::uint32_t(kind), price, a, b, colour);
}

void PLAYERSUITCOMMANDS::PlaceItem(std::uint32_t index)
{
    STATION* station = company_.SiteStation();
    if (index >= company_.ItemCount() || !station)
        return;
    // The item is copied, so it stays intact until RemoveItem at the end.
    const INVENTORYITEM item = company_.Item(index);
    std::uint32_t colour = STATION::kNoColour;
    if (item.Type == ITEM_ENHANCER) {
        colour = item.ColourPair;
        // An uncoloured enhancer takes the first pair that is neither on the station nor held,
        // searching cyclically from a random start. For example, with five pairs, start 3, and
        // bits 3 and 4 taken, pair 0 is chosen.
        if (colour >= kColourPairCount) {
            const std::uint32_t taken = station->EnhancerColours | company_.EnhancerColoursHeld;
            const std::uint32_t start = std::uint32_t(RoundToInt(RandomRange(0.0f, 5.0f)));
            colour = PAIR_NONE;
            for (std::uint32_t k = 0; k < kColourPairCount && colour == PAIR_NONE; ++k) {
                const std::uint32_t c = (start + k) % kColourPairCount;
                if (!(taken & (1u << c)))
                    colour = c;
            }
            // Every pair is already in use, so nothing is built.
            if (colour == PAIR_NONE) {
                company_.PostMessage("All enhancer types already on station");
                return;
            }
        }
    }
    STATIONPART* part = station->BuildPart(std::int32_t(item.Type), item.Value, colour);
    if (!part) {
        company_.PostMessage("%s", PlacementMessage(station->Result));
        return;
    }
    // Bonuses are recomputed only after an enhancer has actually been built.
    if (item.Type == ITEM_ENHANCER)
        company_.ComputeBonuses();
    // A negative condition means undamaged. Otherwise the part is damaged down to its saved
    // fraction of the maximum.
    if (item.ConditionA >= 0.0f)
        part->DamageBallistic(part->BallisticMax * (1.0f - item.ConditionA), 0, 0);
    if (item.ConditionB >= 0.0f)
        part->DamageElectronic(part->ElectronicMax * (1.0f - item.ConditionB), 0, 0);
    // The item leaves the inventory only after the part has been built.
    company_.RemoveItem(index);
}

void PLAYERSUITCOMMANDS::DockCommand()
{
    COLLECTORSHIPDOCK* dock = company_.Dock();
    GAMENODE* ship = company_.Ship();
    COLLSHIP* control = company_.FlownShip();
    if (!dock || !ship || !control)
        return;
    // When the ship is already held, BeginDocking is called again and the delivery state is
    // cleared, except while unloading, which must not be interrupted.
    if (dock->Ship() == ship && dock->Holding) {
        if (company_.Delivery == DELIVERYSTATE::UNLOADING)
            return;
        company_.Delivery = DELIVERYSTATE::NONE;
        dock->BeginDocking();
    } else if (dock->CanDock()) {
        dock->BeginDocking();
        const std::uint32_t mask = control->OreMask();
        // A docking counts as a delivery only when the hold's ore mask fills one of the two work
        // orders.
        if (company_.WorkOrders[0].IsFilledBy(mask) || company_.WorkOrders[1].IsFilledBy(mask))
            company_.Delivery = DELIVERYSTATE::DOCKING;
    }
}

void PLAYERSUITCOMMANDS::ShowAimedName(QNQUEUEDMESSAGE* line, const STATIONPART* aimed)
{
    // The status line shows a post at its next update and keeps it until the next post, so the
    // name is there while the part is aimed at and gone the frame the aim leaves it. The message
    // line, where each line waits behind the one showing, is left to the refusals: a name
    // posted there queues behind them, outlives the aim, and takes turns with them.
    if (!line || line->ReadPos != line->WritePos)
        return;
    // When nothing is aimed at, the name stays empty, so the line is blanked once.
    char name[QNQUEUEDMESSAGE::kLineSize] = "";
    if (aimed)
        PLAYERCOMPANY::AimedName(aimed, name, sizeof name);
    // Posting only when the text changes keeps the line from being reposted on every frame.
    if (std::strcmp(line->Shown(), name) != 0)
        line->Post("%s", name);
}
