/*
 * Helpers for staging fights at the player's site. They find rival companies, pilots and ships by
 * view index, place and steer a ship along a COURSE, count the damage a ship takes with
 * TOLLKEEPER, and grow the player's station through its build calls. Steer samples COURSE::At and
 * only then advances Time, so it is meant to be called once per frame. TOLLKEEPER compares each
 * Read with the meters it last took, so Watch must set its baseline first. The station helpers
 * chain: StartBeam finds the beam, EndJoint finds or builds its outer joint, and BuildAt builds on
 * a connector that FacingConnector picks.
 */
#include "tests/scripted_player/fight_arena.h"

namespace arena {

// Null for a view at or past kCompanyCount, or for a company that is not an AICOMPANY, so callers
// can probe every index.
AICOMPANY* Rival(std::uint32_t view)
{
    return view < kCompanyCount ? dynamic_cast<AICOMPANY*>(Companies[view]) : nullptr;
}

std::vector<std::uint32_t> RivalViews()
{
    // Views are pushed in index order, so the list is ascending; it is empty when no company is a
    // computer one.
    std::vector<std::uint32_t> views;
    for (std::uint32_t v = 0; v < kCompanyCount; ++v)
        if (Rival(v))
            views.push_back(v);
    return views;
}

AIPILOT* PilotOf(std::uint32_t view)
{
    AICOMPANY* rival = Rival(view);
    return rival ? ComputerPilotOf(rival->Pilot()) : nullptr;
}

COLLSHIP* ShipOf(std::uint32_t view)
{
    // Unlike Rival, this accepts any company, the player's included, as long as its ship is a
    // COLLSHIP.
    COMPANY* company = view < kCompanyCount ? Companies[view] : nullptr;
    return company ? dynamic_cast<COLLSHIP*>(company->Ship()) : nullptr;
}

SITE* PlayerSite()
{
    return PlayerCompany ? PlayerCompany->Site() : nullptr;
}

QNVEC3 Position(const QNNODE* node)
{
    return node->GetWorldMatrix().Translation();
}

bool RivalAtPlayersSite(std::uint32_t view)
{
    COLLSHIP* ship = ShipOf(view);
    return ship && ship->CurrentSite.Get() == PlayerSite();
}

void SendRival(std::uint32_t view)
{
    if (AIPILOT* pilot = PilotOf(view))
        pilot->EnterState(PILOTSTATE::GO_TO_WATCHED);
}

void PlaceAt(QNNODE* node, const QNMATRIX& world)
{
    node->SetTransform(world);
    const QNNODE* parent = node->ParentNode();
    if (parent && (node->GetWorldMatrix().Translation() - world.Translation()).Length() > 1e-3f)
        node->SetTransform(world * parent->GetWorldMatrix().Inverse());
}

QNMATRIX Facing(const QNVEC3& at, const QNVEC3& ahead)
{
    const QNVEC3 z = ahead.Normalize();
    // Uses x as the up hint when the direction is within about 18 degrees of vertical (|y| >
    // 0.95), because a look-at whose up is parallel to the view has no defined roll.
    const QNVEC3 up = std::fabs(z.y) > 0.95f ? QNVEC3(1, 0, 0) : QNVEC3(0, 1, 0);
    QNMATRIX m;
    m.SetLookAt(at, at + z, up);
    return m;
}

void COURSE::At(QNVEC3& point, QNVEC3& travel) const
{
    // A triangle wave u in [-1, 1] over the sweep's length.
    const float half = Straight ? Radius * std::tan(Span) : Span * Radius;
    // With zero Speed or zero half, u stays 0 and sign stays 1: the ship is still at Centre + A *
    // Radius, travelling along B.
    float u = 0.0f, sign = 1.0f;
    if (Speed > 0.0f && half > 0.0f) {
        // One period is out and back across 2 * half, which is 4 * half in all. Example: Radius
        // 50, Span 0.698 rad and Speed 10 on the arc give half ≈ 34.9 and a period ≈ 13.96 s. At
        // Time 3.49, t = 0.25 and u reaches 1, the B end.
        const double period = 4.0 * half / Speed;
        const double t = std::fmod(Time, period) / period;
        if (t < 0.25) {
            u = float(t * 4.0);
        } else if (t < 0.75) {
            u = float(1.0 - (t - 0.25) * 4.0);
            sign = -1.0f;
        } else {
            u = float((t - 0.75) * 4.0 - 1.0);
        }
    }
    if (Straight) {
        // The offset is along B with no normalising, so the velocity that Steer sets is B's length
        // times Speed.
        point = Centre + A * Radius + B * (u * half);
        travel = B * sign;
        return;
    }
    const float phi = u * Span;
    // phi turns from A toward B. Travel is the circle's tangent, which has unit length when A and
    // B are orthonormal.
    point = Centre + (A * std::cos(phi) + B * std::sin(phi)) * Radius;
    travel = (A * -std::sin(phi) + B * std::cos(phi)) * sign;
}

void Steer(COLLSHIP* ship, COURSE& course, double dt)
{
    QNVEC3 point, travel;
    course.At(point, travel);
    // Time advances after sampling, so the first call places the ship at Time 0.
    course.Time += dt;
    PlaceAt(ship, Facing(point, travel.LengthSq() > 0.0f ? travel : course.B));
    ship->StopMotion(false, QNCF_LEVEL_PLAIN);
    // Throttle and Speed take the course speed as a fraction of kTopSpeed; a course at half of
    // kTopSpeed sets both to 0.5.
    const float fraction = course.Speed / COLLSHIP::kTopSpeed;
    ship->Throttle = fraction;
    ship->Speed = fraction;
    // When the ship has a physics body, its velocity is set directly, so it moves at the course
    // speed between placements.
    if (QNBODY* body = PhysicsBodyOf(ship))
        body->SetLinearVelocity(travel * course.Speed);
}

void Hold(COLLSHIP* ship, const QNVEC3& at, const QNVEC3& look)
{
    PlaceAt(ship, Facing(at, look - at));
    ship->StopMotion(false, QNCF_LEVEL_PLAIN);
    ship->Throttle = 0.0f;
    ship->Speed = 0.0f;
}

void TOLLKEEPER::Watch(DAMAGEABLE* ship, bool restore)
{
    ship_ = ship;
    restore_ = restore;
    // Clearing Toll and taking a fresh baseline means damage taken before Watch is not counted.
    Toll = TOLL();
    if (ship)
        Take(ship);
}

void TOLLKEEPER::Read()
{
    DAMAGEABLE* ship = ship_.Get();
    if (!ship)
        return;
    // Losses are clamped at zero, so a repair between reads never subtracts. Example: ballistic_
    // 100 and a meter now at 92 give b = 8, and Hits goes up by one.
    const float b = std::max(0.0f, ballistic_ - ship->Ballistic), e = std::max(0.0f, electronic_ - ship->Electronic);
    if (b > 0.0f || e > 0.0f)
        ++Toll.Hits;
    Toll.Ballistic += b;
    Toll.Electronic += e;
    // Restores only after a loss. Take below then records the full meters, so the next Read
    // measures from full.
    if (restore_ && (b > 0.0f || e > 0.0f)) {
        ship->Ballistic = ship->BallisticMax;
        ship->Electronic = ship->ElectronicMax;
        ship->UpdateStatus();
    }
    Take(ship);
}

void TOLLKEEPER::Take(const DAMAGEABLE* ship)
{
    ballistic_ = ship->Ballistic;
    electronic_ = ship->Electronic;
}

STATIONPART* StartBeam(STATION* station, std::int32_t side)
{
    STATIONPART* root = station->RootJoint.Get();
    // `side` must be a connector index of the root joint; a station without a root joint gives
    // null.
    if (!root || side < 0 || side >= root->ConnectorCount)
        return nullptr;
    const STATIONCONNECTOR* link = root->Connectors[side].Link;
    return link ? link->Owner : nullptr;
}

std::int32_t FacingConnector(const STATIONPART* part, const QNVEC3& direction)
{
    for (std::int32_t i = 0; i < part->ConnectorCount; ++i)
        if (QNVEC3::Dot(part->Connectors[i].Normal, direction) > 0.9f && !part->Connectors[i].Link)
            return i;
    return -1;
}

STATIONPART* BuildAt(STATION* station, STATIONPART* part, std::int32_t connector, std::int32_t kind)
{
    if (!station || !part || connector < 0)
        return nullptr;
    // BuildPart is called while `part` is selected and its SelectedConnector is set; the selection
    // is cleared afterwards, leaving nothing selected.
    station->Select(part);
    station->ClearMarker();
    station->SelectedConnector = connector;
    STATIONPART* built = station->BuildPart(kind, 1000.0f, STATION::kNoColour);
    station->Select(nullptr);
    return built;
}

STATIONPART* EndJoint(STATION* station, std::int32_t side)
{
    STATIONPART* beam = StartBeam(station, side);
    if (!beam)
        return nullptr;
    // Looks for a joint linked to the beam other than the root joint, which the beam also links
    // to. When none is found, one is built on the beam's connector 1.
    for (std::int32_t i = 0; i < beam->ConnectorCount; ++i)
        if (const STATIONCONNECTOR* link = beam->Connectors[i].Link)
            if (link->Owner && link->Owner != station->RootJoint.Get() && link->Owner->Kind == KIND_JOINT)
                return link->Owner;
    return BuildAt(station, beam, 1, KIND_JOINT);
}

STATIONPART* BuildOnTop(std::int32_t side, std::int32_t kind)
{
    STATION* station = PlayerCompany ? PlayerCompany->SiteStation() : nullptr;
    STATIONPART* joint = station ? EndJoint(station, side) : nullptr;
    return joint ? BuildAt(station, joint, FacingConnector(joint, QNVEC3(0, 1, 0)), kind) : nullptr;
}

void Remove(STATIONPART* part)
{
    STATION* station = PlayerCompany ? PlayerCompany->SiteStation() : nullptr;
    if (station && part)
        station->RemovePartChecked(part, true);
}

QNVEC3 Outward(const QNNODE* node)
{
    STATION* station = PlayerCompany ? PlayerCompany->SiteStation() : nullptr;
    const QNVEC3 root = station && station->RootJoint.Get() ? Position(station->RootJoint.Get()) : QNVEC3();
    QNVEC3 out = Position(node) - root;
    out.y = 0.0f;
    // Falls back to the x axis when the node sits straight above or below the root, where the
    // horizontal offset is zero.
    return out.LengthSq() > 0.0f ? out.Normalize() : QNVEC3(1, 0, 0);
}

float AngleOff(const QNNODE* ship, const QNVEC3& point)
{
    const QNMATRIX w = ship->GetWorldMatrix();
    // Row 2 is taken as the nose, the z axis that Facing aims. The clamp keeps acos defined when
    // rounding pushes the dot past ±1; the result is in radians in [0, pi].
    const QNVEC3 nose = w.Row(2).Normalize(), to = (point - w.Translation()).Normalize();
    return std::acos(std::clamp(QNVEC3::Dot(nose, to), -1.0f, 1.0f));
}

}  // namespace arena
