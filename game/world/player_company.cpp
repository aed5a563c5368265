/*
 * Runs the player's company each frame: reads input actions, sends them to suit, ship or
 * destination handling by Mode, and reports results on HUD message lines. PLAYERCOMPANY wraps
 * COMPANY calls for money, items, ship purchase and boarding so each change also refreshes the
 * visible HUD. The global PlayerControls holds optional hooks into vehicle HUD and flight code,
 * each checked for null before use. Update runs the base update, crew refill, freighter watch and
 * store-order intake before the mode handler. EnterSuit, BoardShip and Eject move the views, sky
 * and message line between vehicles, and several flags such as ReadyToBoard and HyperjumpEnabled
 * carry across frames.
 */
#include "game/world/player_company.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/input/qninputmap.h"
#include "engine/sound/qnsound.h"
#include "engine/scene/queued_message.h"
#include "engine/scene/view.h"
#include "engine/scene/scene.h"
#include "engine/util/qnmath.h"
#include "game/world/arrow.h"
#include "game/world/black_market_portal.h"
#include "game/world/cargo_port.h"
#include "game/world/collship_dock.h"
#include "game/world/enhancer.h"
#include "game/world/ore_processor.h"
#include "game/world/ore_storage.h"
#include "game/world/company_links.h"
#include "game/world/crew.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "game/world/mercenary_crew.h"
#include "game/world/player_controls.h"
#include "game/world/site.h"
#include "game/world/station.h"
#include "game/world/store_order.h"
#include "game/world/suit_control.h"
#include "game/world/world_vehicle.h"

// Table of optional hooks; every call site checks the member first, so an unset hook silently
// skips that HUD or flight effect.
PLAYERCONTROLS PlayerControls;

namespace {

// Scales dollar amounts for "$%.1fM" text: 3,400,000 * 0.000001 gives 3.4, shown as "$3.4M".
constexpr float kMillions = 0.000001f;

// Where the suit stands beside the ship when the player leaves it, in the ship's axes.
const QNVEC3 kBesideShip = {-5.0f, 0.0f, 0.0f};
// The spots tried, in the suit's base frame, when the first one is taken.
const QNVEC3 kSuitSpots[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

// True when every axis differs by less than 1e-4 (its square under 1e-8); used to avoid a look-at
// matrix whose eye and target coincide.
bool Near(const QNVEC3& a, const QNVEC3& b)
{
    const QNVEC3 d = a - b;
    return d.x * d.x < 1e-8f && d.y * d.y < 1e-8f && d.z * d.z < 1e-8f;
}
// Number of place/sell key pairs read in UpdateSuit; inventory slots past this have no key.
constexpr std::uint32_t kInventoryLimit = 5;
// Most enhancers the build store offers, counting those on the station and in inventory together.
constexpr std::uint32_t kEnhancerLimit = 6;

// Current analog value of an action in the global input map; zero is read as not pressed.
float Action(std::uint32_t action)
{
    return QNINPUTMAP::Value(action);
}

bool Pressed(std::uint32_t action)
{
    return Action(action) != 0.0f;
}

// Zeroes the bound value so later readers in the same frame see the action as released; an unbound
// action is ignored.
void ClearAction(std::uint32_t action)
{
    if (QNINPUTBINDING* b = QNINPUTMAP::Binding(action))
        b->Value = 0.0f;
}

// The dock states in which a ship counts as sitting in the dock.
bool IsDockHolding(const COLLECTORSHIPDOCK* dock)
{
    return dock->DockState == DOCKSTATE::DOCKED || dock->DockState == DOCKSTATE::UNLOADING ||
           dock->DockState == DOCKSTATE::REPAIRING;
}

// Guards the Counts array: a missing station or a kind above KIND_LAST_STRUCTURE counts as zero.
std::uint32_t CountOnStation(const STATION* station, std::uint32_t kind)
{
    return station && kind <= std::uint32_t(KIND_LAST_STRUCTURE) ? station->Counts[kind] : 0;
}

}  // namespace

// Registers this object as the global PlayerCompany and its view, then marks the home station with
// an arrow, sounds and the player frame limit. With no site it stops there, skipping sky, portal,
// suit and mercenaries. The sky is made before EnterSuit so the suit receives it.
PLAYERCOMPANY::PLAYERCOMPANY(std::int32_t view, std::uint32_t identity, COMPANY** companies, QNSCENE* scene)
    : COMPANY(view, identity, companies, scene)
{
    PlayerCompany = this;
    PlayerView = View;
    if (STATION* station = SiteStation()) {
        station->Marker = new ARROW(station, View);
        station->Sounds = true;
        station->BeamLimit = station->JointLimit = STATION::kPlayerFrameLimit;
    }
    SITE* site = Site();
    if (!site)
        return;
    // The sky exists only when the vehicle factory supplies CreateSky.
    if (CompanyVehicles.CreateSky) {
        Sky = CompanyVehicles.CreateSky(site);
        if (SUITCONTROL* suit = SuitControlOf(Suit()))
            suit->SetSky(Sky.Get());
    }
    QNMATRIX portalAt;
    portalAt.SetTranslation(0.0f, 0.0f, BLACKMARKETPORTAL::kSiteZ);
    (new BLACKMARKETPORTAL(site, portalAt, View))->SetState(3, 0, false, true);
    site->SetState(3, 0, false, true);
    // Places the suit and builds its HUD so the company starts on foot.
    EnterSuit();
    if (MERCENARYCREW::Make)
        Mercenaries.reset(MERCENARYCREW::Make(*this));
}

PLAYERCOMPANY::~PLAYERCOMPANY()
{
    if (PlayerCompany == this)
        PlayerCompany = nullptr;
}

// Only suit and ship modes have a registered line; other modes get null here.
QNQUEUEDMESSAGE* PLAYERCOMPANY::MessageLine() const
{
    switch (Mode) {
    case COMPANYMODE::SUIT:
        return HudLines[HUD_SUIT].Get();
    case COMPANYMODE::SHIP:
        return HudLines[HUD_SHIP].Get();
    default:
        return nullptr;
    }
}

// Formats printf-style text onto the current mode's line. In ship mode without a registered line,
// the text is formatted into a kLineSize buffer, truncated if longer, and handed to the ship hook.
// In any other mode with no line the message is dropped.
void PLAYERCOMPANY::PostMessage(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    if (QNQUEUEDMESSAGE* line = MessageLine()) {
        line->PostV(format, args);
    } else if (Mode == COMPANYMODE::SHIP && Ship() && PlayerControls.ShipMessage) {
        // The ship's own HUD when it registered no line here.
        char text[QNQUEUEDMESSAGE::kLineSize];
        std::vsnprintf(text, sizeof text, format, args);
        PlayerControls.ShipMessage(Ship(), text);
    }
    va_end(args);
}

float PLAYERCOMPANY::ChargeInterest()
{
    // Only a positive charge is announced, with the rate shown as a percent: a rate of 0.05 prints
    // "5.0%".
    const float charged = COMPANY::ChargeInterest();
    if (charged > 0.0f)
        PostMessage("Charged $%.1fM interest (%.1f%%)", charged * kMillions, kInterestRate * 100.0f);
    return charged;
}

float PLAYERCOMPANY::SellItem(std::uint32_t index)
{
    // Out-of-range indexes go to the base without a message.
    if (index >= ItemCount())
        return COMPANY::SellItem(index);
    // The name is taken before the base call, while index still refers to the item being sold.
    const char* name = ItemName(Item(index).Type);
    const float proceeds = COMPANY::SellItem(index);
    PostMessage("Sold %s for $%.1fM", name, proceeds * kMillions);
    return proceeds;
}

// Shows the balance on whichever HUD is visible: the suit HUD in suit mode, the ship HUD in ship
// or destination mode; other modes show nothing.
void PLAYERCOMPANY::ShowMoney()
{
    if (Mode == COMPANYMODE::SUIT) {
        if (SUITCONTROL* suit = SuitControlOf(Suit()))
            suit->ShowMoney(Money());
    } else if (Mode == COMPANYMODE::SHIP || Mode == COMPANYMODE::DESTINATIONS) {
        // The ship HUD stays on screen while the destination list is open.
        if (GAMENODE* ship = Ship(); ship && PlayerControls.ShowMoney)
            PlayerControls.ShowMoney(ship, Money());
    }
}

void PLAYERCOMPANY::AddMoney(float amount)
{
    // AddMoney and SetMoney both redraw the balance, so every change made through them reaches the
    // HUD.
    COMPANY::AddMoney(amount);
    ShowMoney();
}

void PLAYERCOMPANY::SetMoney(float amount)
{
    COMPANY::SetMoney(amount);
    ShowMoney();
}

// Returns the front of the home station's headquarters list, or null with no station or no
// headquarters; used as an arrow target for the suit.
GAMENODE* PLAYERCOMPANY::Headquarters() const
{
    const STATION* station = SiteStation();
    const std::vector<STATIONPART*> parts =
        station ? station->CollectParts(KIND_HEADQUARTERS, 1) : std::vector<STATIONPART*>();
    return parts.empty() ? nullptr : parts.front();
}

bool PLAYERCOMPANY::AddItem(std::uint32_t type, float value, float conditionA, float conditionB,
                            std::uint32_t colourPair)
{
    if (!COMPANY::AddItem(type, value, conditionA, conditionB, colourPair))
        return false;
    // Only suit mode shows the new item; the suit inventory is redrawn in full on the next
    // EnterSuit.
    if (Mode == COMPANYMODE::SUIT)
        if (SUITCONTROL* suit = SuitControlOf(Suit()))
            suit->ShowInventoryItem(type);
    return true;
}

INVENTORYITEM PLAYERCOMPANY::RemoveItem(std::uint32_t index)
{
    const INVENTORYITEM item = COMPANY::RemoveItem(index);
    // A Type of 0 means nothing was removed. Instead of clearing one slot, the suit list is
    // rebuilt from every remaining item so shown positions follow Item(i) order.
    if (item.Type != 0 && Mode == COMPANYMODE::SUIT)
        if (SUITCONTROL* suit = SuitControlOf(Suit())) {
            suit->ClearInventory();
            for (std::uint32_t i = 0; i < ItemCount(); ++i)
                suit->ShowInventoryItem(Item(i).Type);
        }
    return item;
}

void PLAYERCOMPANY::SetShip(GAMENODE* ship)
{
    // The base is set first so the suit arrows and the later steps see the new ship; a null ship
    // only updates the arrows.
    COMPANY::SetShip(ship);
    if (Mode == COMPANYMODE::SUIT && PlayerControls.SetSuitArrows)
        if (GAMENODE* suit = Suit())
            PlayerControls.SetSuitArrows(suit, Headquarters(), ship);
    if (!ship)
        return;
    if (auto* damageable = dynamic_cast<DAMAGEABLE*>(ship))
        damageable->Active = true;
    ship->SetState(3, 0, false, true);
    // The sky follows the ship while the player flies it, and goes with it through a jump.
    if (COMPANYSHIP* control = ShipOf(ship))
        control->SetSky(Sky.Get());
    // The dock gets the ship as DAMAGEABLE, which is null for a ship that is not one.
    if (COLLECTORSHIPDOCK* dock = Dock())
        dock->SetShip(dynamic_cast<DAMAGEABLE*>(ship));
}

bool PLAYERCOMPANY::BuyCollectorShip()
{
    // Captured before the purchase so the price message appears only for a purchase that was not
    // free.
    const bool free = FreeShip;
    if (!COMPANY::BuyCollectorShip())
        return false;
    if (Mode == COMPANYMODE::SUIT && !free)
        PostMessage("Purchased new Collector Ship for $%.1f M", CollectorShipPrice() * kMillions);
    // A newly bought ship gets zoom equipment and the kBoughtCondition condition.
    if (GAMENODE* ship = Ship()) {
        if (PlayerControls.SetZoomEquipped)
            PlayerControls.SetZoomEquipped(ship, true);
        if (PlayerControls.SetShipCondition)
            PlayerControls.SetShipCondition(ship, kBoughtCondition);
    }
    return true;
}

// Places the suit where it fits. Without a ship the suit is tested where it stands, facing its own
// +Z. With a ship it goes kBesideShip from the ship centre in the ship's axes and faces that
// centre. A zero result from SetState with the third argument true is taken as a fit and ends the
// search.
void PLAYERCOMPANY::ShowSuitWhereFree(GAMENODE* suit)
{
    QNVEC3 base = suit->GetWorldMatrix().Translation();
    QNVEC3 face = base + QNVEC3::TransformNormal(QNVEC3(0, 0, 1), suit->GetWorldMatrix());
    if (GAMENODE* ship = Ship()) {
        const QNMATRIX& m = ship->GetWorldMatrix();
        face = m.Translation();
        base = face + QNVEC3::TransformNormal(kBesideShip, m);
    }
    // Skipped when the spot equals the face point, since the look-at would have no direction.
    auto placeAt = [&](const QNVEC3& at) {
        if (Near(at, face))
            return;
        QNMATRIX m;
        m.SetLookAt(at, face, QNVEC3(0, 1, 0));
        suit->SetTransform(m);
    };
    if (Ship())
        placeAt(base);
    if (suit->SetState(3, 0, true, true) == 0)
        return;
    // Tries six axis offsets per round, each scaled by kSuitSpotStep times the round and added to
    // base without rotation: with step 2, round 3 puts the first spot at base + (0, 0, -6).
    for (std::uint32_t round = 1; round <= kSuitSpotRounds; ++round) {
        for (const QNVEC3& spot : kSuitSpots) {
            placeAt(base + spot * (kSuitSpotStep * static_cast<float>(round)));
            if (suit->SetState(3, 0, true, true) == 0)
                return;
        }
    }
    // Boxed in everywhere: shown where the last spot put it.
    suit->SetState(3, 0, false, true);
}

void PLAYERCOMPANY::ReturnHome()
{
    // ReturnSite is cleared at once so the return happens only once per recorded trip.
    SITE* away = ReturnSite.Get();
    SITE* home = Site();
    ReturnSite.Reset();
    if (!away || !home || away == home)
        return;
    // Falls back to QNSCENE::Current when the home site has no view or scene.
    QNSCENE* scene = home->View && home->View->Scene ? home->View->Scene : QNSCENE::Current;
    if (scene)
        scene->ViewMask &= ~(1u << away->ViewIndex);
    away->SetState(2, 0, false, false);
    home->SetState(3, 0, false, false);
    // A MoveSky hook takes precedence; otherwise the sky is attached directly to the home site.
    if (GAMENODE* sky = Sky.Get()) {
        if (PlayerControls.MoveSky)
            PlayerControls.MoveSky(sky, home);
        else
            sky->AttachWithState(home, 3, 0, false, true);
    }
    // The home view is made active and visible last, after the away site is switched off.
    if (scene) {
        scene->ActiveView = home->ViewIndex;
        scene->ViewMask |= 1u << home->ViewIndex;
    }
}

void PLAYERCOMPANY::EnterSuit()
{
    // Already on foot: the call does nothing, so repeated presses neither move the suit nor
    // restart the theme.
    if (Mode == COMPANYMODE::SUIT)
        return;
    // Returns to the home site first so the suit appears there and not at the site the ship
    // visited.
    ReturnHome();
    GAMENODE* suitNode = Suit();
    if (suitNode) {
        if (COMPANYSHIP* ship = ShipControl())
            ship->SetViewMode(2);
        if (auto* vehicle = dynamic_cast<WORLDVEHICLE*>(suitNode))
            vehicle->SetViewMode(1);
        ShowSuitWhereFree(suitNode);
    }
    COMPANY::EnterSuit();
    // The theme restarts only when it is not already playing.
    if (QNSOUND* theme = Theme(); theme && !theme->IsPlaying())
        theme->Play(QNSOUND::kForever);
    SUITCONTROL* suit = SuitControlOf(suitNode);
    if (!suit)
        return;
    // Registering the suit's line routes PostMessage to the suit HUD from now on.
    HudLines[HUD_SUIT] = suit->MessageLine();
    if (PlayerControls.SetHudSite)
        PlayerControls.SetHudSite(suitNode, View, Identity);
    if (PlayerControls.SetSuitArrows)
        PlayerControls.SetSuitArrows(suitNode, Headquarters(), Ship());
    suit->ShowMoney(Money());
    // Inventory and money are redrawn in full, since AddItem and RemoveItem update the suit HUD
    // only while in suit mode.
    suit->ClearInventory();
    for (std::uint32_t i = 0; i < ItemCount(); ++i)
        suit->ShowInventoryItem(Item(i).Type);
}

void PLAYERCOMPANY::BoardShip()
{
    // Already aboard: the call does nothing.
    if (Mode == COMPANYMODE::SHIP)
        return;
    if (QNSOUND* theme = Theme())
        theme->Stop();
    if (GAMENODE* suit = Suit()) {
        if (auto* vehicle = dynamic_cast<WORLDVEHICLE*>(suit))
            vehicle->SetViewMode(0);
        suit->SetState(2, 0, false, true);
    }
    if (COMPANYSHIP* control = ShipControl())
        control->SetViewMode(1);
    // The cockpit's HUD is new: it shows the company's site, the site the ship is at, the money
    // and the orders.
    if (GAMENODE* ship = Ship()) {
        if (PlayerControls.SetHudSite)
            PlayerControls.SetHudSite(ship, View, Identity);
        // The target site's identity is the host company's Identity, or the view index itself when
        // no company owns that view.
        if (const SITE* at = ShipSite(); at && PlayerControls.SetTargetSite) {
            const COMPANY* host = CompanyOfView(at->ViewIndex);
            PlayerControls.SetTargetSite(ship, at->ViewIndex, host ? host->Identity : at->ViewIndex);
        }
        if (PlayerControls.ShowMoney)
            PlayerControls.ShowMoney(ship, Money());
        if (PlayerControls.SetWorkOrders)
            PlayerControls.SetWorkOrders(ship, &WorkOrders[0], &WorkOrders[1]);
    }
    // Throttle is zeroed before boarding so the ship does not take off on stale throttle input.
    if (QNINPUTBINDING* throttle = QNINPUTMAP::Binding(ACT_THROTTLE))
        throttle->Value = 0.0f;
    COMPANY::BoardShip();
}

// Without a ship nothing happens. A ship away from home is recorded in ReturnSite so the next
// EnterSuit brings the player back. After the base ejection, any old eject camera is destroyed and
// a new one is placed above the ship, looking along its nose; no view-root ancestor means no
// camera.
void PLAYERCOMPANY::Eject()
{
    GAMENODE* ship = Ship();
    if (!ship)
        return;
    if (COMPANYSHIP* control = ShipControl())
        control->SetViewMode(2);
    if (SITE* at = ShipSite(); at && at != Site())
        ReturnSite = at;
    COMPANY::Eject();
    QNNODE* parent = ship->FindAncestor(QNCF_LEVEL_VIEWROOT);
    if (!parent)
        return;
    QNITEM::Destroy(EjectCamera.Get());
    const QNMATRIX world = ship->GetWorldMatrix();
    QNMATRIX tilt;
    // kEjectCameraTilt is in degrees; 0.017453293 is pi/180, converting it to radians.
    tilt.SetRotationX(kEjectCameraTilt * 0.017453293f);
    // The camera sits kEjectCameraDistance along the ship's Y axis after the tilt, and looks at a
    // point kEjectCameraLead ahead along the normalised nose direction.
    const QNVEC3 offset = QNVEC3::TransformNormal(QNVEC3(0.0f, kEjectCameraDistance, 0.0f), tilt * world);
    const QNVEC3 nose = QNVEC3::TransformNormal(QNVEC3(0.0f, 0.0f, 1.0f), world).Normalize();
    QNMATRIX eye;
    eye.SetLookAt(world.Translation() + offset, world.Translation() + nose * kEjectCameraLead, QNVEC3(0, 1, 0));
    auto* camera = new GAMENODE(parent, "CAMERA", 0, QNCF_LEVEL_PLAIN, 0, 0, &eye, 0);
    camera->SetState(3, 0, false, false);
    if (camera->View)
        camera->View->CurrentNode = camera;
    EjectCamera = camera;
}

// Null with no site, view or scene, or when the scene has no theme sound loaded.
QNSOUND* PLAYERCOMPANY::Theme() const
{
    const SITE* site = Site();
    const QNSCENE* scene = site && site->View ? site->View->Scene : nullptr;
    return scene ? scene->Resources.SoundIfAny(kThemeSound) : nullptr;
}

// An enhancer with a valid colour shows its colour pair name. Otherwise processors show Amount and
// storages StoredOre in millions, so 3,400,000 prints "<name> ($3.4 M)". A zero value shows the
// name alone.
void PLAYERCOMPANY::AimedName(const STATIONPART* part, char* out, std::size_t size)
{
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

void PLAYERCOMPANY::ShowAimedName(QNQUEUEDMESSAGE* line, const STATIONPART* aimed)
{
    // The status line shows a post at its next update and keeps it until the next post, so the
    // name is there while the part is aimed at and gone the frame the aim leaves it. The message
    // line, where each line waits behind the one showing, is left to the refusals: a name
    // posted there queues behind them, outlives the aim, and takes turns with them.
    if (!line || line->ReadPos != line->WritePos)
        return;
    char name[QNQUEUEDMESSAGE::kLineSize] = "";
    if (aimed)
        AimedName(aimed, name, sizeof name);
    // Posts only when the text changes; when the aim leaves, the empty name clears the line once.
    if (std::strcmp(line->Shown(), name) != 0)
        line->Post("%s", name);
}

bool PLAYERCOMPANY::IsStill(const GAMENODE* node) const
{
    // Still means both linear and turning speed are below kSlow.
    return node->IsSlowerThan(kSlow) && node->IsTurningSlowerThan(kSlow);
}

// Null with no ship. The ShipSite hook may name the site the ship is at; otherwise the home site
// is assumed.
SITE* PLAYERCOMPANY::ShipSite() const
{
    GAMENODE* ship = Ship();
    if (!ship)
        return nullptr;
    if (PlayerControls.ShipSite)
        if (SITE* site = PlayerControls.ShipSite(ship))
            return site;
    return Site();
}

// Keeps the dock and the company ship in step each frame. A destroyed dock holding the ship
// destroys the ship too. With a live ship, a holding dock with no ship adopts it, and a destroyed
// ship is released. With no ship, a holding empty dock buys a replacement, except while ejecting.
void PLAYERCOMPANY::UpdateDock()
{
    COLLECTORSHIPDOCK* dock = Dock();
    if (!dock)
        return;
    GAMENODE* ship = Ship();
    COMPANYSHIP* control = ShipControl();
    if (dock->IsDestroyed() && ship && dock->Ship() == ship && dock->Holding) {
        // Dock and company both drop the ship before it is destroyed, so neither keeps a pointer
        // to it.
        dock->SetShip(nullptr);
        SetShip(nullptr);
        QNITEM::Destroy(ship);
        return;
    }
    if (dock->IsDestroyed())
        return;
    const bool holdingState = IsDockHolding(dock);
    if (ship) {
        if (!dock->Ship() && holdingState) {
            dock->BeginDocking();
            dock->SetShip(dynamic_cast<DAMAGEABLE*>(ship));
        } else if (dock->Ship() && control && control->IsShipDestroyed()) {
            dock->SetShip(nullptr);
        }
        return;
    }
    bool bought = false;
    if (!dock->Ship() && holdingState && Mode != COMPANYMODE::EJECTING) {
        bought = BuyCollectorShip();
        // The first purchase here uses the free ship, after which later replacements are paid for.
        if (bought)
            FreeShip = false;
    }
    // Without a purchase, a waiting or docked dock starts docking again, and any ship the dock
    // still names is released.
    if (!bought && (dock->DockState == DOCKSTATE::WAITING || dock->DockState == DOCKSTATE::DOCKED))
        dock->BeginDocking();
    if (!bought && dock->Ship())
        dock->SetShip(nullptr);
}

void PLAYERCOMPANY::Update()
{
    COMPANY::Update();
    // An empty crew is refilled to kCrewSize every frame it is found empty.
    if (SITE* site = Site())
        if (site->Crew && site->Crew->MemberCount() == 0)
            site->Crew->SetCount(kCrewSize);
    // WatchedFreighter is cleared when the port is gone or has no freighter present; otherwise it
    // latches the first freighter seen and keeps it.
    const CARGOPORT* port = SiteCargoPort();
    if (!port || !port->Present())
        WatchedFreighter.Reset();
    else if (!WatchedFreighter.Get())
        WatchedFreighter = port->Freighter();
    // The store order is taken before mode handling so bought items and money are in place this
    // frame.
    TakeStoreOrder();
    if (Mercenaries)
        Mercenaries->Update();
    SITE* shipSite = ShipSite();
    // AtOwnSite is true with no ship, or when the ship is at the home site.
    AtOwnSite = !Ship() || shipSite == Site();
    switch (Mode) {
    case COMPANYMODE::SUIT:
        UpdateSuit();
        break;
    case COMPANYMODE::SHIP:
        UpdateShip();
        break;
    case COMPANYMODE::DESTINATIONS:
        UpdateDestinations();
        break;
    default:
        break;
    }
}

void PLAYERCOMPANY::UpdateSuit()
{
    STATION* station = SiteStation();
    GAMENODE* suit = Suit();
    SUITCONTROL* control = SuitControlOf(suit);
    if (control)
        control->SetProgress(ProcessingProgress);
    // The station is updated before Selected is read, so the aim reflects this frame.
    if (station)
        station->Update();
    STATIONPART* aimed = station ? station->Selected.Get() : nullptr;
    if (control)
        ShowAimedName(control->StatusLine(), aimed);
    SITE* site = Site();
    NoEnemies = !site || site->Targets().Count() == 0;

    GAMENODE* ship = Ship();
    COLLECTORSHIPDOCK* dock = Dock();
    // Boarding needs the ship within kBoardDistance of the suit, still, and not held in the dock.
    ReadyToBoard = ship && suit &&
                   (ship->GetWorldMatrix().Translation() - suit->GetWorldMatrix().Translation()).Length() <
                       kBoardDistance &&
                   IsStill(ship) && !(dock && dock->Ship() == ship && dock->Holding);
    if (PlayerControls.SetSuitIndicators && suit) {
        const CARGOPORT* port = SiteCargoPort();
        PlayerControls.SetSuitIndicators(suit, ReadyToBoard, port && port->Present(),
                                         station && station->Underpowered);
    }
    UpdateRanking(suit);

    if (Pressed(ACT_EXTEND) && aimed)
        ExtendFrame();
    if (Pressed(ACT_NEXT_CONNECTOR) && station)
        station->AdvanceMarker();
    // Removals are refused while the site has any targets.
    if (Pressed(ACT_REMOVE)) {
        if (!NoEnemies)
            PostMessage("No removals when enemy ships are present");
        else
            RemoveAimed();
    }
    if (Pressed(ACT_BUILD_STORE))
        OpenBuildStore();
    if (Pressed(ACT_MERCENARIES))
        QNSCENE::RequestPush(kMercenaryScene);
    // Each of the first five slots has its own place key and sell key, ACT_PLACE_FIRST + i and
    // ACT_SELL_FIRST + i.
    for (std::uint32_t i = 0; i < kInventoryLimit; ++i) {
        if (Pressed(ACT_PLACE_FIRST + i))
            PlaceItem(i);
        if (Pressed(ACT_SELL_FIRST + i))
            SellItem(i);
    }
    if (Pressed(ACT_HELMET) && control)
        control->ToggleOverlay();
    if (Pressed(ACT_CALL_FREIGHTER)) {
        CARGOPORT* port = SiteCargoPort();
        // A call is made only when no freighter is present; the result is reported either way.
        const bool called = port && !port->Present() && port->CallFreighter();
        PostMessage(called ? "Freighter called" : "Can't call freighter");
    }
    if (Pressed(ACT_DOCK))
        DockCommand();
    if (control) {
        control->AddThrust(QNVEC3(Action(ACT_SUIT_THRUST_X), Action(ACT_SUIT_THRUST_Y), Action(ACT_SUIT_THRUST_Z)));
        control->AddTurn(QNVEC3(Action(ACT_SUIT_PITCH), Action(ACT_SUIT_YAW), Action(ACT_SUIT_ROLL)));
    }
    // Boarding comes last, after every other suit action of this frame has been applied.
    if (Pressed(ACT_BOARD) && ReadyToBoard)
        BoardShip();
}

// Needs dock, ship and control. A held ship is left alone during unloading; otherwise the delivery
// state is reset and docking restarted. A ship not held starts docking when CanDock allows, and
// delivery becomes DOCKING when the ship's ore mask fills either work order.
void PLAYERCOMPANY::DockCommand()
{
    COLLECTORSHIPDOCK* dock = Dock();
    GAMENODE* ship = Ship();
    COMPANYSHIP* control = ShipControl();
    if (!dock || !ship || !control)
        return;
    if (dock->Ship() == ship && dock->Holding) {
        if (Delivery == DELIVERYSTATE::UNLOADING)
            return;
        Delivery = DELIVERYSTATE::NONE;
        dock->BeginDocking();
    } else if (dock->CanDock()) {
        dock->BeginDocking();
        const std::uint32_t mask = control->OreMask();
        if (WorkOrders[0].IsFilledBy(mask) || WorkOrders[1].IsFilledBy(mask))
            Delivery = DELIVERYSTATE::DOCKING;
    }
}

// Builds the opposite frame piece from the aimed one: a joint on a beam, a beam on a joint; any
// other part is ignored.
void PLAYERCOMPANY::ExtendFrame()
{
    STATION* station = SiteStation();
    STATIONPART* aimed = station ? station->Selected.Get() : nullptr;
    if (!aimed)
        return;
    std::int32_t kind = 0;
    if (aimed->Kind == KIND_BEAM)
        kind = KIND_JOINT;
    else if (aimed->Kind == KIND_JOINT)
        kind = KIND_BEAM;
    else
        return;
    if (!station->BuildPart(kind, StructurePrice(std::uint32_t(kind)), STATION::kNoColour))
        PostMessage("%s", PlacementMessage(station->Result));
}

// Refuses in order: the dock holding the ship, a cargo port with a freighter en route, and a full
// inventory for parts that return. Beams, joints and indestructible parts are removed without
// returning to inventory.
void PLAYERCOMPANY::RemoveAimed()
{
    STATION* station = SiteStation();
    STATIONPART* part = station ? station->Selected.Get() : nullptr;
    if (!part)
        return;
    COLLECTORSHIPDOCK* dock = Dock();
    if (part == dock && dock->Ship() && dock->Holding) {
        PostMessage("Collector Ship currently docked");
        return;
    }
    if (auto* port = dynamic_cast<CARGOPORT*>(part); port && port->Freighter()) {
        PostMessage("Freighter currently navigating toward Cargo Port");
        return;
    }
    const bool returns = part->Kind != KIND_BEAM && part->Kind != KIND_JOINT && !part->Indestructible;
    if (returns && ItemCount() >= kInventorySize) {
        PostMessage("No room in inventory for this item");
        return;
    }
    const std::int32_t kind = part->Kind;
    const float price = part->Price;
    // Condition ratios: 30 ballistic of a 120 maximum gives 0.25; a zero maximum counts as full
    // condition.
    const float a = part->BallisticMax > 0.0f ? part->Ballistic / part->BallisticMax : 1.0f;
    const float b = part->ElectronicMax > 0.0f ? part->Electronic / part->ElectronicMax : 1.0f;
    std::uint32_t colour = 0;
    if (kind == KIND_ENHANCER) {
        const auto* enhancer = dynamic_cast<const ENHANCER*>(part);
        colour = enhancer && enhancer->Colour < kColourPairCount ? enhancer->Colour : std::uint32_t(PAIR_NONE);
    }
    // Kind, price, condition and colour are captured before removal, which may leave no part to
    // read.
    const std::uint32_t result = station->RemoveSelected();
    if (result != PLACE_OK) {
        PostMessage("%s", PlacementMessage(result));
        return;
    }
    if (returns)
        AddItem(std::uint32_t(kind), price, a, b, colour);
}

// Places inventory slot index on the station and removes it from inventory only when the build
// succeeds.
void PLAYERCOMPANY::PlaceItem(std::uint32_t index)
{
    STATION* station = SiteStation();
    if (index >= ItemCount() || !station)
        return;
    const INVENTORYITEM item = Item(index);
    std::uint32_t colour = STATION::kNoColour;
    if (item.Type == ITEM_ENHANCER) {
        colour = item.ColourPair;
        // An enhancer with no colour takes the first colour free on the station and in inventory,
        // scanning from a random start and wrapping: with 6 pairs, start 4 and colours 4 and 5
        // taken, it picks 0.
        if (colour >= kColourPairCount) {
            const std::uint32_t taken = station->EnhancerColours | EnhancerColoursHeld;
            const std::uint32_t start = std::uint32_t(RoundToInt(RandomRange(0.0f, 5.0f)));
            colour = PAIR_NONE;
            for (std::uint32_t k = 0; k < kColourPairCount && colour == PAIR_NONE; ++k) {
                const std::uint32_t c = (start + k) % kColourPairCount;
                if (!(taken & (1u << c)))
                    colour = c;
            }
            if (colour == PAIR_NONE) {
                PostMessage("All enhancer types already on station");
                return;
            }
        }
    }
    STATIONPART* part = station->BuildPart(std::int32_t(item.Type), item.Value, colour);
    if (!part) {
        PostMessage("%s", PlacementMessage(station->Result));
        return;
    }
    if (item.Type == ITEM_ENHANCER)
        ComputeBonuses();
    // A negative condition marks a new item, which is placed undamaged; otherwise damage is max *
    // (1 - condition), so 0.25 of 120 deals 90.
    if (item.ConditionA >= 0.0f)
        part->DamageBallistic(part->BallisticMax * (1.0f - item.ConditionA), 0, 0);
    if (item.ConditionB >= 0.0f)
        part->DamageElectronic(part->ElectronicMax * (1.0f - item.ConditionB), 0, 0);
    RemoveItem(index);
}

// Fills the build order from counts held on the station plus in inventory, then pushes the store
// scene. The generator's third argument is true when none is held, or when the station is
// underpowered and none is in inventory. A dock or cargo port is offered, one unit, only when none
// is held. Enhancers are offered up to the limit: 4 held offers 2.
void PLAYERCOMPANY::OpenBuildStore()
{
    STOREORDER& order = StoreOrders[STORE_BUILD];
    const STATION* station = SiteStation();
    order.Clear();
    auto held = [&](std::uint32_t type) { return CountOnStation(station, type) + CountItems(type); };
    const bool underpowered = station && station->Underpowered;
    const bool generatorCredit =
        held(ITEM_GENERATOR) == 0 || (underpowered && CountItems(ITEM_GENERATOR) == 0);
    order.AddProduct(ITEM_GENERATOR, 0, generatorCredit);
    if (held(ITEM_DOCK) == 0)
        order.AddProduct(ITEM_DOCK, 1, true);
    order.AddProduct(ITEM_PROCESSOR, 0, held(ITEM_PROCESSOR) == 0);
    order.AddProduct(ITEM_STORAGE, 0, held(ITEM_STORAGE) == 0);
    if (held(ITEM_CARGOPORT) == 0)
        order.AddProduct(ITEM_CARGOPORT, 1, true);
    if (held(ITEM_ENHANCER) < kEnhancerLimit)
        order.AddProduct(ITEM_ENHANCER, kEnhancerLimit - held(ITEM_ENHANCER), false);
    order.Capacity = kInventorySize - ItemCount();
    order.Cash = Money();
    // The opening cash is kept so TakeStoreOrder applies only what was spent.
    StoreOpenedWith = order.Cash;
    order.Owner = Identity;
    QNSCENE::RequestPush(kStoreScene);
}

void PLAYERCOMPANY::TakeStoreOrder()
{
    STOREORDER& order = StoreOrders[STORE_BUILD];
    if (!order.Pending)
        return;
    // Pending is cleared first so each order is applied once.
    order.Pending = 0;
    // Interest, fees and cargo payments fall due in the frame the store closes as in any other.
    SetMoney(Money() + (order.Cash - StoreOpenedWith));
    for (std::uint32_t p = 0; p < order.ProductCount && p < STOREORDER::kMaxProducts; ++p) {
        const STOREPRODUCT& product = order.Products[p];
        // Condition -1 marks a new item, and an enhancer gets PAIR_NONE so its colour is chosen
        // when placed.
        for (std::uint32_t n = 0; n < product.Quantity; ++n)
            AddItem(product.ItemType, float(product.UnitPrice), -1.0f, -1.0f,
                    product.ItemType == ITEM_ENHANCER ? std::uint32_t(PAIR_NONE) : 0u);
    }
}

// Handles ship-mode input each frame. Hyperjump needs kJumpDistance from the ship site's origin;
// at the home site it also needs no enemies and no watched freighter. The state is announced only
// when it changes. Leaving needs the ship still at home. A destination key opens the destination
// menu for that company only while hyperjump is enabled.
void PLAYERCOMPANY::UpdateShip()
{
    GAMENODE* ship = Ship();
    COMPANYSHIP* control = ShipControl();
    if (STATION* station = SiteStation())
        station->ClearMarker();
    if (!ship || !control)
        return;
    if (EnhancersChanged && PlayerControls.RefreshWorkOrders)
        PlayerControls.RefreshWorkOrders(ship, control->OreMask());
    if (Pressed(ACT_ALL_ORE)) {
        control->SetOreMask(kAllOre);
        if (PlayerControls.RefreshWorkOrders)
            PlayerControls.RefreshWorkOrders(ship, kAllOre);
    }
    SITE* shipSite = ShipSite();
    const bool still = IsStill(ship);
    ReadyToBoard = still && shipSite == Site();
    NoEnemies = !shipSite || shipSite->Targets().Count() == 0;

    bool enabled = false;
    if (shipSite) {
        const float d = (ship->GetWorldMatrix().Translation() - shipSite->GetWorldMatrix().Translation()).Length();
        enabled = d >= kJumpDistance && (!AtOwnSite || (NoEnemies && !WatchedFreighter.Get()));
    }
    if (enabled != HyperjumpEnabled) {
        HyperjumpEnabled = enabled;
        PostMessage(enabled ? "Hyperjump Enabled" : "Hyperjump Disabled");
    }

    UpdateRanking(ship);
    if (PlayerControls.FollowFreighter) {
        GAMENODE* freighter = WatchedFreighter.Get();
        if (const auto* cargo = dynamic_cast<const CARGOFREIGHTER*>(freighter); cargo && cargo->IsFreighterDestroyed())
            freighter = nullptr;
        PlayerControls.FollowFreighter(ship, freighter);
    }
    if (PlayerControls.SetZoom)
        PlayerControls.SetZoom(ship, Pressed(ACT_ZOOM));
    if (Pressed(ACT_COCKPIT) && PlayerControls.ToggleCockpit)
        PlayerControls.ToggleCockpit(ship);
    if (Pressed(ACT_FIRE) && PlayerControls.FireWeapon)
        PlayerControls.FireWeapon(ship);
    if (Pressed(ACT_CANISTER) && PlayerControls.EjectCanister)
        PlayerControls.EjectCanister(ship);
    if (Pressed(ACT_NEXT_WEAPON) && PlayerControls.SelectNextWeapon)
        PlayerControls.SelectNextWeapon(ship);

    const float throttle = Action(ACT_THROTTLE);
    if (PlayerControls.SetThrottle)
        PlayerControls.SetThrottle(ship, throttle);
    if (PlayerControls.ShowThrottle)
        PlayerControls.ShowThrottle(ship, throttle);
    const auto* damageable = dynamic_cast<const DAMAGEABLE*>(ship);
    if ((!damageable || damageable->Active) && PlayerControls.AddSteering)
        PlayerControls.AddSteering(ship, QNVEC3(Action(ACT_PITCH), Action(ACT_YAW), Action(ACT_ROLL)));
    // Five camera keys select views 1 to 5.
    for (std::uint32_t v = 0; v < 5; ++v)
        if (Pressed(ACT_CAMERA_FIRST + v) && PlayerControls.SetCameraView)
            PlayerControls.SetCameraView(ship, v + 1);

    if (Pressed(ACT_LEAVE) && ReadyToBoard) {
        EnterSuit();
        // Returning here skips the work-order panel and destination keys for this frame.
        return;
    }
    if (PlayerControls.StepWorkOrderPanel)
        PlayerControls.StepWorkOrderPanel(ship);
    // Only the first pressed destination key is handled.
    for (std::uint32_t c = 0; c < kCompanyCount; ++c) {
        if (!Pressed(ACT_DESTINATIONS_FIRST + c))
            continue;
        if (HyperjumpEnabled) {
            ChosenCompany = c;
            Mode = COMPANYMODE::DESTINATIONS;
            if (PlayerControls.ShowApproachCube)
                PlayerControls.ShowApproachCube(ship, true);
        } else {
            PostMessage("Hyperjump currently disabled");
        }
        break;
    }
}

// Toggles the ranking panel on ACT_RANKING, or closes it on Escape when it is shown. Rows are
// built from companies Rival returns, each row keeping its slot number c.
void PLAYERCOMPANY::UpdateRanking(GAMENODE* vehicle)
{
    if (!vehicle || !PlayerControls.RankingShown || !PlayerControls.ShowRanking)
        return;
    const bool shown = PlayerControls.RankingShown(vehicle);
    const bool escape = shown && Pressed(ACT_ESCAPE);
    if (!Pressed(ACT_RANKING) && !escape)
        return;
    // Escape closes the panel only; the screens do not see it.
    ClearAction(ACT_ESCAPE);
    if (shown) {
        PlayerControls.ShowRanking(vehicle, false, nullptr, 0);
        return;
    }
    RANKINGROW rows[kCompanyCount];
    std::uint32_t count = 0;
    for (std::uint32_t c = 0; c < kCompanyCount; ++c)
        if (const COMPANY* company = Rival(c))
            rows[count++] = RANKINGROW{c, company->Identity, company->Money()};
    PlayerControls.ShowRanking(vehicle, true, rows, count);
}

// Escape leaves the menu. A corner key 0 to 7 picks the approach corner for a jump to the chosen
// rival's site. Mode goes back to SHIP before the ship check, so the menu closes even without a
// ship.
void PLAYERCOMPANY::UpdateDestinations()
{
    GAMENODE* ship = Ship();
    if (Pressed(ACT_ESCAPE)) {
        ClearAction(ACT_ESCAPE);
        Mode = COMPANYMODE::SHIP;
        if (ship && PlayerControls.ShowApproachCube)
            PlayerControls.ShowApproachCube(ship, false);
        return;
    }
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        if (!Pressed(ACT_CORNER_FIRST + corner))
            continue;
        Mode = COMPANYMODE::SHIP;
        if (!ship)
            return;
        if (PlayerControls.ShowApproachCube)
            PlayerControls.ShowApproachCube(ship, false);
        const COMPANY* target = Rival(ChosenCompany);
        if (target && target->Site() && PlayerControls.StartHyperjump)
            PlayerControls.StartHyperjump(ship, target->Site(), corner);
        return;
    }
}
