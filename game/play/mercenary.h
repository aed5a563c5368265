#pragma once
/// MERCENARY: one hired mercenary slot in the game: a collector ship in the mercenary look, of
/// the player's company, based at the company's mercenary ship dock and flown under the slot's
/// standing orders (MERCORDERS).
///
/// What the orders ask for is fought by the computer pilot (AIPILOT) over the orders' view of
/// the game; the rest of the time the mercenary flies its duty itself, with the pilot's route
/// follower, and the pilot is idle:
/// - ATTACK: the ship jumps to the attacked site, arriving at the approach corner (1-8 is corner
///   0-7), and the pilot decides there (station parts by its attack order, or a dogfight);
/// - DEFEND: at the player's site the pilot dogfights the intruders the orders give;
/// - duty, at home: "Dock" flies to the slot's place at the dock and parks there, "Patrol" (and
///   no choice) flies rounds of the station.
/// A fight ends when the orders no longer give that task where the ship is, when the pilot finds
/// nothing left (it waits, or would fly out of the player's site), or, with "Minimize Risk",
/// when a damage meter falls below kCarefulFraction (away, the pilot's own return home takes
/// it). With "Maximize Risk" the pilot's own rule holds: it returns below a quarter, away only.
/// A ship away from where its task is jumps there, home included; it moves only while the
/// player's view shows its site, as every ship does.

#include <cstdint>
#include <memory>

#include "engine/util/qn_item.h"
#include "engine/util/qnmatrix.h"
#include "game/vehicles/ai_pilot.h"
#include "game/vehicles/ai_tasks.h"
#include "game/play/mercenary_orders.h"

class COLLSHIP;
class PLAYERCOMPANY;
class QNNODE;

/// What the mercenary does.
enum class MERCSTATE : std::uint32_t {
    DOCKING = 0,  ///< flying to its place at the dock
    PARKED = 1,   ///< at rest at the dock
    PATROL = 2,   ///< flying rounds of the station
    FIGHT = 3,    ///< the computer pilot flies the task
};

class MERCENARY {
public:
    /// Meters below this fraction end a fight under "Minimize Risk".
    static constexpr float kCarefulFraction = 0.5f;
    /// The patrol's four points lie this far from the station's core and this high above it,
    /// turned by kPatrolTurnDegrees per slot so the three ships keep apart.
    static constexpr float kPatrolRadius = 90.0f;
    static constexpr float kPatrolHeight = 25.0f;
    static constexpr float kPatrolTurnDegrees = 30.0f;
    static constexpr std::uint32_t kPatrolPoints = 4;
    /// A patrol point counts as reached this close.
    static constexpr float kPatrolReach = 12.0f;
    /// Parked within this of the slot's place; pushed further off, the ship docks again.
    static constexpr float kParkReach = 3.0f;
    static constexpr float kParkDrift = 8.0f;

    /// Takes the ship of slot `slot` (already made): the look, the weapons and the flight set-up.
    MERCENARY(PLAYERCOMPANY& company, std::uint32_t slot, COLLSHIP* ship);
    ~MERCENARY();
    MERCENARY(const MERCENARY&) = delete;
    MERCENARY& operator=(const MERCENARY&) = delete;

    /// The per-frame step.
    void Update();
    COLLSHIP* Ship() const { return ship_.Get(); }
    /// The ship is destroyed or gone.
    bool Lost() const;
    AIPILOT& Pilot() { return pilot_; }
    const MERCORDERS& Orders() const { return orders_; }

    /// Where the ship of `slot` parks at `dock`, in world axes: beside the dock, inside the room
    /// the dock keeps for its ships.
    static QNMATRIX ParkingPlace(const QNNODE* dock, std::uint32_t slot);
    /// The company's mercenary ship dock that is standing, or null.
    static QNNODE* DockOf(const PLAYERCOMPANY& company);

    MERCSTATE State = MERCSTATE::DOCKING;
    const std::uint32_t Slot;
    /// Jumps made by the mercenary itself (to its task's site), and fights begun.
    std::uint32_t Jumps = 0;
    std::uint32_t Fights = 0;

private:
    std::uint32_t ShipView() const;
    bool AtRisk() const;
    void BeginFight(MERCTASK task);
    void EndFight();
    bool GaveUp() const;
    void JumpTo(std::uint32_t view);
    void FlyDuty(COLLSHIP& ship);
    void Dock(COLLSHIP& ship);
    void Patrol();
    /// Starts the duty route to `goal`.
    void Head(const QNVEC3& goal, float reach);

    PLAYERCOMPANY& company_;
    QNWEAK<COLLSHIP> ship_;
    std::unique_ptr<PILOTSHIP> control_;
    MERCORDERS orders_;
    AIPILOT pilot_;
    AIROUTE route_;
    MERCTASK fightTask_ = MERCTASK::DUTY;
    std::uint32_t patrolLeg_ = 0;
    std::uint32_t refusedJumps_ = 0;
};
