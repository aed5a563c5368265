#pragma once
// The player's side of a long game, played by keys and the pointer only (the road pilot flies the
// suit and the ship): the station's chain grown and the free ship boarded, then the ship flown on
// a loop round the home site. Once, from a set frame, the ship visits a rival's site, flies there
// a while and jumps home. What raids destroy of the chain (generator, dock, processor, storage
// unit, cargo port) is bought again in the build store, which sells a missing part of the chain on
// credit, and placed on the joint it stood on; the player leaves the ship at home to do that. A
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

#include "app/game_road.h"
#include "app/store_road.h"
#include "game/world/item_types.h"
#include "game/world/site.h"
#include "game/world/store_order.h"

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
        std::uint32_t Boardings = 0;   ///< ships boarded after the first
        std::uint32_t Bought = 0;      ///< parts of the chain bought again
        std::uint32_t Rebuilt = 0;     ///< parts of the chain placed again
        std::uint32_t Visits = 0;      ///< arrivals at a rival's site
        std::uint32_t Spoilt = 0;      ///< errands a raid (or anything else) spoilt
    };

    /// `visitAt`: the frame from which the ship visits a rival's site once (0: never), staying
    /// there `visitFrames`; a visit a raid spoils on the way is begun again.
    PLAYERHOUR(std::uint64_t visitAt, std::uint64_t visitFrames)
        : opening_(GrownStationAndFreeShip()), visitAt_(visitAt), visitFrames_(visitFrames)
    {
    }

    /// After each in-game frame: false once the opening failed.
    bool Frame()
    {
        ++frame_;
        if (!opened_) {
            if (opening_.Frame())
                return true;
            if (!opening_.Finished())
                return false;
            opened_ = true;
            RememberJoints();
            HoldKey(SDLK_w, kThrottleFrames);
            return true;
        }
        if (errand_) {
            if (errand_->Frame())
                return true;
            if (!errand_->Finished()) {
                ++Counts.Spoilt;
                resumeAt_ = frame_ + kRetryFrames;
            }
            errand_.reset();
            Pilot().Release();
            return true;
        }
        if (frame_ >= resumeAt_)
            Choose();
        return true;
    }

    bool Opened() const { return opened_; }
    /// The opening's steps reached (for a report when it failed).
    const std::vector<std::string>& OpeningReached() const { return opening_.Reached(); }
    /// The errand under way ("" with none).
    const std::string& Errand() const { return errandName_; }

    COUNTS Counts;

private:
    // The joint each part of the chain stood on once the station was grown.
    void RememberJoints()
    {
        for (std::size_t i = 0; i < kChain.size(); ++i) {
            const std::vector<STATIONPART*> parts = Station()->CollectParts(kChain[i]);
            if (parts.empty())
                continue;
            const STATIONCONNECTOR* link = parts.front()->Connectors[0].Link;
            if (link && link->Owner)
                joints_[i] = link->Owner;
        }
    }

    // The chain's kinds the station lacks that the inventory does not hold either.
    std::vector<std::int32_t> Missing() const
    {
        std::vector<std::int32_t> out;
        for (std::int32_t kind : kChain) {
            bool held = Station()->Counts[kind] > 0;
            for (std::uint32_t i = 0; i < PlayerCompany->ItemCount() && !held; ++i)
                held = PlayerCompany->Item(i).Type == std::uint32_t(kind);
            if (!held)
                out.push_back(kind);
        }
        return out;
    }

    void Start(const char* name, std::vector<ROADSTEP> steps)
    {
        errandName_ = name;
        errand_ = std::make_unique<ROAD>(std::move(steps));
    }

    void Choose()
    {
        errandName_.clear();
        if (SceneIs("STORE")) {
            // A store left open by a spoilt errand: closed again.
            if (frame_ % 25 == 0)
                shop::ClickCancel();
            return;
        }
        if (!SceneIs("SPACE"))
            return;
        const bool atHome = PlayerShip() && PlayerShip()->CurrentSite.Get() == PlayerCompany->Site();
        switch (PlayerCompany->Mode) {
        case COMPANYMODE::SHIP:
            if (visitAt_ && frame_ >= visitAt_ && Counts.Visits == 0 && atHome) {
                Start("visit a rival's site", Visit());
            } else if (atHome && !Missing().empty()) {
                Start("home to rebuild", ParkAndLeave());
            } else if (!atHome) {
                Start("home", JumpHomeSteps());
            } else {
                Loop();
            }
            break;
        case COMPANYMODE::SUIT:
            if (PlayerCompany->ItemCount() > 0) {
                Start("place a part of the chain", PlaceItem());
            } else if (!Missing().empty()) {
                Start("buy the missing chain", Buy(Missing()));
            } else if (PlayerCompany->Ship()) {
                Start("board", {BoardStep("board"), {"aboard", [this] { ++Counts.Boardings; }, 1, nullptr}});
            }
            break;
        default:
            break;
        }
    }

    // The loop round the site: turns at each leg, the throttle opened again now and then.
    void Loop()
    {
        if (frame_ < nextLeg_)
            return;
        nextLeg_ = frame_ + kLegFrames;
        ++legs_;
        HoldKey(legs_ % 4 == 0 ? SDLK_UP : SDLK_LEFT, kTurnFrames);
        if (legs_ % 4 == 1)
            HoldKeyAt(Script().Pass() + kTurnFrames + 2, SDLK_w, kThrottleFrames);
    }

    // The first rival's company index.
    static std::uint32_t FirstRival()
    {
        for (std::uint32_t c = 0; c < kCompanyCount; ++c)
            if (Companies[c] && Companies[c] != PlayerCompany && Companies[c]->Site())
                return c;
        return kCompanyCount;
    }

    static std::uint32_t OwnIndex()
    {
        for (std::uint32_t c = 0; c < kCompanyCount; ++c)
            if (Companies[c] == PlayerCompany)
                return c;
        return kCompanyCount;
    }

    std::vector<ROADSTEP> JumpHomeSteps()
    {
        return {
            FlyOutToJump("out to the jump home", [] { return true; }),
            JumpTo("jump home", &OwnIndex, SDLK_5),
        };
    }

    std::vector<ROADSTEP> Visit()
    {
        std::vector<ROADSTEP> steps = {
            FlyOutToJump("out to the jump", [] { return true; }),
            JumpTo("jump to a rival's site", &FirstRival, SDLK_3),
            {"fly there a while", [this] {
                 ++Counts.Visits;
                 HoldKey(SDLK_w, kThrottleFrames);
             },
             visitFrames_, nullptr},
        };
        Append(steps, JumpHomeSteps());
        return steps;
    }

    // Out of the ship beside the station, so that the suit can build.
    static std::vector<ROADSTEP> ParkAndLeave()
    {
        auto spot = [] {
            const QNVEC3 centre = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
            return centre + StationDirection(QNVEC3(0.6f, 0.45f, -0.66f)) * kParkDistance;
        };
        return {
            Flight("to the station", [spot] { return Pilot().ShipTo(spot(), true, {.Reach = 4.0f}); }, 120.0f,
                   nullptr),
            Flight("out of the ship", &LeaveShipByKeys, 30.0f,
                   [] { Require(PlayerCompany->Mode == COMPANYMODE::SUIT, "still aboard"); }),
        };
    }

    // Inventory item 0 placed on the joint its kind stood on.
    std::vector<ROADSTEP> PlaceItem()
    {
        const auto kind = std::int32_t(PlayerCompany->Item(0).Type);
        QNWEAK<STATIONPART> joint;
        for (std::size_t i = 0; i < kChain.size(); ++i)
            if (kChain[i] == kind)
                joint = joints_[i];
        auto at = [joint] { return joint.Get(); };
        return {
            // Seen from outside along the way out to it, as when the part was first placed.
            Flight("aim at the part's joint", LookAtPart(at, &OutwardOf), kAimSeconds,
                   [at] { Require(at() && Station()->Selected.Get() == at(), "the joint is not selected"); }),
            PlaceFirstItem(kind),
            {"placed", [this] { ++Counts.Rebuilt; }, 1, nullptr},
        };
    }

    // One trip to the build store for every missing part of the chain.
    std::vector<ROADSTEP> Buy(std::vector<std::int32_t> kinds)
    {
        auto items = std::make_shared<std::uint32_t>(0);
        std::vector<ROADSTEP> steps = {
            {"F2 opens the build store",
             [items] {
                 *items = PlayerCompany->ItemCount();
                 Key(SDLK_F2);
             },
             kKeyFrames, [] { Require(SceneIs("STORE"), "the build store did not open"); }},
        };
        for (std::int32_t kind : kinds)
            steps.push_back({"a click adds the part to the cart",
                             [kind] { shop::ClickProduct(shop::EntryOf(StoreOrders[STORE_BUILD], std::uint32_t(kind))); },
                             shop::kClickFrames, nullptr});
        steps.push_back({"BUY closes the store", [] { shop::ClickBuy(); }, shop::kClickFrames,
                         [this, items] {
                             Require(SceneIs("SPACE"), "the store did not close");
                             if (PlayerCompany->ItemCount() > *items)
                                 Counts.Bought += PlayerCompany->ItemCount() - *items;
                         }});
        return steps;
    }

    ROAD opening_;
    std::unique_ptr<ROAD> errand_;
    std::string errandName_;
    std::array<QNWEAK<STATIONPART>, kChain.size()> joints_;
    std::uint64_t visitAt_, visitFrames_;
    std::uint64_t frame_ = 0, resumeAt_ = 0, nextLeg_ = 0, legs_ = 0;
    bool opened_ = false;
};

}  // namespace road
