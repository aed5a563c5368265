/*
 * Runs a scripted play-through as a list of ROADSTEP, driven one frame at a time by ROAD::Frame,
 * and builds steps for common actions. Each step acts once, waits its Wait frames, polls Done,
 * retries with Again up to Attempts times, and then runs Check. Require records failures in
 * detail::Failed, which ends the road after the current step. Key and mouse input is scheduled at
 * future passes of the driver's scripted events, and movement goes through Pilot(). The
 * station-building steps alternate flights that aim the suit at a part with key presses or clicks
 * that select connectors and place items. OUTSIDEPICTURE swaps the ship's view to an outside
 * camera and back.
 */
#include "tests/scripted_player/game_road.h"

namespace road {

namespace detail {

// Name of the step Frame is running; Require reports it with each failure.
std::string CurrentStep;
// Set by any failing Require or by StopWhen. ROAD's constructor clears it, and Frame stops once it
// is set.
bool Failed = false;
// Counts PlaceAtWorld calls on the player's suit or ship.
int PlayerPlacements = 0;
}  // namespace detail

int PlayerPlacements()
{
    return detail::PlayerPlacements;
}

// Returns the condition so that callers can guard further checks with it. A failure goes to
// OnFailure when that is set, otherwise to stderr. Require does not stop the step; Frame ends the
// road when the step finishes.
bool Require(bool condition, const char* what)
{
    if (condition)
        return true;
    detail::Failed = true;
    if (OnFailure)
        OnFailure(detail::CurrentStep, what);
    else
        std::fprintf(stderr, "road: step \"%s\": %s\n", detail::CurrentStep.c_str(), what);
    return false;
}

ROAD::ROAD(std::vector<ROADSTEP> steps) : steps_(std::move(steps))
{
    // A new road clears the shared failure flag and the placement count and resets Pilot, so roads
    // run one after another each start afresh.
    detail::Failed = false;
    detail::PlayerPlacements = 0;
    Pilot().Reset();
}

// Returns true while more frames are wanted. Example with Wait 3: the first call runs Act, the
// next two return while waited_ counts 1 and 2, and the third falls through to Done.
bool ROAD::Frame()
{
    if (index_ >= steps_.size())
        return false;
    ROADSTEP& s = steps_[index_];
    detail::CurrentStep = s.Name;
    if (!acted_) {
        if (s.Act)
            s.Act();
        acted_ = true;
        waited_ = 0;
        return true;
    }
    if (++waited_ < s.Wait)
        return true;
    // A step with no Done passes after its wait. If Done stays false, Again runs with attempts 1
    // to Attempts-1. On the final try the step moves on to Check anyway, so Check is where a step
    // that never finished must fail.
    if (s.Done && !s.Done() && ++attempt_ < s.Attempts) {
        if (s.Again)
            s.Again(attempt_);
        waited_ = 0;
        return true;
    }
    // attempt_ is reset here so the next step starts its count at zero.
    attempt_ = 0;
    if (s.Check)
        s.Check();
    // StopWhen lets the caller end the road early, and this counts as a failure.
    if (StopWhen && StopWhen())
        detail::Failed = true;
    if (detail::Failed)
        return false;
    ++index_;
    acted_ = false;
    // reached_ keeps the names of completed steps in order.
    reached_.push_back(s.Name);
    return index_ < steps_.size();
}

void Append(std::vector<ROADSTEP>& steps, std::vector<ROADSTEP> more)
{
    steps.insert(steps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

PlatformScriptedEvents& Script()
{
    return *DriverScript();
}

std::uint32_t* FlightDrawEvery = nullptr;
ROADSTEP Flight(const char* name, std::function<bool()> fly, float seconds, std::function<void()> check,
                std::function<void()> act)
{
    // drawn is shared by Act and Check. It holds FlightDrawEvery as it was before the flight;
    // during the flight the value is raised to at least kFlightDrawEvery, and Check puts it back.
    // The step waits 1 frame and then polls `fly` once a frame; at 60 frames a second, 30 seconds
    // gives 1800 tries.
    auto drawn = std::make_shared<std::uint32_t>(0);
    return {name,
            [act = std::move(act), drawn] {
                if (FlightDrawEvery) {
                    *drawn = *FlightDrawEvery;
                    *FlightDrawEvery = std::max(*drawn, kFlightDrawEvery);
                }
                if (act)
                    act();
            },
            1,
            [check = std::move(check), drawn] {
                // The pilot is released before Check, so the flight's steering does not carry into
                // later steps.
                Pilot().Release();
                if (FlightDrawEvery)
                    *FlightDrawEvery = *drawn;
                if (check)
                    check();
            },
            std::move(fly),
            nullptr,
            int(seconds * float(kDriverFramesPerSecond))};
}

void HoldKeyAt(std::uint64_t at, SDL_Keycode key, std::uint64_t frames, bool shift)
{
    // Shift goes down with the key and comes up on the same pass, so the key is shifted for its
    // whole hold.
    if (shift)
        Script().KeyDown(SDLK_LSHIFT, KMOD_LSHIFT, at);
    Script().KeyDown(key, shift ? KMOD_LSHIFT : KMOD_NONE, at);
    Script().KeyUp(key, shift ? KMOD_LSHIFT : KMOD_NONE, at + frames);
    if (shift)
        Script().KeyUp(SDLK_LSHIFT, KMOD_NONE, at + frames);
}

void HoldKey(SDL_Keycode key, std::uint64_t frames, bool shift)
{
    // The hold is scheduled to start on the next pass.
    HoldKeyAt(Script().Pass() + 1, key, frames, shift);
}

const char* SceneName()
{
    // Gives an empty name when there is no current scene, so SceneName and SceneIs never
    // dereference null.
    return QNSCENE::Current ? QNSCENE::Current->Name().Text() : "";
}

bool SceneIs(const char* name)
{
    return std::string(SceneName()) == name;
}

COLLSHIP* PlayerShip()
{
    return PlayerCompany ? dynamic_cast<COLLSHIP*>(PlayerCompany->Ship()) : nullptr;
}

std::function<void(std::uint64_t)> RecordStartScenes(std::vector<std::string>& scenes)
{
    // `scenes` is captured by reference, so the vector must outlive the returned callback. Only
    // changes are recorded: a scene held for many passes gives one entry.
    return [&scenes](std::uint64_t) {
        const char* name = SceneName();
        if (scenes.empty() || scenes.back() != name)
            scenes.emplace_back(name);
    };
}

void Key(SDL_Keycode key, bool shift)
{
    HoldKey(key, 1, shift);
}

void Click(Uint8 button)
{
    // Press on the next pass and release on the pass after, at (0,0).
    const std::uint64_t at = Script().Pass() + 1;
    Script().MouseButton(true, button, 0, 0, at);
    Script().MouseButton(false, button, 0, 0, at + 1);
}

STATION* Station()
{
    return PlayerCompany ? PlayerCompany->SiteStation() : nullptr;
}

void PlaceAtWorld(GAMENODE* node, const QNMATRIX& world)
{
    // The count is taken before the placement.
    if (PlayerCompany && (node == PlayerCompany->Suit() || node == PlayerCompany->Ship()))
        ++detail::PlayerPlacements;
    node->SetTransform(world);
    const QNNODE* parent = node->ParentNode();
    // As in arena::PlaceAt, a node whose transform turns out to be parent-relative is given the
    // world matrix in its parent's frame.
    if (parent && (node->GetWorldMatrix().Translation() - world.Translation()).Length() > 1e-3f)
        node->SetTransform(world * parent->GetWorldMatrix().Inverse());
    node->StopMotion(true, QNCF_LEVEL_PLAIN);
}

void BoardShip()
{
    QNMATRIX m;
    // The suit is put 4 units above the ship's origin before RETURN asks to board.
    m.SetTranslationV(PlayerCompany->Ship()->GetWorldMatrix().Translation() + QNVEC3(0, 4, 0));
    PlaceAtWorld(PlayerCompany->Suit(), m);
    Key(SDLK_RETURN);
}

std::function<bool()> InTurn(std::vector<std::function<bool()>> legs)
{
    // leg is shared by every copy of the returned function and indexes the current leg.
    auto leg = std::make_shared<std::size_t>(0);
    return [legs = std::move(legs), leg] {
        // Each call runs only the current leg and advances when it returns true; the next leg
        // first runs on the following call. Example with legs a and b: call 1 finishes a, call 2
        // runs b (false), and call 3 finishes b. Call 3 returns true and resets to a, so the
        // function can be reused.
        if (*leg < legs.size() && legs[*leg]())
            ++*leg;
        if (*leg < legs.size())
            return false;
        *leg = 0;
        return true;
    };
}

bool BoardByKeys()
{
    GAMENODE* ship = PlayerCompany ? PlayerCompany->Ship() : nullptr;
    GAMENODE* suit = PlayerCompany ? PlayerCompany->Suit() : nullptr;
    // Already aboard: boarding is done.
    if (PlayerCompany && PlayerCompany->Mode == COMPANYMODE::SHIP) {
        Pilot().Release();
        return true;
    }
    // A ship lost to a raid is followed by one at the dock: Space undocks it, as a player does.
    static std::uint64_t lastSpace = 0;
    const COLLECTORSHIPDOCK* dock = PlayerCompany ? PlayerCompany->Dock() : nullptr;
    if (dock && dock->Holding) {
        Pilot().Release();
        // lastSpace persists across calls. Space is pressed at most once per 10 passes while the
        // dock holds a ship, and the `< lastSpace` test re-arms it if pass numbers start again
        // lower.
        if (Script().Pass() > lastSpace + 10 || Script().Pass() < lastSpace) {
            Key(SDLK_SPACE);
            lastSpace = Script().Pass();
        }
        return false;
    }
    if (!ship || !suit)
        return false;
    static std::uint64_t lastEnter = 0;
    const QNMATRIX m = ship->GetWorldMatrix();
    const float away = (suit->GetWorldMatrix().Translation() - m.Translation()).Length();
    // Near once the game offers boarding: the suit may rest against the hull short of the goal.
    const bool near = PlayerCompany->ReadyToBoard || away < PLAYERCOMPANY::kBoardDistance - 1.5f;
    if (!near)
        Pilot().SuitTo(m.Translation() + m.Row(1).Normalize() * 4.0f, 1.5f);
    else
        Pilot().Release();
    const std::uint64_t pass = Script().Pass();
    // RETURN is pressed at most once per 4 passes, and only while the game offers boarding.
    if (near && PlayerCompany->ReadyToBoard && (pass > lastEnter + 4 || pass < lastEnter)) {
        Key(SDLK_RETURN);
        lastEnter = pass;
    }
    return false;
}

bool LeaveShipByKeys()
{
    // Succeeds once the player is in the suit. Until then it brakes to half of kSlow, and presses
    // RETURN when stopped and leaving is offered.
    if (PlayerCompany->Mode == COMPANYMODE::SUIT)
        return true;
    if (PlayerCompany->Mode != COMPANYMODE::SHIP || !PlayerShip())
        return false;
    static std::uint64_t lastEnter = 0;
    const std::uint64_t pass = Script().Pass();
    if (Pilot().ShipStop(0.5f * PLAYERCOMPANY::kSlow) && PlayerCompany->ReadyToBoard &&
        (pass > lastEnter + 4 || pass < lastEnter)) {
        Key(SDLK_RETURN);
        lastEnter = pass;
    }
    return false;
}

ROADSTEP BoardStep(const char* name)
{
    // Gives 30 seconds. If the player is not aboard by then, the message lists what is missing;
    // when ship and suit both exist, it is replaced by their distance and the boarding offer.
    return Flight(name, &BoardByKeys, 30.0f, [] {
        if (PlayerCompany->Mode == COMPANYMODE::SHIP)
            return;
        GAMENODE* ship = PlayerCompany->Ship();
        GAMENODE* suit = PlayerCompany->Suit();
        char why[160];
        std::snprintf(why, sizeof why, "not aboard: %s, %s, the dock %s, money %.0f", ship ? "a ship" : "no ship",
                      suit ? "a suit" : "no suit",
                      !PlayerCompany->Dock()           ? "gone"
                      : PlayerCompany->Dock()->Holding ? "holding"
                                                       : "empty",
                      double(PlayerCompany->Money()));
        if (ship && suit)
            std::snprintf(
                why, sizeof why, "not aboard: the suit %.1f units from the ship, boarding %s",
                double((suit->GetWorldMatrix().Translation() - ship->GetWorldMatrix().Translation()).Length()),
                PlayerCompany->ReadyToBoard ? "offered" : "not offered");
        Require(false, why);
    });
}

std::vector<ROADSTEP> TakeFreeShip()
{
    // Waits 600 frames for the free ship. The undock step presses Space and polls the dock for up
    // to 40 tries of 30 frames each; boarding follows.
    return {
        {"the free ship", nullptr, 600, [] { Require(PlayerCompany->Ship() != nullptr, "no free ship"); }},
        {"undock", [] { Key(SDLK_SPACE); }, 30, [] { Require(!PlayerCompany->Dock()->Holding, "still docked"); },
         [] { return !PlayerCompany->Dock()->Holding; }, nullptr, 40},
        BoardStep("board"),
    };
}

QNVEC3 StationDirection(const QNVEC3& outward)
{
    // Turns a direction given in station axes into world axes.
    return QNVEC3::TransformNormal(outward, Station()->GetWorldMatrix()).Normalize();
}

QNVEC3 OutwardOf(const STATIONPART* part)
{
    const QNVEC3 root = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
    return (part->GetWorldMatrix().Translation() - root).Normalize();
}

std::function<bool()> LookAtPart(std::function<const STATIONPART*()> part,
                                 std::function<QNVEC3(const STATIONPART*)> from, float distance)
{
    return [=] {
        const STATIONPART* p = part();
        if (!p)
            return true;
        // The suit goes round the station's core rather than into it: while the straight way to
        // the spot passes the headquarters' joint closer than kCoreRadius, it first flies to a
        // point beside the core over that way.
        const QNVEC3 look = p->GetWorldMatrix().Translation();
        const QNVEC3 spot = look + from(p) * distance;
        const QNVEC3 at = PlayerCompany->Suit()->GetWorldMatrix().Translation();
        const QNVEC3 core = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
        const QNVEC3 way = spot - at;
        // t places the point of the segment from `at` to `spot` that is nearest the core, clamped
        // to [0,1]. Example: at (0,0,0), spot (100,0,0) and core (50,5,0) give t = 0.5 and nearest
        // (50,0,0), 5 from the core. If kCoreRadius exceeds 5, the suit first goes to core +
        // (0,-1,0) * (kCoreRadius + 4).
        const float t =
            way.LengthSq() > 0.0f ? std::clamp(QNVEC3::Dot(core - at, way) / way.LengthSq(), 0.0f, 1.0f) : 0.0f;
        const QNVEC3 nearest = at + way * t;
        if (t > 0.0f && t < 1.0f && (nearest - core).Length() < kCoreRadius) {
            QNVEC3 out = (nearest - core).Normalize();
            // When the path runs through the core's centre there is no sideways direction, so the
            // detour goes straight up.
            if (out.Length() < 0.5f)
                out = QNVEC3(0, 1, 0);
            Pilot().SuitTo(core + out * (kCoreRadius + 4.0f), 3.0f, 2.0f);
            return false;
        }
        // Once the way is clear, the leg ends when SuitLook reports the suit in place.
        return Pilot().SuitLook(look, from(p), distance);
    };
}

STATIONPART* StartBeam(std::int32_t side)
{
    if (side < 0 || side >= Station()->RootJoint.Get()->ConnectorCount)
        return nullptr;
    const STATIONCONNECTOR* link = Station()->RootJoint.Get()->Connectors[side].Link;
    return link ? link->Owner : nullptr;
}

ROADSTEP PlaceFirstItem(std::int32_t kind)
{
    // The inventory count is taken at Act, so Check can require exactly one item fewer.
    auto before = std::make_shared<std::uint32_t>(0);
    return {"place the first inventory item",
            [=] {
                *before = PlayerCompany->ItemCount();
                Key(SDLK_1);
            },
            kKeyFrames,
            [=] {
                Require(PlayerCompany->ItemCount() == *before - 1, "the item did not leave the inventory");
                Require(Station()->Counts[kind] == 1u, "the part was not placed");
            },
            [=] { return Station()->Counts[kind] == 1u; },
            [](int) {
                // Each retry presses TAB to move the marker and then 1 three passes later, for up
                // to 8 tries.
                Key(SDLK_TAB);
                HoldKeyAt(Script().Pass() + 3, SDLK_1, 1);
            },
            8};
}

ROADSTEP PlaceFirstItemAt(std::int32_t kind, std::function<std::int32_t()> connector)
{
    auto before = std::make_shared<std::uint32_t>(0);
    // Tab until the marker stands on the connector, then 1.
    auto press = [=] {
        // Each try presses either TAB or 1, so repeated tries step the marker round until it
        // stands on the connector and then place the item; 16 tries allow for that.
        if (Station()->SelectedConnector == connector())
            Key(SDLK_1);
        else
            Key(SDLK_TAB);
    };
    return {"place the first inventory item on its connector",
            [=] {
                *before = PlayerCompany->ItemCount();
                press();
            },
            kKeyFrames,
            [=] {
                Require(PlayerCompany->ItemCount() == *before - 1, "the item did not leave the inventory");
                Require(Station()->Counts[kind] == 1u, "the part was not placed");
            },
            [=] { return Station()->Counts[kind] == 1u; }, [=](int) { press(); }, 16};
}

std::vector<ROADSTEP> BuildOnStartBeam(std::int32_t side, std::int32_t kind, const QNVEC3& outward, bool extend)
{
    // Shared across the steps and weak, so a part that is gone reads as null.
    auto joint = std::make_shared<QNWEAK<STATIONPART>>();
    auto findJoint = [=] {
        STATIONPART* beam = StartBeam(side);
        if (!Require(beam != nullptr, "no start beam on that side"))
            return;
        for (std::int32_t c = 0; c < beam->ConnectorCount; ++c)
            if (const STATIONCONNECTOR* l = beam->Connectors[c].Link;
                l && l->Owner->Kind == KIND_JOINT && l->Owner != Station()->RootJoint.Get())
                *joint = l->Owner;
        Require(joint->Get() != nullptr, "no joint at the beam's end");
    };
    std::vector<ROADSTEP> steps = {
        Flight("aim at a start beam",
               LookAtPart([=] { return StartBeam(side); },
                          [=](const STATIONPART* beam) {
                              // A nonzero `outward` is taken in station axes. A zero `outward`
                              // makes the suit look from the beam's own direction away from the
                              // root.
                              return outward.Length() > 0.0f ? StationDirection(outward) : OutwardOf(beam);
                          }),
               kAimSeconds,
               [=] {
                   if (Require(StartBeam(side) != nullptr, "no start beam on that side") && extend)
                       Require(Station()->Selected.Get() == StartBeam(side), "the beam is not selected");
               }),
        {"extend the beam with a joint",
         [=] {
             // Without `extend` nothing is clicked, and findJoint must find a joint that already
             // exists.
             if (extend)
                 Click(SDL_BUTTON_LEFT);
         },
         kKeyFrames, findJoint},
        // A joint that already holds a part on its outer side is seen from above.
        Flight(
            "aim at the joint",
            LookAtPart([=] { return joint->Get(); },
                       [=](const STATIONPART* j) { return extend ? OutwardOf(j) : StationDirection(QNVEC3(0, 1, 0)); }),
            kAimSeconds, [=] { Require(Station()->Selected.Get() == joint->Get(), "the joint is not selected"); }),
        PlaceFirstItem(kind),
    };
    return steps;
}

void ScreenPixel(float x, float y, int* px, int* py)
{
    const float left = QNMOUSE::LowerBound[0], top = QNMOUSE::LowerBound[1];
    const float width = QNMOUSE::UpperBound[0] - left, height = QNMOUSE::UpperBound[1] - top;
    float cx = 0, cy = 0;
    PlatformPictureToClient(left + (x + QNVIRTUALSCREEN::HalfWidth) * width / QNVIRTUALSCREEN::Width,
                            top + (QNVIRTUALSCREEN::HalfHeight - y) * height / QNVIRTUALSCREEN::Height, &cx, &cy);
    *px = int(std::lround(cx));
    *py = int(std::lround(cy));
}

void ClickScreen(float x, float y)
{
    int px = 0, py = 0;
    ScreenPixel(x, y, &px, &py);
    const std::uint64_t at = Script().Pass() + 1;
    // The cursor moves first, the button goes down two passes later and comes up one pass after
    // that.
    Script().MouseMotion(px, py, 0, 0, at);
    Script().MouseButton(true, SDL_BUTTON_LEFT, px, py, at + 2);
    Script().MouseButton(false, SDL_BUTTON_LEFT, px, py, at + 3);
}

STATIONPART* EndJoint(std::int32_t side)
{
    STATIONPART* beam = StartBeam(side);
    // Same search as findJoint, but the first joint found is returned.
    for (std::int32_t c = 0; beam && c < beam->ConnectorCount; ++c)
        if (const STATIONCONNECTOR* l = beam->Connectors[c].Link;
            l && l->Owner->Kind == KIND_JOINT && l->Owner != Station()->RootJoint.Get())
            return l->Owner;
    return nullptr;
}

// Unlike arena::FacingConnector, this picks the best match among all connectors, linked or free,
// with normals turned into world axes. It returns -1 only for a null part or one with no
// connectors. most starts at -2, below any dot of unit vectors.
std::int32_t ConnectorFacing(const STATIONPART* part, const QNVEC3& direction)
{
    std::int32_t best = -1;
    float most = -2.0f;
    for (std::int32_t i = 0; part && i < part->ConnectorCount; ++i) {
        const float along = QNVEC3::Dot(StationDirection(part->Connectors[i].Normal), direction);
        if (along > most) {
            most = along;
            best = i;
        }
    }
    return best;
}

ROADSTEP MarkerTo(const char* name, std::function<std::int32_t()> connector)
{
    auto tab = [=] {
        // TAB is pressed only while the marker is off the connector; retries repeat this for up to
        // 8 tries.
        if (Station()->SelectedConnector != connector())
            Key(SDLK_TAB);
    };
    return {name, tab, kKeyFrames,
            [=] { Require(Station()->SelectedConnector == connector(), "the marker did not reach the connector"); },
            [=] { return Station()->SelectedConnector == connector(); }, [=](int) { tab(); }, 8};
}

std::vector<ROADSTEP> BuildOutFrom(std::function<STATIONPART*()> from, std::int32_t kind, bool outerSide)
{
    auto tip = std::make_shared<QNWEAK<STATIONPART>>();
    // linked snapshots the tip's neighbours before the click, so Check can tell which part is new.
    auto linked = std::make_shared<std::vector<STATIONPART*>>();
    // The parts linked to the tip.
    auto links = [=] {
        std::vector<STATIONPART*> out;
        const STATIONPART* at = tip->Get();
        for (std::int32_t c = 0; at && c < at->ConnectorCount; ++c)
            if (const STATIONCONNECTOR* l = at->Connectors[c].Link)
                out.push_back(l->Owner);
        return out;
    };
    auto sight = [=](const char* name, std::function<QNVEC3(const STATIONPART*)> side, float distance) {
        return Flight(name, LookAtPart([=] { return tip->Get(); }, side, distance), kAimSeconds,
                      [=] { Require(Station()->Selected.Get() == tip->Get(), "the tip is not selected"); });
    };
    auto extend = [=](const char* name, std::int32_t want) {
        return ROADSTEP{name,
                        [=] {
                            *linked = links();
                            Click(SDL_BUTTON_LEFT);
                        },
                        kKeyFrames,
                        [=] {
                            // The first newly linked part of the wanted kind becomes the new tip;
                            // when there is none, the step fails.
                            for (STATIONPART* part : links()) {
                                bool known = false;
                                for (const STATIONPART* was : *linked)
                                    known = known || was == part;
                                if (part->Kind == want && !known) {
                                    *tip = part;
                                    return;
                                }
                            }
                            Require(false, "the frame did not grow");
                        }};
    };
    // The tip's side that faces away from the station's core.
    auto outer = [=] {
        // The tip's connector that best faces away from the root joint, or -1 when there is no
        // tip.
        const STATIONPART* at = tip->Get();
        return at ? ConnectorFacing(at, OutwardOf(at)) : -1;
    };
    std::vector<ROADSTEP> steps = {
        {"find where the frame grows", [=] { *tip = from(); }, 1,
         [=] { Require(tip->Get() != nullptr, "no joint to grow from"); }},
        sight("aim at the joint", &OutwardOf, kSightDistance),
    };
    // With outerSide, the marker is moved to the outer connector before the frame grows from it.
    if (outerSide)
        steps.push_back(MarkerTo("the marker to the joint's outer side", outer));
    Append(steps, {
        extend("a beam out from the joint", KIND_BEAM),
        sight("aim at the new beam", &OutwardOf, kSightDistance),
        extend("a joint at the beam's end", KIND_JOINT),
    });
    if (!outerSide) {
        // Without outerSide, the item is placed with a single 1 press at whatever connector is
        // marked.
        Append(steps, {sight("aim at the new joint", &OutwardOf, kSightDistance), PlaceFirstItem(kind)});
        return steps;
    }
    // Seen from above, out of the way of what is placed on the outer side.
    Append(steps, {
        sight("aim at the new joint from above", [](const STATIONPART*) { return StationDirection(QNVEC3(0, 1, 0)); },
              kHighSightDistance),
        PlaceFirstItemAt(kind, outer),
    });
    return steps;
}

std::vector<ROADSTEP> GrowStation()
{
    std::vector<ROADSTEP> steps;
    const std::int32_t kinds[] = {KIND_GENERATOR, KIND_COLLSHIPDOCK, KIND_PROCESSOR, KIND_STORAGE};
    // Sides pair with kinds by position. The first three are viewed along the station's x axis,
    // and the fourth from its beam's own direction. A cargo port then goes on the outer side of a
    // frame grown from side 2's end joint.
    const std::int32_t sides[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; ++i)
        Append(steps, BuildOnStartBeam(sides[i], kinds[i], i < 3 ? QNVEC3(1, 0, 0) : QNVEC3(0, 0, 0)));
    Append(steps, BuildOutFrom([] { return EndJoint(2); }, KIND_CARGOPORT, true));
    return steps;
}

std::vector<ROADSTEP> GrownStationAndFreeShip()
{
    std::vector<ROADSTEP> steps = {
        {"a new game", nullptr, 1, [] { Require(PlayerCompany != nullptr, "no player company"); }}};
    Append(steps, GrowStation());
    Append(steps, TakeFreeShip());
    return steps;
}

void FlyAtStation(float distance)
{
    const QNVEC3 centre = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
    // A fixed direction in station axes is turned into world axes. The ship is placed `distance`
    // out along it, looking at the core, and W is held for 27 frames starting 3 passes on.
    const QNVEC3 dir = QNVEC3::TransformNormal(QNVEC3(0.6f, 0.3f, -0.74f), Station()->GetWorldMatrix()).Normalize();
    QNMATRIX m;
    m.SetLookAt(centre + dir * distance, centre, QNVEC3(0, 1, 0));
    PlaceAtWorld(PlayerCompany->Ship(), m);
    HoldKeyAt(Script().Pass() + 3, SDLK_w, 27);
}

std::vector<ROADSTEP> FlyAtStationByKeys(float distance, std::uint64_t frames)
{
    auto centre = [] { return Station()->RootJoint.Get()->GetWorldMatrix().Translation(); };
    auto out = [=](float d) { return centre() + StationDirection(QNVEC3(0.6f, 0.3f, -0.74f)) * d; };
    static const QNVEC3 up(0, 1, 0);
    return {
        Flight("out on a diagonal above the station",
               InTurn({[=] { return Pilot().ShipTo(out(distance + 40.0f), false, {.Reach = 10.0f}); },
                       [=] { return Pilot().ShipTo(out(distance), true, {.Reach = 2.0f}, &up); },
                       [=] { return Pilot().ShipAim(centre(), {.Aim = 0.03f}, nullptr, &up); }}),
               60.0f, nullptr),
        {"flying at the station", [] { HoldKeyAt(Script().Pass() + 3, SDLK_w, 27); }, frames, nullptr},
    };
}

void ViewStation()
{
    const QNVEC3 centre = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
    const QNVEC3 dir = QNVEC3::TransformNormal(QNVEC3(0.6f, 0.45f, -0.66f), Station()->GetWorldMatrix()).Normalize();
    QNMATRIX m;
    m.SetLookAt(centre + dir * 45.0f, centre, QNVEC3(0, 1, 0));
    PlaceAtWorld(PlayerCompany->Suit(), m);
}

bool ViewStationByKeys()
{
    const QNVEC3 centre = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
    const QNVEC3 dir = StationDirection(QNVEC3(0.6f, 0.45f, -0.66f));
    const QNVEC3 up(0, 1, 0);
    return Pilot().SuitLook(centre, dir, 45.0f, {.Reach = 2.0f, .Sight = 1.0f, .Up = 0.1f}, &up);
}

void MoveTo(QNMATRIX& m, const QNVEC3& at)
{
    // Writes only the translation row, leaving the rotation.
    m.at(3, 0) = at.x;
    m.at(3, 1) = at.y;
    m.at(3, 2) = at.z;
}

ROADSTEP FlyOutToJump(const char* name, std::function<bool()> wanted)
{
    return Flight(
        name,
        [wanted] {
            COLLSHIP* ship = PlayerShip();
            // Done when there is no ship, the jump is not wanted, or the hyperjump is already
            // enabled. Otherwise the ship flies out from the site's centre along its current
            // direction to kJumpDistance + 80, at top speed.
            if (!ship || !wanted() || PlayerCompany->HyperjumpEnabled)
                return true;
            const QNVEC3 centre = ship->CurrentSite.Get()->GetWorldMatrix().Translation();
            QNVEC3 out = (ship->GetWorldMatrix().Translation() - centre).Normalize();
            if (out.Length() < 0.5f)
                out = QNVEC3(0, 1, 0);
            Pilot().ShipTo(centre + out * (PLAYERCOMPANY::kJumpDistance + 80.0f), false, {.Reach = 20.0f}, nullptr,
                           COLLSHIP::kTopSpeed);
            return false;
        },
        60.0f, [wanted] { Require(!wanted() || PlayerCompany->HyperjumpEnabled, "the hyperjump is not enabled"); });
}

ROADSTEP JumpTo(const char* name, std::function<std::uint32_t()> company, SDL_Keycode corner)
{
    // Presses the company's key and then the corner key 4 passes later; an out-of-range company
    // presses nothing.
    auto press = [company, corner] {
        const std::uint32_t c = company();
        if (c >= kCompanyCount)
            return;
        Key(kCompanyKeys[c]);
        HoldKeyAt(Script().Pass() + 4, corner, 1);
    };
    auto there = [company] {
        const std::uint32_t c = company();
        return c < kCompanyCount && PlayerShip() && PlayerShip()->CurrentSite.Get() == Companies[c]->Site();
    };
    // Waits 50 frames, then repeats the presses on each retry for up to 20 tries until the ship is
    // at that company's site.
    return {name, press, 50, [there] { Require(there(), "the ship did not arrive"); }, there, [press](int) { press(); },
            20};
}

// Switches the ship to view mode 2 and creates a camera node at Eye under the ship's view root.
// The camera becomes its view's current node and is held weakly in camera_.
void OUTSIDEPICTURE::Begin()
{
    GAMENODE* ship = PlayerCompany->Ship();
    COMPANYSHIP* control = PlayerCompany->ShipControl();
    QNNODE* root = ship ? ship->FindAncestor(QNCF_LEVEL_VIEWROOT) : nullptr;
    if (!Require(control && root, "no ship under a view"))
        return;
    control->SetViewMode(2);
    const QNMATRIX at = Eye();
    auto* camera = new GAMENODE(root, "CAMERA", 0, QNCF_LEVEL_PLAIN | QNCF_NOCONTACT, 0, 0, &at, 0);
    camera->SetState(NODE_SHOWN, 0, false, false);
    if (camera->View)
        camera->View->CurrentNode = camera;
    camera_ = camera;
}

void OUTSIDEPICTURE::Follow()
{
    if (GAMENODE* camera = camera_.Get())
        camera->SetTransform(Eye());
}

// Restores view mode 1, hands the view back to the ship and destroys the camera.
void OUTSIDEPICTURE::End()
{
    GAMENODE* camera = camera_.Get();
    if (COMPANYSHIP* control = PlayerCompany->ShipControl())
        control->SetViewMode(1);
    if (camera && camera->View)
        camera->View->CurrentNode = PlayerCompany->Ship();
    QNITEM::Destroy(camera);
}

// Places the eye kBack behind and kLift above the ship, looking at a point kAim ahead along its
// nose. The ship's up axis is used, so the camera rolls with the ship.
QNMATRIX OUTSIDEPICTURE::Eye()
{
    const QNMATRIX world = PlayerCompany->Ship()->GetWorldMatrix();
    const QNVEC3 nose = QNVEC3::TransformNormal(QNVEC3(0, 0, 1), world).Normalize();
    const QNVEC3 up = QNVEC3::TransformNormal(QNVEC3(0, 1, 0), world).Normalize();
    QNMATRIX eye;
    eye.SetLookAt(world.Translation() - nose * kBack + up * kLift, world.Translation() + nose * kAim, up);
    return eye;
}

std::vector<ROADSTEP> OutsidePicture(std::function<void()> capture, int frames)
{
    // Three steps: measure the stride, picture the ship from outside while checking it holds
    // course, and measure again back in the cockpit.
    constexpr int kSample = 5;
    struct COURSE {
        OUTSIDEPICTURE Picture;
        QNVEC3 From, Nose;
        float Stride = 0.0f;  // distance flown per frame in the last sample
        int Seen = 0;
        void Mark()
        {
            const QNMATRIX world = PlayerCompany->Ship()->GetWorldMatrix();
            From = world.Translation();
            Nose = QNVEC3::TransformNormal(QNVEC3(0, 0, 1), world).Normalize();
        }
        // Distance flown per frame along the marked nose over the `n` frames since the mark.
        float Flown(int n) const
        {
            return QNVEC3::Dot(PlayerCompany->Ship()->GetWorldMatrix().Translation() - From, Nose) / float(n);
        }
        // The ship flew on along its nose, no slower than before (the throttle may still be
        // speeding it up), and this becomes the stride to hold.
        void Steady(int n, const char* what)
        {
            const QNVEC3 d = PlayerCompany->Ship()->GetWorldMatrix().Translation() - From;
            const float flown = Flown(n);
            const float aside = (d - Nose * (flown * float(n))).Length() / float(n);
            // Example with Stride 2.0: a flown 2.05 passes, while 1.97 fails (below 1.98), and so
            // does anything at 2.1 or more. Sideways drift must stay under 2 percent of the
            // distance flown.
            Require(flown > Stride * 0.99f && flown < Stride + 0.1f && aside < 0.02f * flown, what);
            Stride = flown;
        }
    };
    auto course = std::make_shared<COURSE>();
    return {
        {"the ship's course", [course] { course->Mark(); }, kSample,
         [course] {
             // The first stride, over kSample frames, sets the baseline that later samples must
             // keep.
             course->Stride = course->Flown(kSample);
             Require(course->Stride > 0.1f, "the ship is not flying");
         }},
        {"the ship from outside",
         [course] {
             course->Mark();
             course->Seen = 0;
             course->Picture.Begin();
         },
         1,
         [course, frames, capture] {
             // Check runs once Done has counted `frames` pictures; each retry before that moves
             // the camera with the ship.
             course->Picture.Follow();
             GAMENODE* camera = course->Picture.Camera();
             if (!Require(camera && camera->View && camera->View->CurrentNode.Get() == camera, "no picture camera"))
                 return;
             const auto* vehicle = dynamic_cast<const WORLDVEHICLE*>(PlayerCompany->Ship());
             Require(vehicle && vehicle->GetViewMode() == 2, "the ship does not wear its outer hull");
             course->Steady(frames, "the ship lost speed or course with its outer hull on");
             capture();
         },
         [course, frames] { return ++course->Seen >= frames; }, [course](int) { course->Picture.Follow(); },
         frames + 1},
        {"back in the cockpit",
         [course] {
             // End runs before Mark, so the cockpit sample starts from the restored view.
             course->Picture.End();
             course->Mark();
         },
         kSample,
         [course] {
             GAMENODE* ship = PlayerCompany->Ship();
             const auto* vehicle = dynamic_cast<const WORLDVEHICLE*>(ship);
             Require(vehicle && vehicle->GetViewMode() == 1, "the ship is not back in its cockpit");
             Require(ship->View && ship->View->CurrentNode.Get() == ship, "the ship does not have the camera");
             Require(course->Picture.Camera() == nullptr, "the picture camera is left");
             course->Steady(kSample, "the ship lost speed or course back in the cockpit");
         }},
    };
}

}  // namespace road
