/*
 * Station structures as nodes that carry up to six box-face connectors, join each other through
 * paired links and place themselves so that one of their connectors meets a connector of a parent
 * part. Each connector exists twice: a template in the part's own frame, and a current copy that
 * SetPartTransform recomputes from the placement. Only the current copies hold links. AttachTo
 * builds the placement from two orthonormal frames, SetPartTransform turns it into the node's
 * transform and bounds, and CanDetach walks the links to rehang dependants before a part leaves.
 * Update runs timed self-repair and the two-frame removal sequence before the damageable update.
 */
#include "game/world/station_part.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

#include "engine/scene/node_bounds.h"
#include "game/world/station.h"

namespace {

// An axis that is never parallel to `v` among the two the turn keeps: up (y), else z.
QNVEC3 ReferenceAxis(const QNVEC3& v)
{
    // Near-vertical vectors (|y| of 0.9 or more) take z instead, so the reference never lies close
    // to the vector and the projection in FrameOf keeps a usable length.
    return std::fabs(v.y) < 0.9f ? QNVEC3(0, 1, 0) : QNVEC3(0, 0, 1);
}

// Rows: `first`, the reference axis made orthogonal to it, and their cross product.
QNMATRIX FrameOf(const QNVEC3& first)
{
    const QNVEC3 a = first.Normalize();
    const QNVEC3 r = ReferenceAxis(a);
    // Removing r's component along a leaves b orthogonal to a; for a = (1,0,0) and r = (0,1,0) the
    // dot is 0 and b stays (0,1,0), so a side-facing frame keeps y as its second row.
    const QNVEC3 b = (r - a * QNVEC3::Dot(r, a)).Normalize();
    // Unit a and unit b being orthogonal makes c unit length, so the rows are orthonormal and the
    // transpose of the rotation is its inverse.
    const QNVEC3 c = QNVEC3::Cross(a, b);
    QNMATRIX m;
    const QNVEC3 rows[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m.at(i, k) = rows[i][k];
    return m;
}

QNMATRIX Transposed3(const QNMATRIX& m)
{
    QNMATRIX t;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            t.at(i, k) = m.at(k, i);
    return t;
}

bool Coincide(const QNVEC3& a, const QNVEC3& b)
{
    // A per-axis test, not a distance: points 0.009 apart on each of the three axes still
    // coincide.
    return std::fabs(a.x - b.x) < STATIONPART::kMatchTolerance && std::fabs(a.y - b.y) < STATIONPART::kMatchTolerance &&
           std::fabs(a.z - b.z) < STATIONPART::kMatchTolerance;
}

}  // namespace

float MaxConditionOfKind(std::int32_t kind)
{
    return IsStructureKind(kind) ? MaximumCondition(std::uint32_t(kind)) : 0.0f;
}

std::int32_t FaceOfNormal(const QNVEC3& n)
{
    // Axes are tested in the order +z, +x, -z, -x, +y, -y against 0.9; a diagonal such as
    // (0.7,0.7,0) matches none and falls back to the front face.
    if (n.z >= 0.9f)
        return FACE_FRONT;
    if (n.x >= 0.9f)
        return FACE_RIGHT;
    if (n.z <= -0.9f)
        return FACE_BACK;
    if (n.x <= -0.9f)
        return FACE_LEFT;
    if (n.y >= 0.9f)
        return FACE_TOP;
    if (n.y <= -0.9f)
        return FACE_BOTTOM;
    return FACE_FRONT;
}

bool STATIONCONNECTOR::IsFreeForMarker() const
{
    // A link held by the marker part counts as free, so the marker can move among connectors it
    // already occupies.
    return Link == nullptr || (Link->Owner && Link->Owner->Kind == KIND_ARROW);
}

STATIONPART::STATIONPART(QNNODE* parent, const char* name, std::int32_t kind, std::uint32_t classFlags,
                         bool indestructible, std::int32_t bodyMode, std::uint32_t view)
    : DAMAGEABLE(parent, name, kind, classFlags | QNCF_LEVEL_GAME | QNCF_UPDATE, 0, bodyMode, nullptr, view),
      Indestructible(indestructible)
{
    const float full = MaxConditionOfKind(kind);
    SetMaxima(full, full);
}

STATIONPART::~STATIONPART()
{
    // The partner side is cleared too, so no remaining part keeps a pointer into this part's
    // connector array.
    UnlinkAll();
}

STATION* STATIONPART::Station() const
{
    for (QNNODE* n = ParentNode(); n; n = n->ParentNode()) {
        if (auto* station = dynamic_cast<STATION*>(n))
            return station;
    }
    return nullptr;
}

STATIONPART* STATIONPART::ParentPart() const
{
    return dynamic_cast<STATIONPART*>(ParentNode());
}

void STATIONPART::Kill()
{
    if (!Indestructible)
        DAMAGEABLE::Kill();
}

void STATIONPART::DamageBallistic(float amount, std::uint32_t word1, std::uint32_t word2)
{
    DAMAGEABLE::DamageBallistic(amount, word1, word2);
    // Restarting the hit timer postpones self-repair, which Update starts only after kRepairWait
    // seconds without damage.
    HitTimer.Restart();
}

void STATIONPART::DamageElectronic(float amount, std::uint32_t word1, std::uint32_t word2)
{
    DAMAGEABLE::DamageElectronic(amount, word1, word2);
    HitTimer.Restart();
}

void STATIONPART::NotifyDestroyed()
{
    if (Indestructible || RemovalNotified)
        return;
    // Set before the station is called, so a repeated destruction reports only once.
    RemovalNotified = true;
    if (STATION* station = Station())
        station->PartDestroyed(this);
}

void STATIONPART::SetPowered(bool on)
{
    Powered = on;
}

void STATIONPART::SetPrice(float price)
{
    Price = price;
    BallisticRepairCost = ElectronicRepairCost = 0.5f * price;
}

void STATIONPART::Update()
{
    if (RepairsItself && HitTimer.Elapsed() >= kRepairWait) {
        // RepairTimer is not restarted while the part waits after a hit, so the first step after
        // the wait spans the whole pause; the kLongStep cap counts such a step as kShortStep.
        double step = RepairTimer.Elapsed();
        if (step > kLongStep)
            step = kShortStep;
        RepairTimer.Restart();
        // At kRepairRate 2, a 0.02-second step asks each meter for 0.04 units; the amounts
        // returned are charged as cost, the larger of the two only.
        const float electronic = RepairElectronic(kRepairRate * float(step));
        const float ballistic = RepairBallistic(kRepairRate * float(step));
        if (RepairCostSink)
            *RepairCostSink += std::max(electronic, ballistic);
    }
    // REQUESTED becomes DELETING on one update and DeleteNextFrame is called on the next; the
    // Delete check keeps it from being called once deletion is already under way.
    if (Removal == REMOVALSTATE::REQUESTED) {
        Removal = REMOVALSTATE::DELETING;
    } else if (Removal == REMOVALSTATE::DELETING && !Delete) {
        DeleteNextFrame();
    }
    DAMAGEABLE::Update();
}

std::int32_t STATIONPART::AddConnector(std::int32_t face, const QNVEC3& offset)
{
    if (ConnectorCount >= kMaxConnectors)
        return -1;
    QNBOX box;
    // Connectors sit on the centre line of each face of the local box, kConnectorGap outside it: a
    // box with max.x 2 puts the right connector at (2.001,0,0).
    GetLocalBox(box, true);
    QNVEC3 p, n;
    switch (face) {
    case FACE_RIGHT:
        p = QNVEC3(box.max.x + kConnectorGap, 0, 0), n = QNVEC3(1, 0, 0);
        break;
    case FACE_BACK:
        p = QNVEC3(0, 0, box.min.z - kConnectorGap), n = QNVEC3(0, 0, -1);
        break;
    case FACE_LEFT:
        p = QNVEC3(box.min.x - kConnectorGap, 0, 0), n = QNVEC3(-1, 0, 0);
        break;
    case FACE_TOP:
        p = QNVEC3(0, box.max.y + kConnectorGap, 0), n = QNVEC3(0, 1, 0);
        break;
    case FACE_BOTTOM:
        p = QNVEC3(0, box.min.y - kConnectorGap, 0), n = QNVEC3(0, -1, 0);
        break;
    default:
        // FACE_FRONT and any unknown face value both land on +z.
        p = QNVEC3(0, 0, box.max.z + kConnectorGap), n = QNVEC3(0, 0, 1);
        break;
    }
    const std::int32_t i = ConnectorCount++;
    // The template keeps the unplaced point; the current copy uses the present placement, so a
    // connector added after placement is already in the station's frame.
    Templates[i] = STATIONCONNECTOR{p + offset, n, nullptr, this};
    Connectors[i] = STATIONCONNECTOR{QNVEC3::TransformCoord(p + offset, placement_),
                                     QNVEC3::TransformNormal(n, placement_), nullptr, this};
    return i;
}

std::int32_t STATIONPART::CountFreeConnectors() const
{
    return std::int32_t(std::count_if(Connectors, Connectors + ConnectorCount,
                                      [](const STATIONCONNECTOR& c) { return c.IsFree(); }));
}

std::int32_t STATIONPART::NextFreeConnector(std::int32_t start)
{
    // With four connectors, start 3 begins at 4, which wraps to 0; start -1 after a find at 2
    // begins at 2 again; with nothing remembered it begins at 1.
    std::int32_t first = start >= 1 ? start + 1 : (LastConnector >= 0 ? LastConnector : 1);
    if (first >= ConnectorCount)
        first = 0;
    // Reset first so a search that finds nothing returns -1; with no connectors the loop never
    // runs, so the modulo never sees zero.
    LastConnector = -1;
    for (std::int32_t i = 0; i < ConnectorCount; ++i) {
        const std::int32_t k = (first + i) % ConnectorCount;
        if (Connectors[k].IsFreeForMarker()) {
            LastConnector = k;
            break;
        }
    }
    return LastConnector;
}

std::int32_t STATIONPART::ConnectorFace(std::int32_t index) const
{
    if (index < 0 || index >= ConnectorCount)
        return FACE_FRONT;
    return FaceOfNormal(Connectors[index].Normal);
}

void STATIONPART::Link(STATIONCONNECTOR& a, STATIONCONNECTOR& b)
{
    a.Link = &b;
    b.Link = &a;
}

void STATIONPART::UnlinkAll()
{
    for (std::int32_t i = 0; i < ConnectorCount; ++i) {
        STATIONCONNECTOR& c = Connectors[i];
        // The partner is cleared only when it still points back here, so a partner already
        // relinked elsewhere keeps its new link.
        if (c.Link && c.Link->Link == &c)
            c.Link->Link = nullptr;
        c.Link = nullptr;
    }
}

void STATIONPART::Place(QNNODE* parent, std::int32_t connector)
{
    // A parent that is not a station part, or a negative connector, leaves the part unplaced and
    // unlinked.
    if (auto* part = dynamic_cast<STATIONPART*>(parent); part && connector >= 0)
        AttachTo(part, connector, 0);
}

void STATIONPART::StandOn(QNNODE* parent, std::int32_t connector)
{
    // On a part with no connectors yet, the bottom connector gets index 0, the one Place attaches
    // by.
    AddConnector(FACE_BOTTOM);
    AddConnector(FACE_LEFT);
    AddConnector(FACE_RIGHT);
    AddConnector(FACE_BACK);
    Place(parent, connector);
}

std::int32_t STATIONPART::AttachTo(STATIONPART* parent, std::int32_t parentConnector, std::int32_t own)
{
    if (!parent || own < 0 || own >= ConnectorCount)
        return -1;
    if (parentConnector < 0)
        parentConnector = parent->NextFreeConnector(-1);
    if (parentConnector < 0 || parentConnector >= parent->ConnectorCount)
        return -1;
    // Old links are dropped only after the checks above pass, so a rejected call leaves them
    // intact.
    UnlinkAll();
    STATIONCONNECTOR& target = parent->Connectors[parentConnector];
    // Another part's link on the target is broken on both sides; a link to this part was already
    // cleared by UnlinkAll.
    if (target.Link && target.Link->Owner != this) {
        STATIONCONNECTOR* other = target.Link;
        other->Link = nullptr;
        target.Link = nullptr;
    }
    // Turn the own connector's normal onto the reverse of the target's, keeping up where the
    // faces allow, then move its point onto the target's point.
    const STATIONCONNECTOR& mine = Templates[own];
    const QNMATRIX from = FrameOf(mine.Normal);
    const QNMATRIX to = FrameOf(target.Normal * -1.0f);
    // With row vectors, v times the transpose of `from` gives v's coordinates in the own frame,
    // and times `to` rebuilds them on the target frame, so the own normal lands on the reversed
    // target normal. A bottom connector (0,-1,0) on a top connector (0,1,0) gives two equal frames
    // and no turn.
    QNMATRIX placement = Transposed3(from) * to;
    const QNVEC3 turned = QNVEC3::TransformNormal(mine.Position, placement);
    // Row 3 holds the translation that moves the turned own point onto the target point: in the
    // no-turn case, own (0,-1.001,0) and target (0,3.001,0) give (0,4.002,0).
    placement.at(3, 0) = target.Position.x - turned.x;
    placement.at(3, 1) = target.Position.y - turned.y;
    placement.at(3, 2) = target.Position.z - turned.z;
    SetPartTransform(placement);
    Link(Connectors[own], target);
    return parentConnector;
}

void STATIONPART::SetPartTransform(const QNMATRIX& placement)
{
    placement_ = placement;
    for (std::int32_t i = 0; i < ConnectorCount; ++i) {
        Connectors[i].Position = QNVEC3::TransformCoord(Templates[i].Position, placement_);
        Connectors[i].Normal = QNVEC3::TransformNormal(Templates[i].Normal, placement_).Normalize();
    }
    const STATION* station = Station();
    // The placement is relative to the station; without one it is taken as the world matrix
    // directly.
    const QNMATRIX world = station ? placement_ * station->GetWorldMatrix() : placement_;
    if (BodyMode == 1) {
        const QNNODE* parent = ParentNode();
        // Body mode 1 positions the node relative to its parent, so the world matrix is multiplied
        // by the inverse of the parent's world matrix.
        SetTransform(parent ? world * parent->GetWorldMatrix().Inverse() : world);
    } else {
        SetTransform(world);
    }
    // The part's boxes are its own: parts hang from each other in the node tree, and a part is
    // never in the way of the parts it carries.
    QNBOX local;
    GetLocalBox(local, false);
    if (!Bounds)
        Bounds = new QNNODEBOUNDS;
    Bounds->LocalBox = local;
    Bounds->WorldBox = local.Transform(world);
}

bool STATIONPART::MatchConnector(const STATIONPART* other, std::int32_t& own, std::int32_t& theirs) const
{
    own = theirs = -1;
    if (!other || other == this)
        return false;
    for (std::int32_t i = 0; i < ConnectorCount; ++i) {
        if (!Connectors[i].IsFree())
            continue;
        for (std::int32_t k = 0; k < other->ConnectorCount; ++k) {
            // Own index first, then theirs: the first coinciding pair in that order wins.
            if (other->Connectors[k].IsFree() && Coincide(Connectors[i].Position, other->Connectors[k].Position)) {
                own = i;
                theirs = k;
                return true;
            }
        }
    }
    return false;
}

bool STATIONPART::CanDetach(std::int32_t)
{
    // The root of the link graph: the station's root joint, else the topmost part above.
    STATIONPART* root = nullptr;
    if (STATION* station = Station())
        root = station->RootJoint.Get();
    if (!root) {
        root = this;
        for (STATIONPART* p = ParentPart(); p; p = p->ParentPart())
            root = p;
    }
    std::vector<STATIONPART*> hanging;
    // Every node below this part is visited; the walk starts after the part itself.
    for (QNITEM* x = QNITEM::Next(this, this); x; x = QNITEM::Next(this, x)) {
        // Parts already on their way out need no support.
        auto* p = dynamic_cast<STATIONPART*>(x);
        if (p && p->Kind != KIND_ARROW && p->Removal == REMOVALSTATE::NONE && !p->IsDestroyed())
            hanging.push_back(p);
    }
    if (hanging.empty())
        return true;
    // The root cannot leave while anything still hangs below it.
    if (root == this)
        return false;

    // Breadth first from the root over the links, around this part and the marker.
    std::vector<STATIONPART*> order{root};
    std::unordered_map<STATIONPART*, STATIONPART*> via{{root, nullptr}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        STATIONPART* p = order[i];
        for (std::int32_t c = 0; c < p->ConnectorCount; ++c) {
            const STATIONCONNECTOR* link = p->Connectors[c].Link;
            STATIONPART* q = link ? link->Owner : nullptr;
            // Skipping this part simulates its removal; skipping the marker keeps it from bridging
            // structures; `via` doubles as the visited set.
            if (!q || q == this || q->Kind == KIND_ARROW || via.count(q))
                continue;
            via.emplace(q, p);
            order.push_back(q);
        }
    }
    for (STATIONPART* p : hanging) {
        // One unreachable dependant refuses the detach before any node is moved.
        if (!via.count(p))
            return false;
    }
    // Hang the parts below this one from the part that reached them first. In breadth-first
    // order each new parent is already hung from the root by a chain that avoids this part, so
    // no part becomes its own ancestor.
    for (STATIONPART* p : order) {
        if (IsAncestorOf(p) && p != this)
            via[p]->AddChild(p);
    }
    return true;
}
