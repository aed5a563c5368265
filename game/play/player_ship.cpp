/*
 * Switches the player company between its suit and its collector ship, and flies the ship each
 * frame. BoardShip stops the theme, hides the suit, sets up the cockpit HUD and zeroes the
 * throttle binding, and only then calls the base COMPANY::BoardShip. Eject records the site the
 * ship is away at as ReturnSite, calls the base Eject, and then builds a new camera behind the
 * ship. PLAYERSHIPCOMMANDS::Update recomputes ReadyToBoard, NoEnemies and HyperjumpEnabled every
 * frame and passes flying input to Fly. A destination key switches the company to DESTINATIONS
 * mode, which PLAYERTRAVEL::UpdateDestinations then reads.
 */
#include "game/play/player_company.h"

#include "engine/input/qninputmap.h"
#include "engine/scene/view.h"
#include "engine/sound/qnsound.h"
#include "game/play/player_actions.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/money_display.h"
#include "game/vehicles/ship_hud.h"
#include "game/vehicles/ship_hud_link.h"
#include "game/vehicles/site_indicator.h"
#include "game/vehicles/suit.h"
#include "game/world/cargo_port.h"
#include "game/world/game_globals.h"
#include "game/world/site.h"
#include "game/world/station.h"

using playeractions::Action;
using playeractions::Pressed;

void PLAYERCOMPANY::BoardShip()
{
    // When the player is already in the ship, nothing is redone, so the HUD and the throttle keep
    // their current state.
    if (Mode == COMPANYMODE::SHIP)
        return;
    if (QNSOUND* theme = Theme())
        theme->Stop();
    if (GAMENODE* suit = Suit()) {
        if (SUIT* worn = WornSuit())
            worn->SetViewMode(VIEWMODE_HIDDEN);
        suit->SetState(NODE_HIDDEN, 0, false, true);
    }
    // The cockpit's HUD is new: it shows the company's site, the site the ship is at, the money
    // and the orders.
    if (COLLSHIP* ship = FlownShip()) {
        ship->SetViewMode(VIEWMODE_INSIDE);
        if (HUD* hud = HudOf(ship)) {
            hud->SiteIndicator->Set(View, Identity);
            if (hud->Money)
                hud->Money->SetValue(Money());
        }
        Travel.ShowTargetSite(ship);
        if (auto* hud = dynamic_cast<SHIPHUD*>(HudOf(ship))) {
            hud->SetOrders(&WorkOrders[0], &WorkOrders[1]);
            // What the hold carries, so that the new HUD shows the orders it fills.
            hud->SetOreMask(ship->OreMask());
        }
    }
    // The throttle binding is zeroed so that the ship does not start with a leftover throttle
    // value. Fly copies this action into ship->Throttle every frame.
    if (QNINPUTBINDING* throttle = QNINPUTMAP::Binding(ACT_THROTTLE))
        throttle->Value = 0.0f;
    COMPANY::BoardShip();
}

void PLAYERCOMPANY::Eject()
{
    GAMENODE* ship = Ship();
    if (!ship)
        return;
    if (COLLSHIP* flown = FlownShip())
        flown->SetViewMode(VIEWMODE_OUTSIDE);
    // ReturnSite is set only when the ship is away from the own site. EnterSuit's
    // Travel.ReturnHome uses it to switch the view back home. At home, ReturnSite is left
    // unchanged.
    if (SITE* at = Travel.ShipSite(); at && at != Site())
        ReturnSite = at;
    COMPANY::Eject();
    // The eject camera hangs under the ship's view root. Without a view root, the base eject has
    // still happened but no camera is made.
    QNNODE* parent = ship->FindAncestor(QNCF_LEVEL_VIEWROOT);
    if (!parent)
        return;
    // Any camera from an earlier eject is destroyed before the new one is built.
    QNITEM::Destroy(EjectCamera.Get());
    const QNMATRIX world = ship->GetWorldMatrix();
    QNMATRIX tilt;
    tilt.SetRotationX(kEjectCameraTilt * 0.017453293f);
    // TransformNormal ignores translation, so this is a pure direction. It is kEjectCameraDistance
    // along the ship's up axis, first tilted by kEjectCameraTilt about X, and it is added to the
    // ship's position below.
    const QNVEC3 offset = QNVEC3::TransformNormal(QNVEC3(0.0f, kEjectCameraDistance, 0.0f), tilt * world);
    const QNVEC3 nose = QNVEC3::TransformNormal(QNVEC3(0.0f, 0.0f, 1.0f), world).Normalize();
    QNMATRIX eye;
    // The camera looks at a point kEjectCameraLead ahead of the ship's nose, using world up as its
    // up vector.
    eye.SetLookAt(world.Translation() + offset, world.Translation() + nose * kEjectCameraLead, QNVEC3(0, 1, 0));
    auto* camera = new GAMENODE(parent, "CAMERA", 0, QNCF_LEVEL_PLAIN, 0, 0, &eye, 0);
    camera->SetState(NODE_SHOWN, 0, false, false);
    // Making the new node the view's current node makes the view follow the new camera.
    if (camera->View)
        camera->View->CurrentNode = camera;
    EjectCamera = camera;
}

bool PLAYERCOMPANY::IsStill(const GAMENODE* node) const
{
    // A node counts as still only when both its linear speed and its turning speed are under
    // kSlow. Boarding the ship and leaving it both require this.
    return node->IsSlowerThan(kSlow) && node->IsTurningSlowerThan(kSlow);
}

void PLAYERSHIPCOMMANDS::Update()
{
    COLLSHIP* ship = company_.FlownShip();
    // The connector marker belongs to the suit's building (AdvanceMarker), so it is cleared on
    // every ship frame, even before the null-ship return.
    if (STATION* station = company_.SiteStation())
        station->ClearMarker();
    if (!ship)
        return;
    // When the enhancers have changed, the HUD's work orders are redrawn against the hold's
    // current ore mask.
    if (company_.EnhancersChanged && ship->Hud)
        ship->Hud->RefreshWorkOrders(ship->OreMask());
    // Choosing all ore replaces the hold's mask and redraws the orders against the new mask
    // straight away.
    if (Pressed(ACT_ALL_ORE)) {
        ship->SetOreMask(kAllOre);
        if (ship->Hud)
            ship->Hud->RefreshWorkOrders(kAllOre);
    }
    SITE* shipSite = company_.Travel.ShipSite();
    const bool still = company_.IsStill(ship);
    // In the ship, ReadyToBoard means ready to leave it: the ship is still and at the own site.
    // The suit's Update gives the flag its boarding meaning instead.
    company_.ReadyToBoard = still && shipSite == company_.Site();
    // Having no site, or a site with no targets, counts as having no enemies.
    company_.NoEnemies = !shipSite || shipSite->Targets().Count() == 0;

    bool enabled = false;
    if (shipSite) {
        const float d = (ship->GetWorldMatrix().Translation() - shipSite->GetWorldMatrix().Translation()).Length();
        // The hyperjump needs the ship at least kJumpDistance from the site's origin. At the own
        // site it also needs no enemies and no watched freighter. Away from home, distance alone
        // decides it.
        enabled = d >= PLAYERCOMPANY::kJumpDistance &&
                  (!company_.AtOwnSite || (company_.NoEnemies && !company_.WatchedFreighter.Get()));
    }
    // A message is posted only when the state changes, not on every frame.
    if (enabled != company_.HyperjumpEnabled) {
        company_.HyperjumpEnabled = enabled;
        company_.PostMessage(enabled ? "Hyperjump Enabled" : "Hyperjump Disabled");
    }

    company_.Travel.UpdateRanking(ship);
    if (ship->Hud) {
        GAMENODE* freighter = company_.WatchedFreighter.Get();
        // A destroyed freighter is not followed; the HUD is given null instead.
        if (const auto* cargo = dynamic_cast<const CARGOFREIGHTER*>(freighter); cargo && cargo->IsFreighterDestroyed())
            freighter = nullptr;
        ship->Hud->FollowFreighter(freighter);
    }
    Fly(ship);
    // Leaving returns at once, so the work-order cycle and the destination keys are not read in
    // the frame the suit is entered.
    if (Pressed(ACT_LEAVE) && company_.ReadyToBoard) {
        company_.EnterSuit();
        return;
    }
    auto* hud = dynamic_cast<SHIPHUD*>(PLAYERCOMPANY::HudOf(ship));
    if (hud)
        hud->CycleWorkOrder();
    // Each company has its own destination key. The first key pressed wins and the loop stops. Its
    // index c becomes ChosenCompany, which UpdateDestinations passes to Rival.
    for (std::uint32_t c = 0; c < kCompanyCount; ++c) {
        if (!Pressed(ACT_DESTINATIONS_FIRST + c))
            continue;
        if (company_.HyperjumpEnabled) {
            company_.ChosenCompany = c;
            company_.Mode = COMPANYMODE::DESTINATIONS;
            if (hud)
                hud->ShowApproachCube(true);
        } else {
            company_.PostMessage("Hyperjump currently disabled");
        }
        break;
    }
}

void PLAYERSHIPCOMMANDS::Fly(COLLSHIP* ship)
{
    // Zoom is set from Pressed on every frame, so it is never latched.
    ship->SetZoom(Pressed(ACT_ZOOM));
    if (Pressed(ACT_COCKPIT))
        ship->ToggleCockpit();
    if (Pressed(ACT_FIRE))
        ship->FireSelectedWeapon();
    if (Pressed(ACT_CANISTER))
        ship->EjectCanister();
    if (Pressed(ACT_NEXT_WEAPON))
        ship->SelectNextWeapon();

    const float throttle = Action(ACT_THROTTLE);
    ship->Throttle = throttle;
    if (auto* hud = dynamic_cast<SHIPHUD*>(PLAYERCOMPANY::HudOf(ship)))
        hud->SetThrottle(SHIPHUD::kThrottleArrow, throttle);
    // Steering is added to rather than replaced, and only while the ship is active. Pitch, yaw and
    // roll go into x, y and z.
    if (ship->Active)
        ship->Steering = ship->Steering + QNVEC3(Action(ACT_PITCH), Action(ACT_YAW), Action(ACT_ROLL));
    // Camera keys 0 to 4 select camera views 1 to 5.
    for (std::uint32_t v = 0; v < 5; ++v)
        if (Pressed(ACT_CAMERA_FIRST + v))
            ship->SetCameraView(v + 1);
}
