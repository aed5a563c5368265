#pragma once
// The player's side of a long game, played by keys and the pointer only (the road pilot flies the
// suit and the ship): the station's chain grown and the free ship boarded, then the ship flown on
// a loop round the home site. Once, from a set frame, the ship visits a rival's site, flies there
// a while and jumps home. What raids destroy of the chain (generator, dock, processor, storage
// unit, cargo port) is bought again in the build store, which sells a missing part of the chain on
// credit, once no raider is left at the site to shoot it down again, and placed where it stood,
// on the same connector of the same joint (on another face a large part would take its
// neighbours' room); the player leaves the ship at home to do that. A
// lost ship's successor is undocked from the dock and boarded. The soak run and the long-play
// scenario play it.
//
// Each errand is a road of its own. The game goes on while the player runs one, and a raid may
// spoil it (the ship lost on the way, the suit knocked off its sight): a spoilt errand is counted
// and tried again after a pause, as a player would.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/world/item_types.h"
#include "game/world/site.h"
#include "game/world/store_order.h"
#include "tests/scripted_player/game_road.h"
#include "tests/scripted_player/store_road.h"

namespace road {

class PLAYERHOUR {
public:
    /// The chain's kinds, in the order they are bought again.
    static constexpr std::array<std::int32_t, 5> kChain = {KIND_GENERATOR, KIND_COLLSHIPDOCK, KIND_PROCESSOR,
                                                           KIND_STORAGE, KIND_CARGOPORT};
    /// The loop round the site: a turn held for kTurnFrames every kLegFrames, the throttle
    /// opened again every fourth leg.
    static constexpr std::uint64_t kLegFrames = 15 * kDriverFramesPerSecond;
    static constexpr std::uint64_t kTurnFrames = 2 * kDriverFramesPerSecond;
    static constexpr std::uint64_t kThrottleFrames = 3 * kDriverFramesPerSecond;
    /// The pause after a spoilt errand.
    static constexpr std::uint64_t kRetryFrames = 5 * kDriverFramesPerSecond;
    /// Where the player leaves the ship to rebuild: this far out from the station's middle.
    static constexpr float kParkDistance = 45.0f;

    struct COUNTS {
        std::uint32_t Boardings = 0;  ///< ships boarded after the first
        std::uint32_t Bought = 0;     ///< parts of the chain bought again
        std::uint32_t Rebuilt = 0;    ///< parts of the chain placed again
        std::uint32_t Visits = 0;     ///< arrivals at a rival's site
        std::uint32_t Spoilt = 0;     ///< errands a raid (or anything else) spoilt
    };

    /// `visitAt`: the frame from which the ship visits a rival's site once (0: never), staying
    /// there `visitFrames`; a visit a raid spoils on the way is begun again.
    PLAYERHOUR(std::uint64_t visitAt, std::uint64_t visitFrames);

    /// After each in-game frame: false once the opening failed.
    bool Frame();

    bool Opened() const { return opened_; }
    /// The opening's steps reached (for a report when it failed).
    const std::vector<std::string>& OpeningReached() const { return opening_.Reached(); }
    /// The errand under way ("" with none).
    const std::string& Errand() const { return errandName_; }

    COUNTS Counts;

private:
    // The joint and its connector each part of the chain stood on once the station was grown.
    void RememberJoints();

    // The chain's kinds the station lacks that the inventory does not hold either.
    std::vector<std::int32_t> Missing() const;

    void Start(const char* name, std::vector<ROADSTEP> steps);

    void Choose();

    // The loop round the site: turns at each leg, the throttle opened again now and then.
    void Loop();

    // The first rival's company index.
    static std::uint32_t FirstRival();

    static std::uint32_t OwnIndex();

    std::vector<ROADSTEP> JumpHomeSteps();

    std::vector<ROADSTEP> Visit();

    // Out of the ship beside the station, so that the suit can build.
    static std::vector<ROADSTEP> ParkAndLeave();

    // Inventory item 0 placed on the joint and connector its kind stood on.
    std::vector<ROADSTEP> PlaceItem();

    // One trip to the build store for every missing part of the chain.
    std::vector<ROADSTEP> Buy(std::vector<std::int32_t> kinds);

    ROAD opening_;
    std::unique_ptr<ROAD> errand_;
    std::string errandName_;
    struct SPOT {
        QNWEAK<STATIONPART> Joint;
        std::int32_t Connector = -1;
    };
    std::array<SPOT, kChain.size()> spots_;
    std::uint64_t visitAt_, visitFrames_;
    std::uint64_t frame_ = 0, resumeAt_ = 0, nextLeg_ = 0, legs_ = 0;
    bool opened_ = false;
};

}  // namespace road
