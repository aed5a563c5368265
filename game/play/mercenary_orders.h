#pragma once
/// MERCORDERS: the game as the computer pilot of one mercenary slot sees it under the slot's
/// standing orders (the mercenary manager's table). Over the game's own pilot world it shows the
/// pilot only what the orders send it against, so the pilot's "player" is the foe the orders
/// give and its "player's station" the station they attack:
/// - attack, at a computer company's site that the player's view shows: "Station" shows that
///   company's free station parts, "Ships" its collector ship while the ship is at that site and
///   out of its dock, "Closest" whichever of the two is nearer (of the parts, the nearest free
///   one). Attack with no target chosen (possible with all three selected) attacks the closest.
/// - defend, at the player's own site: the enemy vehicles of the site's target list; "Chase"
///   takes on all of them, "Stay Close" (also with no mode chosen) those near the station.
/// Everything else (the scene, places, kinds, the exit point) is the game's own pilot world.
/// The pilot's repair charges go to the player's company.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/world/mercenary_state.h"
#include "engine/util/qn_item.h"
#include "game/vehicles/ai_pilot_links.h"

class AIPILOT;
class COLLSHIP;
class COMPANY;
class PLAYERCOMPANY;
class STATIONPART;

/// What the orders have a mercenary do now.
enum class MERCTASK : std::uint32_t {
    DUTY = 0,    ///< patrol or dock at home: nothing the orders attack or defend is at hand
    ATTACK = 1,  ///< attack at the computer company's site that the player's view shows
    DEFEND = 2,  ///< take on intruders at the player's own site
};

/// Choices of a mercenary record (the manager stores a button's place in its group plus 1).
enum MERCCHOICE : std::uint32_t {
    MERC_TARGET_STATION = 1,
    MERC_TARGET_SHIPS = 2,
    MERC_TARGET_CLOSEST = 3,
    MERC_DEFEND_STAY_CLOSE = 1,
    MERC_DEFEND_CHASE = 2,
    MERC_DUTY_PATROL = 1,
    MERC_DUTY_DOCK = 2,
    MERC_RISK_MINIMIZE = 1,
    MERC_RISK_MAXIMIZE = 2,
};

class MERCORDERS : public PILOTWORLD {
public:
    static constexpr std::uint32_t kNoView = ~0u;
    /// "Stay Close" takes on intruders within this distance of the station's core: the reach of
    /// a patrol round it with room for a ship closing in on the station.
    static constexpr float kStayCloseRange = 150.0f;

    MERCORDERS(PLAYERCOMPANY& company, std::uint32_t slot);
    ~MERCORDERS() override;

    /// The mercenary's ship, and its pilot (whose own target counts as free).
    void Set(COLLSHIP* ship, const AIPILOT* pilot);
    const MERCENARYRECORD& Record() const { return MercenaryState.Records[slot_]; }
    /// The task the orders give now, and the view of the site it is done at.
    MERCTASK Task() const;
    std::uint32_t TaskView() const;
    /// The attacked station's nearest free part at the shown site (null: none, or no attack).
    STATIONPART* NearestFreePart() const;
    /// The attacked company's collector ship when the orders may fight it (null: none).
    COLLSHIP* AttackedShip() const;
    /// The intruders the orders defend against at the player's site.
    std::vector<QNITEM*> Intruders() const;

    bool SceneCurrent() const override;
    std::uint32_t ShownView() const override;
    std::uint32_t HomeView() const override;
    std::uint32_t PlayerView() const override;
    QNITEM* PlayerShip() const override;
    bool PlayerShipDocked() const override;
    std::uint32_t StationThreats() const override;
    void PartsOfKind(std::uint32_t view, std::int32_t kind, std::vector<QNITEM*>& out) const override;
    std::uint32_t HomeTargetCount() const override;
    QNITEM* HomeTarget(std::uint32_t index) const override;
    bool Locate(const QNITEM* node, QNVEC3& position) const override;
    bool IsDestroyed(const QNITEM* node) const override;
    float Condition(const QNITEM* node) const override;
    std::int32_t KindOf(const QNITEM* node) const override;
    std::uint32_t CompanyOf(const QNITEM* node) const override;
    void Charge(float amount) override;
    QNVEC3 ExitPoint(std::uint32_t view) const override;

private:
    /// Which attack the orders make at the shown site now: the part, the ship or neither.
    enum class AIM : std::uint32_t { NONE, PARTS, SHIP };
    AIM Aim() const;
    /// The company whose site the player's view shows when it is a computer company's.
    COMPANY* AttackedCompany() const;
    bool Free(const STATIONPART* part) const;
    QNVEC3 ShipPosition() const;

    PLAYERCOMPANY& company_;
    std::uint32_t slot_;
    std::unique_ptr<PILOTWORLD> game_;
    QNWEAK<COLLSHIP> ship_;
    const AIPILOT* pilot_ = nullptr;
};
