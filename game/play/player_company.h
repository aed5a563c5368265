#pragma once
/// PLAYERCOMPANY: the company of the person at the keyboard. There is one per game; the globals
/// PlayerCompany and PlayerView name it while it exists.
///
/// Each frame it turns the actions of the input bindings into commands: in the suit, building
/// and removing station parts from the inventory, docking and undocking the collector ship,
/// calling freighters, the build store and the mercenary manager; in the ship, flying, firing,
/// the camera views and the hyperjumps to another company's site. It drives the suit, the
/// collector ship and their HUDs itself.
///
/// Its work is split by concern: the company keeps the money, the inventory, the notices and the
/// vehicles (player_company.cpp, and where it enters and leaves them); PLAYERSUITCOMMANDS
/// (player_suit.*), PLAYERSHIPCOMMANDS (player_ship.*) and PLAYERTRAVEL (player_travel.*) turn
/// the actions into commands in the suit, in the ship, and between sites.
///
/// Its notices (sales, purchases, interest, refusals) go to the current HUD's lower message
/// line: the suit HUD's in the suit, the ship HUD's in the ship, none otherwise. In the suit the
/// aimed part's name is on the HUD's upper line, for as long as the part is aimed at.

#include <cstdarg>
#include <cstddef>
#include <memory>

#include "engine/util/qn_item.h"
#include "game/play/player_ship.h"
#include "game/play/player_suit.h"
#include "game/play/player_travel.h"
#include "game/world/company.h"
#include "game/world/key_table.h"

class COLLSHIP;
class HUD;
class MERCENARYFLEET;
class QNSOUND;
class QNQUEUEDMESSAGE;
class SUIT;

class PLAYERCOMPANY : public COMPANY {
public:
    /// Leaving the ship needs it slower than this on every axis; boarding needs the suit within
    /// kBoardDistance of it; a hyperjump needs kJumpDistance from the origin of the ship's site.
    static constexpr float kSlow = 0.1f;
    static constexpr float kBoardDistance = 7.5f;
    static constexpr float kJumpDistance = 200.0f;
    /// The suit is put this far along the ship's -x axis when the pilot leaves.
    static constexpr float kLeaveOffset = 5.0f;
    /// A ship bought by the player has the zoom and these damage meters.
    static constexpr float kBoughtCondition = 70.0f;

    /// The company; sets the player globals.
    PLAYERCOMPANY(std::int32_t view, std::uint32_t identity, COMPANY** companies, QNSCENE* scene = nullptr);
    ~PLAYERCOMPANY() override;

    /// Puts the player in the suit: worn view, shown where it may stand, its HUD given the
    /// money and the inventory; then the base. Nothing when already in the suit.
    void EnterSuit() override;
    /// The suit hidden, the ship flown from inside, the throttle at 0; then the base.
    void BoardShip() override;
    /// The ship seen from outside, the base, and a camera above and behind the ship that
    /// watches the ejection (it replaces the previous one).
    void Eject() override;
    void AddMoney(float amount) override;
    void SetMoney(float amount) override;
    void SetShip(GAMENODE* ship) override;
    bool AddItem(std::uint32_t type, float value, float conditionA, float conditionB,
                 std::uint32_t colourPair) override;
    INVENTORYITEM RemoveItem(std::uint32_t index) override;
    /// The base; "Sold %s for $%.1fM" on the HUD when an item was sold.
    float SellItem(std::uint32_t index) override;
    void Update() override;
    /// The base; a bought (not free) ship in the suit posts the purchase; the new ship gets the
    /// zoom and kBoughtCondition on both meters.
    bool BuyCollectorShip() override;
    /// The base; when interest was charged, "Charged $%.1fM interest (%.1f%%)" on the HUD.
    float ChargeInterest() override;
    void UpdateDock() override;

    /// Fills the build store's order from the station and the inventory and pushes the store.
    void OpenBuildStore();
    /// Takes a pending build-store purchase over (once): what the store spent is applied to the
    /// money as it is now, so money paid or charged since the store opened stays.
    void TakeStoreOrder();
    /// The aimed part's name as the suit shows it: an enhancer with its colour pair, an ore
    /// processor or storage unit with the value it holds ("%s ($%.1f M)"); bounded by `size`.
    static void AimedName(const STATIONPART* part, char* out, std::size_t size);

    /// The worn suit HUD's message line in the suit, else null.
    QNQUEUEDMESSAGE* MessageLine() const;
    /// Posts a formatted line on the current HUD's message line: the suit HUD's in the suit,
    /// the ship HUD's lower line in the ship, nowhere otherwise.
    void PostMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool ReadyToBoard = false;  ///< suit: near a still ship; ship: slow at the own site
    bool HyperjumpEnabled = false;
    bool NoEnemies = true;
    bool AtOwnSite = true;
    std::uint32_t ChosenCompany = 0;
    /// The build store's cash when it was opened.
    float StoreOpenedWith = 0.0f;
    QNWEAK<GAMENODE> Sky;  ///< the star backdrop that follows the player
    QNWEAK<GAMENODE> EjectCamera;
    /// The freighter at the own cargo port while one is docked there (closes the hyperjump).
    QNWEAK<GAMENODE> WatchedFreighter;
    /// The site the ship was lost at away from home: entering the suit switches the view back.
    QNWEAK<SITE> ReturnSite;
    /// The hired mercenary ships, stepped after the store hand-over.
    std::unique_ptr<MERCENARYFLEET> Mercenaries;
    /// The eject camera: this far from the ship, tilted this far back (degrees), looking at a
    /// point this far ahead of it.
    static constexpr float kEjectCameraDistance = 10.0f;
    static constexpr float kEjectCameraTilt = -30.0f;
    static constexpr float kEjectCameraLead = 5.0f;

    /// Crew members kept at the player's station.
    static constexpr std::uint32_t kCrewSize = 5;
    /// Offset by which each round of refused suit spots grows, and the rounds tried.
    static constexpr float kSuitSpotStep = 5.0f;
    static constexpr std::uint32_t kSuitSpotRounds = 8;
    /// The theme: it plays in the suit and stops in the ship.
    static constexpr const char* kThemeSound = "corvanetheme";

    /// The HUD of `vehicle` (the worn suit or the flown ship), or null.
    static HUD* HudOf(GAMENODE* vehicle);
    /// Whether the ranking panel is the panel shown on `vehicle`'s HUD.
    static bool RankingShown(GAMENODE* vehicle);

    /// Scenes the player's commands push, by name.
    static constexpr const char* kStoreScene = "STORE";
    static constexpr const char* kMercenaryScene = "MERCENARYMANAGER";

    /// The player's commands, by where the player is: in the suit, in the ship, choosing where to
    /// jump (with the ranking panel, in either).
    PLAYERSUITCOMMANDS SuitCommands{*this};
    PLAYERSHIPCOMMANDS ShipCommands{*this};
    PLAYERTRAVEL Travel{*this};

private:
    friend class PLAYERSUITCOMMANDS;
    friend class PLAYERSHIPCOMMANDS;
    friend class PLAYERTRAVEL;

    /// The worn suit and the collector ship as their own classes (null: none, or another kind).
    SUIT* WornSuit() const;
    COLLSHIP* FlownShip() const;
    /// The theme of the scene the company plays in (null when it has none).
    QNSOUND* Theme() const;
    /// The money on the HUD of the vehicle the player is in.
    void ShowMoney();
    /// The suit HUD's inventory shows the company's.
    void ShowInventory(SUIT* suit);
    /// The own station's headquarters, or null.
    GAMENODE* Headquarters() const;
    /// Slower than kSlow, moving and turning.
    bool IsStill(const GAMENODE* node) const;
};
