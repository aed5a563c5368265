/*
 * Moves the player's view between sites and drives the HUD's travel panels. ShipSite works out
 * where the ship is, for Eject, BoardShip and the ship commands. ReturnHome, called from
 * EnterSuit, moves the scene's view mask and active view from ReturnSite back to the own site and
 * carries the sky along with it. UpdateDestinations runs in DESTINATIONS mode, which the ship's
 * destination keys set: it either starts the hyperjump to ChosenCompany's site or goes back to
 * SHIP mode. UpdateRanking toggles the ranking panel from either vehicle.
 */
#include "game/play/player_company.h"

#include <algorithm>

#include "engine/scene/scene.h"
#include "engine/scene/view.h"
#include "engine/util/qnmath.h"
#include "game/play/player_actions.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/comet.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/ranking_display.h"
#include "game/vehicles/ship_hud.h"
#include "game/vehicles/stars.h"
#include "game/world/game_globals.h"
#include "game/world/site.h"

using playeractions::Pressed;

namespace {

// The comet's drift once it is placed around the viewer anew.
constexpr float kCometSpeed = 0.1f;

}  // namespace

bool PLAYERCOMPANY::RankingShown(GAMENODE* vehicle)
{
    const HUD* hud = HudOf(vehicle);
    return hud && hud->Ranking && hud->ShownPanel.Get() == hud->Ranking;
}

SITE* PLAYERTRAVEL::ShipSite() const
{
    if (!company_.Ship())
        return nullptr;
    // The flown ship's CurrentSite comes first. With no current site, or no flown ship, the result
    // falls back to the own site.
    if (COLLSHIP* ship = company_.FlownShip())
        if (SITE* site = ship->CurrentSite.Get())
            return site;
    return company_.Site();
}

void PLAYERTRAVEL::ReturnHome()
{
    SITE* away = company_.ReturnSite.Get();
    SITE* home = company_.Site();
    // ReturnSite is reset before the checks, so each value is used at most once.
    company_.ReturnSite.Reset();
    if (!away || !home || away == home)
        return;
    // The home view's scene is preferred, with the current scene as the fallback.
    QNSCENE* scene = home->View && home->View->Scene ? home->View->Scene : QNSCENE::Current;
    // ViewMask has one bit per view index. For example, leaving view 2 for view 0 clears bit value
    // 4 and sets bit value 1.
    if (scene)
        scene->ViewMask &= ~(1u << away->ViewIndex);
    away->SetState(NODE_HIDDEN, 0, false, false);
    home->SetState(NODE_SHOWN, 0, false, false);
    if (GAMENODE* sky = company_.Sky.Get()) {
        // The sky is reattached under the home site, so it follows the view.
        sky->AttachWithState(home, NODE_SHOWN, 0, false, true);
        if (auto* stars = dynamic_cast<STARS*>(sky); stars && stars->Comet)
            stars->Comet->Reposition(RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f), kCometSpeed);
    }
    if (scene) {
        scene->ActiveView = home->ViewIndex;
        scene->ViewMask |= 1u << home->ViewIndex;
    }
}

void PLAYERTRAVEL::ShowTargetSite(COLLSHIP* ship)
{
    auto* hud = dynamic_cast<SHIPHUD*>(PLAYERCOMPANY::HudOf(ship));
    const SITE* at = ShipSite();
    if (!hud || !at)
        return;
    const COMPANY* host = CompanyOfView(at->ViewIndex);
    // Without a company for that view, the view index is used as the identity.
    hud->SetTargetSite(at->ViewIndex, host ? host->Identity : at->ViewIndex);
}

void PLAYERTRAVEL::UpdateDestinations()
{
    COLLSHIP* ship = company_.FlownShip();
    auto* hud = dynamic_cast<SHIPHUD*>(PLAYERCOMPANY::HudOf(ship));
    if (Pressed(ACT_ESCAPE)) {
        // Escape is cleared so that later handlers in this frame do not see it.
        playeractions::Clear(ACT_ESCAPE);
        company_.Mode = COMPANYMODE::SHIP;
        if (hud)
            hud->ShowApproachCube(false);
        return;
    }
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        if (!Pressed(ACT_CORNER_FIRST + corner))
            continue;
        // The mode returns to SHIP before the ship check, so any corner press ends the destination
        // choice.
        company_.Mode = COMPANYMODE::SHIP;
        if (!company_.Ship())
            return;
        if (hud)
            hud->ShowApproachCube(false);
        const COMPANY* target = company_.Rival(company_.ChosenCompany);
        if (target && target->Site() && ship)
            ship->StartHyperjump(target->Site(), corner);
        return;
    }
}

void PLAYERTRAVEL::UpdateRanking(GAMENODE* vehicle)
{
    if (!vehicle)
        return;
    HUD* hud = PLAYERCOMPANY::HudOf(vehicle);
    RANKINGDISPLAY* ranking = hud ? hud->Ranking : nullptr;
    const bool shown = ranking && hud->ShownPanel.Get() == ranking;
    // Escape acts only while the ranking panel is shown.
    const bool escape = shown && Pressed(ACT_ESCAPE);
    if (!Pressed(ACT_RANKING) && !escape)
        return;
    // Escape closes the panel only; the screens do not see it.
    playeractions::Clear(ACT_ESCAPE);
    if (!ranking)
        return;
    if (shown) {
        hud->ShowPanel(false, nullptr);
        return;
    }
    std::uint32_t row = 0;
    // Rows are filled in company order, one for each non-null rival, and the remaining rows are
    // blanked. For example, three rivals in four rows leave the last row empty.
    for (std::uint32_t c = 0; c < kCompanyCount && row < RANKINGDISPLAY::kRows; ++c)
        if (const COMPANY* company = company_.Rival(c))
            ranking->Records[row++] = RANKINGRECORD{c, company->Identity, company->Money()};
    while (row < RANKINGDISPLAY::kRows)
        ranking->Records[row++] = RANKINGRECORD{};
    hud->ShowPanel(true, ranking);
}
