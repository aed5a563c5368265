/*
 * Connects the game's parts to the engine and builds the game's scenes. InstallGameLinks installs
 * the station, crew, vehicle makers, freighter links and computer pilots, then sets the shared
 * hooks that other code calls: the target-list reader, the crew's part-gone test, the explosion
 * maker and each SpaceMedia resource loader. CreateGame copies GameSettings into the app settings
 * and device settings, runs InstallGameLinks, and only then builds every scene under the scene
 * root.
 */
#include "app/game_setup.h"

#include <new>

#include "engine/app/qnapp.h"
#include "game/screens/black_market.h"
#include "game/screens/logo.h"
#include "game/screens/main_menu.h"
#include "engine/util/qnmath.h"
#include "game/vehicles/collship.h"
#include "game/vehicles/crew_member.h"
#include "game/vehicles/ejection_seat.h"
#include "game/vehicles/ai_pilot_game.h"
#include "game/screens/merc_manager.h"
#include "game/screens/store_catalogues.h"
#include "game/vehicles/explosion.h"
#include "game/vehicles/freighter.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/inside_hyperspace.h"
#include "game/vehicles/outside_hyperspace.h"
#include "game/vehicles/ship_hud.h"
#include "game/vehicles/stars.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/vehicle_makers.h"
#include "game/world/black_market_portal.h"
#include "game/world/crew.h"
#include "game/world/damageable.h"
#include "game/world/destruction.h"
#include "game/world/game_globals.h"
#include "game/world/site.h"
#include "game/play/space.h"
#include "game/world/station.h"
#include "game/world/station_part.h"
#include "game/world/target_list.h"
#include "game/world/world_links.h"

namespace {

// A candidate of a site's target list: its company view and whether it is destroyed.
TARGETLIST::CANDIDATE ReadCandidate(const GAMENODE* node)
{
    TARGETLIST::CANDIDATE c;
    // A node that is not DAMAGEABLE keeps this all-ones view and the default Destroyed value.
    c.View = ~0u;
    if (const auto* d = dynamic_cast<const DAMAGEABLE*>(node)) {
        c.View = d->ViewIndex;
        c.Destroyed = d->IsDestroyed();
    }
    return c;
}

// A station part leaves the crew's round once its removal starts or it is destroyed.
bool PartGone(const GAMENODE* node)
{
    const auto* part = dynamic_cast<const STATIONPART*>(node);
    // A part counts as gone from the moment any removal state is set, not only when it is
    // finished, so the crew stops visiting it at once.
    return part && (part->Removal != REMOVALSTATE::NONE || part->IsDestroyed());
}

void MakeExplosion(QNNODE* site, const QNMATRIX& at, float size)
{
    // Subtracting 0.01 keeps the truncated value below kVariants. With 4 variants the range tops
    // out at 3.99, which truncates to 3, so every variant from 0 to 3 can come up.
    const auto variant = static_cast<std::uint32_t>(RandomRange(0.0f, float(EXPLOSION::kVariants) - 0.01f));
    auto* explosion = new EXPLOSION(site, size, &at, variant);
    explosion->SetState(NODE_SHOWN, 0, false, true);
}

// Sites carry the crews, whose members wear the suit's media.
void RegisterSiteMedia(QNRESOURCES& r)
{
    SITE::RegisterMedia(r);
    RegisterCrewMedia(r);
}

// The collector ship flies with the ship HUD.
void RegisterShipMedia(QNRESOURCES& r)
{
    SHIPHUD::LoadResources(r);
    COLLSHIP::LoadResources(r);
}

// Each maker builds one scene under the scene root; a scene that cannot be allocated is left out.
template <class SCENE>
QNSCENE* Make()
{
    return new (std::nothrow) SCENE(&QNSCENE::SceneRoot());
}

}  // namespace

void InstallGameLinks()
{
    STATION::Install();
    InstallCrewMembers();
    InstallVehicleMakers();
    FREIGHTER::Install();
    // This runs after the vehicle makers and the freighter are installed, because it reads
    // CompanyVehicleMakers() and FREIGHTER::Links().
    InstallWorldLinks({CompanyVehicleMakers(), FREIGHTER::Links()});
    InstallComputerPilots();
    TARGETLIST::Reader = &ReadCandidate;
    CREW::PartGone = &PartGone;
    DESTRUCTION::MakeExplosion = &MakeExplosion;

    SPACEMEDIA& m = SpaceMedia;
    m.EjectionSeat = &EJECTIONSEAT::LoadResources;
    m.Site = &RegisterSiteMedia;
    m.Stars = &RegisterSkyMedia;
    m.Hud = &HUD::LoadResources;
    m.Suit = &SUIT::LoadResources;
    m.CollectorShip = &RegisterShipMedia;
    m.OutsideHyperspace = &OUTSIDEHYPERSPACE::LoadResources;
    m.InsideHyperspace = &INSIDEHYPERSPACE::LoadResources;
    m.Portal = &RegisterPortalMedia;
    m.Explosion = &EXPLOSION::LoadResources;
    m.Freighter = &FREIGHTER::RegisterMedia;
}

void CreateGame(QNAPPSETTINGS& settings)
{
    const GAMESETTINGS& g = GameSettings;
    // The icon and accelerator table are both looked up in the running instance's own module.
    settings.IconModule = settings.Instance;
    settings.IconId = g.IconId;
    settings.AcceleratorModule = settings.Instance;
    settings.AcceleratorCommand = g.AcceleratorCommand;
    settings.AcceleratorTable = g.AcceleratorTable;
    settings.Title = g.Title;
    settings.ExclusiveInput = g.ExclusiveInput;
    settings.DeveloperKeys = g.DeveloperKeys;
    settings.Device.FullScreen = g.FullScreen;
    settings.Device.CollisionCapacity = g.CollisionCapacity;
    settings.Device.ArchiveName = g.ArchiveName;
    settings.Device.BindingCount = g.BindingCount;
    settings.Device.DisplayMode.ScanLineReading = g.ScanLineReading;
    // The copy is made only after every Device field above has been filled in.
    QNAPP::CopyDeviceSettings();

    // Every hook and media loader is set before the first scene is constructed below.
    InstallGameLinks();
    // Only the logo and the main menu are kept in GameScenes. The other scenes are reached only
    // through the scene root. If an allocation fails, its scene is missing and the slot holds
    // null.
    GameScenes.Logo = Make<LOGO>();
    GameScenes.MainMenu = Make<MAINMENU>();
    Make<SPACE>();
    Make<STORE>();
    Make<MERCENARYMANAGER>();
    Make<BLACKMARKET>();
    Make<STATIONWEAPONSTORE>();
    Make<SHIPWEAPONSTORE>();
    Make<COUNTERMEASURESTORE>();
}
