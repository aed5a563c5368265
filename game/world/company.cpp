/*
 * Keeps one player company's state in a view: its money, a fixed-size inventory, two work orders,
 * and weak handles to its site, suit, collector ship and ejection seat. The constructor builds the
 * site and the suit through the CompanyVehicles makers. Update drives each frame in a set order:
 * it re-sorts processing, refreshes order bonuses, handles ship loss and the timed return from an
 * ejection to the suit, then runs the dock, delivery, cargo, running costs and interest. Delivery
 * is a small state machine in which a docked ship whose ore fills an order unloads into an idle
 * processor. Because vehicles are held by weak handle, each use fetches and null-checks them
 * first.
 */
#include "game/world/company.h"

#include "engine/scene/node_chain.h"
#include "engine/scene/scene.h"
#include "game/world/collship_dock.h"
#include "game/world/company_links.h"
#include "game/world/world_vehicle.h"
#include "game/world/item_types.h"
#include "game/world/ore_processor.h"
#include "game/world/site.h"
#include "game/world/station.h"
#include "game/world/station.h"

// The makers stay null until set-up fills them in, and each use in this file checks its maker, so
// a null maker just skips that vehicle.
COMPANYVEHICLES CompanyVehicles;

COMPANYSHIP* ShipOf(GAMENODE* node)
{
    // A cross cast that gives null when the node is null or does not implement COMPANYSHIP.
    return dynamic_cast<COMPANYSHIP*>(node);
}

namespace {

// Where the suit starts, relative to the site.
const QNVEC3 kSuitOffset = {-10.0f, 10.0f, -10.0f};
// Where the suit is put back after an ejection without a dock: off the site's origin.
const QNVEC3 kSuitBesideSite = {-15.0f, 15.0f, -15.0f};
// Where the suit returns after an ejection at a station with a collector-ship dock.
const QNVEC3 kSuitBesideDock = {-5.0f, 5.0f, -5.0f};
// The seat starts this far along the ship's z axis.
constexpr float kSeatForward = 1.6f;

std::uint32_t ResolveView(std::int32_t view, QNSCENE* scene)
{
    // A non-negative view is taken as given; a negative one means the scene's active view, or view
    // 0 when there is no scene.
    if (view >= 0)
        return static_cast<std::uint32_t>(view);
    return scene ? scene->ActiveView : 0;
}

QNSCENE* ResolveScene(QNSCENE* scene)
{
    // A null scene means the current scene.
    return scene ? scene : QNSCENE::Current;
}

}  // namespace

COMPANY::COMPANY(std::int32_t view, std::uint32_t identity, COMPANY** companies, QNSCENE* scene)
    : Companies(companies), View(ResolveView(view, ResolveScene(scene))), Identity(identity)
{
    EjectionTimer.Init(0.0);
    InterestTimer.Init(0.0);
    QNSCENE* s = ResolveScene(scene);
    // Without a view there is no site and no suit, and the company carries on without them.
    QNVIEW* v = s ? s->GetView(View) : nullptr;
    if (!v)
        return;
    auto* site = new SITE(v->Root, View, View);
    site_ = site;
    if (CompanyVehicles.CreateSuit) {
        QNMATRIX move;
        move.SetTranslationV(kSuitOffset);
        // The offset is applied in the site's frame: the site's world matrix times the
        // translation.
        suit_ = CompanyVehicles.CreateSuit(site, site->GetWorldMatrix() * move, Identity);
    }
}

COMPANY::~COMPANY() = default;

COMPANYSHIP* COMPANY::ShipControl() const
{
    return ShipOf(ship_.Get());
}

COMPANY* COMPANY::Rival(std::uint32_t view) const
{
    // Only views 0 to 3 index the table; any other view, or no table, gives null.
    return Companies && view < 4 ? Companies[view] : nullptr;
}

void COMPANY::EnterSuit()
{
    Mode = COMPANYMODE::SUIT;
    if (COMPANYSHIP* ship = ShipControl())
        ship->SetPilotAboard(false);
}

void COMPANY::BoardShip()
{
    Mode = COMPANYMODE::SHIP;
    if (COMPANYSHIP* ship = ShipControl())
        ship->SetPilotAboard(true);
}

void COMPANY::Eject()
{
    GAMENODE* ship = ship_.Get();
    if (!ship)
        return;
    // Nothing happens without a ship. With one, the mode becomes EJECTING and the timer restarts
    // even if no seat is made, so Update still returns the pilot to the suit after kEjectionTime.
    Mode = COMPANYMODE::EJECTING;
    QNNODE* parent = ship->FindAncestor(QNCF_LEVEL_VIEWROOT);
    if (CompanyVehicles.CreateEjectionSeat && parent) {
        QNMATRIX forward;
        forward.SetTranslation(0.0f, 0.0f, kSeatForward);
        // The offset comes before the ship's world matrix, so the seat starts kSeatForward along
        // the ship's own z axis.
        GAMENODE* seat = CompanyVehicles.CreateEjectionSeat(parent, forward * ship->GetWorldMatrix(), Identity);
        seat_ = seat;
        if (seat) {
            // Collision with the ship's tree is turned off so the seat does not strike the ship it
            // is leaving.
            seat->SetTreeCollision(ship, false);
            seat->SetState(NODE_SHOWN, 0, false, true);
            if (CompanyVehicles.LaunchEjectionSeat)
                CompanyVehicles.LaunchEjectionSeat(seat, ship);
        }
    }
    EjectionTimer.Restart();
}

void COMPANY::AddMoney(float amount)
{
    money_ += amount;
}

void COMPANY::SetMoney(float amount)
{
    money_ = amount;
}

void COMPANY::SetShip(GAMENODE* ship)
{
    ship_ = ship;
}

bool COMPANY::AddItem(std::uint32_t type, float value, float conditionA, float conditionB, std::uint32_t colourPair)
{
    // Items fill slots 0 to itemCount_-1 in the order they were added; a full inventory refuses
    // the item.
    if (itemCount_ >= kInventorySize)
        return false;
    INVENTORYITEM& item = inventory_[itemCount_++];
    item.Type = type;
    item.ColourPair = colourPair;
    item.Value = value;
    item.ConditionA = conditionA;
    item.ConditionB = conditionB;
    // Each colour pair has one bit, so pairs at or past kColourPairCount are stored but not
    // tracked.
    if (type == ITEM_ENHANCER && colourPair < kColourPairCount)
        EnhancerColoursHeld |= 1u << colourPair;
    return true;
}

INVENTORYITEM COMPANY::RemoveItem(std::uint32_t index)
{
    // An index past the end gives a default item and changes nothing.
    if (index >= itemCount_)
        return INVENTORYITEM();
    const INVENTORYITEM item = inventory_[index];
    // Later items move down one place, keeping their order: removing index 1 of three moves item 2
    // into slot 1, and the freed last slot is reset.
    for (std::uint32_t i = index + 1; i < itemCount_; ++i)
        inventory_[i - 1] = inventory_[i];
    --itemCount_;
    inventory_[itemCount_] = INVENTORYITEM();
    if (item.Type == ITEM_ENHANCER && item.ColourPair < kColourPairCount)
        EnhancerColoursHeld &= ~(1u << item.ColourPair);
    return item;
}

float COMPANY::SellItem(std::uint32_t index)
{
    const INVENTORYITEM item = RemoveItem(index);
    // Proceeds are half the value, scaled by ConditionA when it is not negative: value 200 at
    // condition 0.8 gives 80, and a negative condition leaves it at 100.
    float proceeds = item.Value * 0.5f;
    if (item.ConditionA >= 0.0f)
        proceeds *= item.ConditionA;
    AddMoney(proceeds);
    return proceeds;
}

std::uint32_t COMPANY::CountItems(std::uint32_t type) const
{
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < itemCount_; ++i)
        n += inventory_[i].Type == type ? 1 : 0;
    return n;
}

STATION* COMPANY::SiteStation() const
{
    SITE* site = site_.Get();
    return site ? dynamic_cast<STATION*>(site->Station.Get()) : nullptr;
}

std::uint32_t COMPANY::StationEnhancerPairs() const
{
    const STATION* station = SiteStation();
    return station ? station->EnhancerColours : 0;
}

void COMPANY::PayRunningCosts()
{
    STATION* station = SiteStation();
    // The station's accrued repair cost is charged in full and its total brought back to zero, so
    // each cost is paid once.
    if (!station || station->RepairCostTotal == 0.0f)
        return;
    const float cost = station->RepairCostTotal;
    AddMoney(-cost);
    station->RepairCostTotal -= cost;
}

void COMPANY::NewWorkOrders()
{
    WorkOrders[0].Generate();
    WorkOrders[1].Generate();
    // Bonuses depend on the new orders, so they are worked out after the orders are generated.
    ComputeBonuses();
}

void COMPANY::ComputeBonuses()
{
    const std::uint32_t pairs = StationEnhancerPairs();
    WorkOrders[0].ComputeBonus(pairs);
    WorkOrders[1].ComputeBonus(pairs);
}

float COMPANY::ChargeInterest()
{
    // Only debt bears interest, and the charge is negative: at a rate of 0.1, money of -100
    // becomes -110 and 10 is returned.
    if (money_ >= 0.0f)
        return 0.0f;
    const float charge = money_ * kInterestRate;
    AddMoney(charge);
    return -charge;
}

COLLECTORSHIPDOCK* COMPANY::Dock() const
{
    STATION* station = SiteStation();
    return station ? dynamic_cast<COLLECTORSHIPDOCK*>(station->Dock.Get()) : nullptr;
}

bool COMPANY::BuyCollectorShip()
{
    COLLECTORSHIPDOCK* dock = Dock();
    SITE* site = site_.Get();
    // A dock, a site and a maker are all needed. The price is charged only after the maker returns
    // a ship, so a failed build costs nothing, and FreeShip waives the price.
    if (!dock || !site || !CompanyVehicles.CreateShip)
        return false;
    GAMENODE* ship = CompanyVehicles.CreateShip(site, dock->DockPointMatrix(), Identity);
    if (!ship)
        return false;
    if (!FreeShip)
        AddMoney(-CollectorShipPrice());
    COMPANYSHIP* control = ShipOf(ship);
    if (control)
        control->SetViewMode(VIEWMODE_OUTSIDE);
    SetShip(ship);
    // The ship starts docked with two rack weapons, and the dock is handed the ship as its
    // damageable ship.
    if (control) {
        control->SetDocked(true);
        control->InstallWeapon(WEAPON_IRONMAN);
        control->InstallWeapon(WEAPON_CANISTER);
    }
    dock->SetShip(dynamic_cast<DAMAGEABLE*>(ship));
    return true;
}

void COMPANY::UpdateDelivery()
{
    COLLECTORSHIPDOCK* dock = Dock();
    COMPANYSHIP* ship = ShipControl();
    // Losing the dock ends any delivery: the ore aboard is cleared and fresh orders are drawn.
    if (!dock) {
        if (Delivery != DELIVERYSTATE::NONE) {
            if (ship)
                ship->SetOreMask(0);
            NewWorkOrders();
            Delivery = DELIVERYSTATE::NONE;
        }
        return;
    }
    if (!ship) {
        // The ship was lost under way: nothing to unload from, and no ship to touch.
        if (Delivery == DELIVERYSTATE::UNLOADING)
            dock->StopUnloading();
        Delivery = DELIVERYSTATE::NONE;
        return;
    }
    const std::uint32_t mask = ship->OreMask();
    // Whether each order is filled by the ore aboard is worked out once for this frame.
    const bool filled[2] = {WorkOrders[0].IsFilledBy(mask), WorkOrders[1].IsFilledBy(mask)};
    // Processors that no longer exist are dropped so that front() below refers to a live one.
    std::erase_if(IdleProcessors, [](const QNWEAK<STATIONPART>& p) { return !p.Get(); });
    switch (Delivery) {
    case DELIVERYSTATE::NONE:
        break;
    case DELIVERYSTATE::DOCKING:
        // Any of these dock states counts as the ship being in.
        if (dock->DockState == DOCKSTATE::DOCKED || dock->DockState == DOCKSTATE::UNLOADING ||
            dock->DockState == DOCKSTATE::REPAIRING)
            Delivery = DELIVERYSTATE::DOCKED;
        break;
    case DELIVERYSTATE::DOCKED:
        // Unloading starts only when some order is filled and a processor is free to take the job.
        if ((filled[0] || filled[1]) && !IdleProcessors.empty()) {
            dock->StartUnloading();
            Delivery = DELIVERYSTATE::UNLOADING;
        }
        break;
    case DELIVERYSTATE::UNLOADING: {
        const bool ready = (filled[0] || filled[1]) && !IdleProcessors.empty();
        // The unload is complete once UnloadTime reaches kUnloadTime.
        if (dock->UnloadTime() / kUnloadTime >= 1.0f) {
            // The richer order is tried first, with order 1 taken on a tie, and the other order is
            // used when it is not filled. For example, worths of 30 and 50 pick order 1.
            std::uint32_t chosen = WorkOrders[0].Worth() > WorkOrders[1].Worth() ? 0 : 1;
            if (!filled[chosen])
                chosen = 1 - chosen;
            // With no filled order or no free processor, the state is left as it is for a later
            // frame.
            if (!filled[chosen] || IdleProcessors.empty())
                break;
            // The first idle processor gets the job and leaves the idle list.
            STATIONPART* processor = IdleProcessors.front().Get();
            IdleProcessors.erase(IdleProcessors.begin());
            if (auto* p = dynamic_cast<PROCESSOR*>(processor))
                p->StartProcessing(WorkOrders[chosen].Worth());
            ship->SetOreMask(0);
            NewWorkOrders();
            Delivery = DELIVERYSTATE::NONE;
            dock->StopUnloading();
        } else if (!ready) {
            dock->StopUnloading();
            ship->SetOreMask(0);
            NewWorkOrders();
            Delivery = DELIVERYSTATE::NONE;
        }
        break;
    }
    }
}

void COMPANY::PlaceSuitAfterEjection()
{
    GAMENODE* suit = suit_.Get();
    GAMENODE* site = site_.Get();
    if (!suit || !site)
        return;
    const COLLECTORSHIPDOCK* dock = Dock();
    // The suit goes beside the dock when there is one, or else beside the site, and is turned to
    // face that point with y up.
    const QNVEC3 target = (dock ? dock->GetWorldMatrix() : site->GetWorldMatrix()).Translation();
    QNMATRIX m;
    m.SetLookAt(target + (dock ? kSuitBesideDock : kSuitBesideSite), target, QNVEC3{0.0f, 1.0f, 0.0f});
    suit->SetTransform(m);
}

void COMPANY::Update()
{
    SortProcessingChain();
    // The orders' enhancer bonus follows the pairs on the station, whatever added or took one.
    if (EnhancersChanged)
        ComputeBonuses();
    // Outside an ejection, a destroyed ship is dropped, and the pilot ejects only if flying it.
    if (Mode != COMPANYMODE::EJECTING) {
        COMPANYSHIP* ship = ShipControl();
        if (ship && ship->IsShipDestroyed()) {
            // A ship lost while choosing a destination is still flown: eject as from the ship.
            if (Mode == COMPANYMODE::SHIP || Mode == COMPANYMODE::DESTINATIONS)
                Eject();
            SetShip(nullptr);
        }
    } else if (EjectionTimer.Elapsed() > kEjectionTime) {
        PlaceSuitAfterEjection();
        EnterSuit();
        seat_.Reset();
    }
    // Delivery reads the dock state that is updated just before it.
    UpdateDock();
    UpdateDelivery();
    CargoStep();
    PayRunningCosts();
    // Interest is charged once per kInterestPeriod, timed from the last charge.
    if (InterestTimer.Elapsed() >= kInterestPeriod) {
        ChargeInterest();
        InterestTimer.Restart();
    }
}
