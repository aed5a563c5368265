#pragma once
/// MERCENARYFLEET: the player company's mercenary crew in the game. Each frame it brings the
/// ships in line with the mercenary manager's table, slot by slot:
/// - a hired slot without a ship gets one at its place beside the company's mercenary ship dock;
///   without a standing dock the hire is undone and the player told so (kNoDockText);
/// - a slot no longer hired loses its ship;
/// - a ship destroyed frees its slot and the player is told (kLostText, with the slot 1-3);
/// - every other ship flies under its slot's orders (MERCENARY).
/// Hiring costs nothing: no price is set for it.

#include <cstdint>
#include <memory>


class MERCENARY;
class PLAYERCOMPANY;

class MERCENARYFLEET {
public:
    static constexpr std::uint32_t kSlots = 3;
    static constexpr const char* kNoDockText = "Mercenaries need a Mercenary Ship Dock";
    static constexpr const char* kLostText = "Mercenary ship %u lost";

    explicit MERCENARYFLEET(PLAYERCOMPANY& company);
    ~MERCENARYFLEET();

    /// Once a frame, after the build store's hand-over.
    void Update();
    /// The mercenary of `slot`, or null.
    MERCENARY* Slot(std::uint32_t slot) const { return slot < kSlots ? slots_[slot].get() : nullptr; }

private:
    /// A ship for `slot` at the dock; false without a standing dock.
    bool Launch(std::uint32_t slot);

    PLAYERCOMPANY& company_;
    std::unique_ptr<MERCENARY> slots_[kSlots];
};

/// The fleet of the running game's player company (null outside a game).
MERCENARYFLEET* PlayerMercenaries();
