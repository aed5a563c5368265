/*
 * Plays a long session as a player would, after a scripted opening that grows the station and
 * takes the free ship. Each frame either advances the current errand, a ROAD of steps, or picks
 * the next one from the game state. Choose reads the player's mode, whether the ship is at home,
 * whether a raider is at the home site and which chain kinds are neither on the station nor in the
 * inventory. It then starts a visit, a trip home, a rebuild, a purchase, a placement or a
 * boarding, or circles with Loop. The joints the chain's parts first stood on are remembered when
 * the opening ends, so a lost part is rebuilt on the same connector.
 */
#include "tests/scripted_player/long_play.h"

namespace road {

PLAYERHOUR::PLAYERHOUR(std::uint64_t visitAt, std::uint64_t visitFrames)
    : opening_(GrownStationAndFreeShip()), visitAt_(visitAt), visitFrames_(visitFrames)
{
}

// A failed opening ends the hour with false; a spoilt errand only counts and delays the next
// choice, and the hour goes on.
bool PLAYERHOUR::Frame()
{
    ++frame_;
    if (!opened_) {
        if (opening_.Frame())
            return true;
        // Frame answered false without the opening finished, so one of its checks failed.
        if (!opening_.Finished())
            return false;
        opened_ = true;
        // Runs once, right after the opening, when every chain part has just been placed;
        // PlaceItem relies on these spots.
        RememberJoints();
        HoldKey(SDLK_w, kThrottleFrames);
        return true;
    }
    if (errand_) {
        if (errand_->Frame())
            return true;
        // An errand that stopped unfinished failed a check; the next choice waits kRetryFrames.
        if (!errand_->Finished()) {
            ++Counts.Spoilt;
            resumeAt_ = frame_ + kRetryFrames;
        }
        errand_.reset();
        // The pilot lets go of its keys so none carries over into the next errand.
        Pilot().Release();
        return true;
    }
    if (frame_ >= resumeAt_)
        Choose();
    return true;
}

void PLAYERHOUR::RememberJoints()
{
    for (std::size_t i = 0; i < kChain.size(); ++i) {
        const std::vector<STATIONPART*> parts = Station()->CollectParts(kChain[i]);
        if (parts.empty())
            continue;
        // The part's connector 0 is taken as the one joined to its joint; the joint is the linked
        // connector's owner, and the connector's index is its offset in the owner's Connectors (a
        // link at Connectors + 2 gives 2). A kind with no part keeps its earlier spot.
        const STATIONCONNECTOR* link = parts.front()->Connectors[0].Link;
        if (link && link->Owner) {
            spots_[i].Joint = link->Owner;
            spots_[i].Connector = std::int32_t(link - link->Owner->Connectors);
        }
    }
}

std::vector<std::int32_t> PLAYERHOUR::Missing() const
{
    std::vector<std::int32_t> out;
    for (std::int32_t kind : kChain) {
        // A kind counts as held when the station has one or any inventory item has its type; the
        // result keeps kChain's order.
        bool held = Station()->Counts[kind] > 0;
        for (std::uint32_t i = 0; i < PlayerCompany->ItemCount() && !held; ++i)
            held = PlayerCompany->Item(i).Type == std::uint32_t(kind);
        if (!held)
            out.push_back(kind);
    }
    return out;
}

void PLAYERHOUR::Start(const char* name, std::vector<ROADSTEP> steps)
{
    errandName_ = name;
    errand_ = std::make_unique<ROAD>(std::move(steps));
}

void PLAYERHOUR::Choose()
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
    // What a raider still at the site would shoot down again at once is rebuilt once it has gone.
    const SITE* home = PlayerCompany->Site();
    // Any target listed at the home site counts as a raider.
    const bool raided = home && home->Targets().Count() > 0;
    switch (PlayerCompany->Mode) {
    case COMPANYMODE::SHIP:
        // The jump out opens only with no raider at the site.
        if (visitAt_ && frame_ >= visitAt_ && Counts.Visits == 0 && atHome && !raided) {
            Start("visit a rival's site", Visit());
        } else if (atHome && !Missing().empty() && !raided) {
            Start("home to rebuild", ParkAndLeave());
        } else if (!atHome) {
            Start("home", JumpHomeSteps());
        } else {
            Loop();
        }
        break;
    case COMPANYMODE::SUIT:
        // At a raided home nothing is placed or bought; the suit boards only with a ship, no items
        // and nothing missing, and otherwise waits.
        if (raided) {
            if (PlayerCompany->Ship() && !PlayerCompany->ItemCount() && Missing().empty())
                Start("board", {BoardStep("board"), {"aboard", [this] { ++Counts.Boardings; }, 1, nullptr}});
        } else if (PlayerCompany->ItemCount() > 0) {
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

void PLAYERHOUR::Loop()
{
    if (frame_ < nextLeg_)
        return;
    nextLeg_ = frame_ + kLegFrames;
    ++legs_;
    // Example: leg 1 turns with LEFT, then throttles from kTurnFrames + 2 passes later; legs 2 and
    // 3 turn with LEFT; leg 4 turns with UP; leg 5 repeats leg 1.
    HoldKey(legs_ % 4 == 0 ? SDLK_UP : SDLK_LEFT, kTurnFrames);
    if (legs_ % 4 == 1)
        HoldKeyAt(Script().Pass() + kTurnFrames + 2, SDLK_w, kThrottleFrames);
}

std::uint32_t PLAYERHOUR::FirstRival()
{
    for (std::uint32_t c = 0; c < kCompanyCount; ++c)
        if (Companies[c] && Companies[c] != PlayerCompany && Companies[c]->Site())
            return c;
    // kCompanyCount when no other company has a site; JumpTo is then given it as the company.
    return kCompanyCount;
}

std::uint32_t PLAYERHOUR::OwnIndex()
{
    for (std::uint32_t c = 0; c < kCompanyCount; ++c)
        if (Companies[c] == PlayerCompany)
            return c;
    return kCompanyCount;
}

std::vector<ROADSTEP> PLAYERHOUR::JumpHomeSteps()
{
    return {
        FlyOutToJump("out to the jump home", [] { return true; }),
        JumpTo("jump home", &OwnIndex, SDLK_5),
    };
}

std::vector<ROADSTEP> PLAYERHOUR::Visit()
{
    std::vector<ROADSTEP> steps = {
        FlyOutToJump("out to the jump", [] { return true; }),
        JumpTo("jump to a rival's site", &FirstRival, SDLK_3),
        {"fly there a while",
         [this] {
             ++Counts.Visits;
             HoldKey(SDLK_w, kThrottleFrames);
         },
         visitFrames_, nullptr},
    };
    Append(steps, JumpHomeSteps());
    return steps;
}

std::vector<ROADSTEP> PLAYERHOUR::ParkAndLeave()
{
    auto spot = [] {
        const QNVEC3 centre = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
        // Recomputed on each call from the root joint's position at that moment, kParkDistance out
        // along a station diagonal.
        return centre + StationDirection(QNVEC3(0.6f, 0.45f, -0.66f)) * kParkDistance;
    };
    return {
        Flight(
            "to the station", [spot] { return Pilot().ShipTo(spot(), true, {.Reach = 4.0f}); }, 120.0f, nullptr),
        Flight("out of the ship", &LeaveShipByKeys, 30.0f,
               [] { Require(PlayerCompany->Mode == COMPANYMODE::SUIT, "still aboard"); }),
    };
}

std::vector<ROADSTEP> PLAYERHOUR::PlaceItem()
{
    const auto kind = std::int32_t(PlayerCompany->Item(0).Type);
    QNWEAK<STATIONPART> joint;
    std::int32_t connector = -1;
    // No break: a kind listed twice takes its last spot; a kind not in kChain leaves a null joint
    // and connector -1, so the aim check fails.
    for (std::size_t i = 0; i < kChain.size(); ++i)
        if (kChain[i] == kind) {
            joint = spots_[i].Joint;
            connector = spots_[i].Connector;
        }
    // The weak reference makes at() answer null once the joint is destroyed.
    auto at = [joint] { return joint.Get(); };
    // Seen from outside along the way out to it, as when the part was first placed; the cargo
    // port from above, out of its freighter's room, and the generator from above too, the beam
    // out to the port's joint lying along the way out to the generator's.
    const bool above = kind == KIND_CARGOPORT || kind == KIND_GENERATOR;
    std::function<QNVEC3(const STATIONPART*)> side = &OutwardOf;
    if (above)
        side = [](const STATIONPART*) { return StationDirection(QNVEC3(0, 1, 0)); };
    return {
        Flight("aim at the part's joint", LookAtPart(at, side, above ? kHighSightDistance : kSightDistance),
               kAimSeconds, [at] { Require(at() && Station()->Selected.Get() == at(), "the joint is not selected"); }),
        PlaceFirstItemAt(kind, [connector] { return connector; }),
        {"placed", [this] { ++Counts.Rebuilt; }, 1, nullptr},
    };
}

std::vector<ROADSTEP> PLAYERHOUR::Buy(std::vector<std::int32_t> kinds)
{
    // Shared by the first step's act and the last step's check: the item count before buying, so
    // Bought adds only new items (0 before, 3 after adds 3).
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

}  // namespace road
