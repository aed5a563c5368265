// Cylinder pairs: separating-axis tests with candidate-point generation.
//
// Every test runs in the frame of one shape (cylinder 1, the box or the plane) with the other
// shape's pose expressed in it. The support of a cylinder (radius r, half height h, unit
// axis a) along a unit direction m is r sqrt(1 - (m.a)^2) + h |m.a|; the separation along m
// is |m.d| minus both supports, d the offset of the centres. Each test walks a short fixed
// list of candidate axes; the largest separation wins (a later axis only when strictly
// larger) and a winning separation above the tolerance ends the test. The normal n = sigma m
// is signed to point from model 2 towards model 1 (sigma = -1 when m.d > 0).
//
// Cylinder against cylinder (frame of cylinder 1, z its axis, a cylinder 2's axis, d its
// centre): the caps of each (axes z and a), the common perpendicular of the axes, four rim
// against side constructions, and rim against rim. The last minimises the distance between
// the two nearest rims over their angles with conjugate gradients; its objective
//     f(a, b) = r1 (c3 sin b + c2 cos b) - r0 (c1 sin a + c0 cos a)
//               - r0 r1 (d3 sin a sin b + d2 sin a cos b + d1 cos a sin b + d0 cos a cos b)
// is half the squared rim distance less a constant, which fixes the ten rim parameters (see
// `McdCylinderSetRimParameters`). When the axes are parallel, or the rim points coincide,
// the degenerate direction is skipped rather than normalised.
//
// Candidate points come from clipping the edges of each shape (cap diameters, side lines,
// box edges) against the other; the contact generator keeps those deeper than 1% of the
// separation and culls them. The sphere pair writes its one contact itself; the plane pair
// clips the four side lines to the half-space below the plane and, when none reaches it,
// uses the cylinder's lowest point.

#include "physics/collision/cylinder_pairs.h"
#include "physics/dynamics/me_math.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "physics/collision/box_box.h"
#include "physics/collision/contact_cull.h"
#include "physics/collision/minimiser.h"
#include "physics/collision/model.h"
#include "physics/collision/primitives.h"
#include "physics/collision/space.h"

namespace {

// Threshold on squared lengths, not lengths: a vector counts as degenerate when its length is
// below about 3.2e-8. Unit, McdFaceFrame and the parallel-axis checks all compare Dot(v, v)
// against it.
constexpr MeReal kAxisEpsilon = 1e-15f;
// Scales a cylinder or sphere radius to the half extent of the box that stands in for it in
// SweptBoxes; a radius of 1 gives half extents of about 0.828.
constexpr MeReal kBoxFactor = 0.8284271f;  // 2 / (sqrt 2 + 1)

MeReal Dot(const MeReal a[3], const MeReal b[3]) { return MeVector3Dot(a, b); }

// Takes the output last, the reverse of MeVector3Cross, and computes a x b.
void Cross(const MeReal a[3], const MeReal b[3], MeReal out[3]) { MeVector3Cross(out, a, b); }

void Set(MeReal out[3], MeReal x, MeReal y, MeReal z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Set receives all three components as arguments before it writes, so out may be the same array as
// a.
void Copy(const MeReal a[3], MeReal out[3])
{
    Set(out, a[0], a[1], a[2]);
}

// out = a + s b
void AddScaled(const MeReal a[3], MeReal s, const MeReal b[3], MeReal out[3])
{
    // All three sums are formed before Set writes, so out may alias a or b; CylinderSupportPoint
    // and AppendDeepestPointIfNone pass the same array for both.
    Set(out, a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]);
}

// Normalises v in place when its squared length is at least 1e-15; false otherwise.
bool Unit(MeReal v[3])
{
    const MeReal l2 = Dot(v, v);
    // Written as a negation so that a NaN length also fails; on failure v is left unchanged and
    // the caller skips that direction.
    if (!(l2 >= kAxisEpsilon))
        return false;
    const MeReal l = std::sqrt(l2);
    for (int k = 0; k < 3; ++k)
        v[k] /= l;
    return true;
}

// The part of v perpendicular to the unit vector a.
void Perp(const MeReal v[3], const MeReal a[3], MeReal out[3])
{
    // Subtracts the projection onto a, so a must be unit; for v = (1, 1, 0) and a = (1, 0, 0) the
    // result is (0, 1, 0).
    AddScaled(v, -Dot(v, a), a, out);
}

// The support formula of the preamble; the clamp keeps sqrt defined when rounding makes |m.a|
// slightly exceed 1. Example r = 1, h = 2: along the axis 2, across it 1, at 45 degrees 0.707 +
// 1.414 = 2.12.
MeReal Support(MeReal r, MeReal h, const MeReal axis[3], const MeReal m[3])
{
    const MeReal c = Dot(m, axis);
    const MeReal s2 = 1 - c * c;
    return r * std::sqrt(s2 > 0 ? s2 : 0) + h * std::fabs(c);
}

// Sum of both models' paddings; the intersect functions pass it as the tolerance eps, so a
// separation up to it is not rejected.
MeReal Padding(McdModelPair* pair)
{
    return McdModelGetPadding(pair->model1) + McdModelGetPadding(pair->model2);
}

// Casts without checking the geometry type, so the model must hold a cylinder; the registrations
// below pair each caller with the cylinder type in that position.
const McdCylinder* CylinderOf(McdModelID m)
{
    return static_cast<const McdCylinder*>(McdModelGetGeometry(m));
}

// Best-axis bookkeeping of a separating-axis test.
struct AxisSearch {
    // The test's eps; a winning separation above it ends the search.
    MeReal tolerance = 0;
    bool any = false;
    bool separated = false;
    // Starts at -FLT_MAX, but the first offer is taken through any regardless of its value, so
    // even a NaN separation becomes the first best.
    MeReal s = -FLT_MAX;
    // +1 or -1, chosen so that sigma m points from model 2 (centre d) towards model 1 (the frame
    // origin).
    MeReal sigma = 1;
    MeReal m[3] = {0, 0, 0};
    // Value the caller supplies with each axis; AppendDeepestPointIfNone and the generator measure
    // a point's depth as n.p - o.
    MeReal o = 0;
    // Identifies which construction won; the output steps switch on it to choose clipping frames.
    int code = -1;

    // Offers axis m (unit) with separation s; false once separated.
    bool Offer(const MeReal axis[3], MeReal sep, MeReal support, int caseCode, const MeReal d[3])
    {
        // A later axis replaces the best only when strictly larger, so ties keep the earlier one;
        // a rejected axis never ends the search.
        if (any && !(sep > s))
            return true;
        any = true;
        s = sep;
        Copy(axis, m);
        // Example: axis z with d = (0, 0, 3) gives sigma -1 and normal (0, 0, -1), from cylinder 2
        // down towards the origin.
        sigma = Dot(axis, d) > 0 ? -1.0f : 1.0f;
        o = support;
        code = caseCode;
        // Example: tolerance 0.01 and a winning separation of 0.05 set separated, and the caller
        // returns false at once.
        if (sep > tolerance)
            separated = true;
        return !separated;
    }
};

// Clips the six edges of one cylinder (centre c, unit axis a, scaled directions u, w, half
// axis ha, all in the clipping frame) against a cylinder (r, h) axis-aligned in that frame.
void ClipCylinderEdges(McdPointCursor* cursor, const MeReal c[3], const MeReal ha[3], const MeReal u[3],
                       const MeReal w[3], MeReal r, MeReal h)
{
    // Without a geometry-test table nothing is appended.
    McdGeometryTests* tests = McdGeometryTestsGet();
    if (!tests)
        return;
    // side runs 1 then -1: the two cap diameters, each the line centre + t u for t in [-1, 1],
    // handed to LineCylinderCrossings.
    for (int side = 1; side >= -1; side -= 2) {
        MeReal centre[3];
        AddScaled(c, static_cast<MeReal>(side), ha, centre);
        tests->LineCylinderCrossings(cursor, centre, u, r, h, -1, 1);
    }
    // Then the four side lines at c + u, c - u, c + w and c - w, each spanning the half axis ha
    // for t in [-1, 1]; u and w arrive already scaled by the radius.
    const MeReal* dirs[2] = {u, w};
    for (const MeReal* dir : dirs)
        for (int side = 1; side >= -1; side -= 2) {
            MeReal centre[3];
            AddScaled(c, static_cast<MeReal>(side), dir, centre);
            tests->LineCylinderClipEnds(cursor, centre, ha, r, h, -1, 1);
        }
}

// Support point of a cylinder (centre c, unit axis a) along m.
void CylinderSupportPoint(const MeReal c[3], const MeReal a[3], MeReal r, MeReal h, const MeReal m[3], MeReal out[3])
{
    const MeReal ma = Dot(m, a);
    // The cap is chosen by the sign of m.a, a tie going to +h.
    AddScaled(c, ma >= 0 ? h : -h, a, out);
    MeReal radial[3];
    Perp(m, a, radial);
    // When m is parallel to the axis the radial part fails to normalise and the cap centre itself
    // is returned. Example: c = 0, a = z, r = 1, h = 2, m = (1, 0, 1)/sqrt 2 gives (1, 0, 2).
    if (Unit(radial))
        AddScaled(out, r, radial, out);
}

// When the shapes overlap but no gathered point is deeper than the generator keeps (the
// clipped edges can all miss a small overlap), the midpoint of the two shapes' deepest
// points, moved onto the level of the separation, stands for the contact.
void AppendDeepestPointIfNone(McdPointCursor* cursor, const MeReal (*start)[3], const MeReal n[3], MeReal o, MeReal s,
                              const MeReal deep1[3], const MeReal deep2[3])
{
    if (!(s < 0))
        return;
    // Scans just the points appended since start; one deeper than 1% of s (for s = -0.1, n.p - o
    // below -0.001) means the generator already has a point to keep.
    for (const MeReal (*p)[3] = start; p < cursor->next; ++p)
        if (Dot(n, *p) - o < 0.01f * s)
            return;
    MeReal q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = (deep1[k] + deep2[k]) * 0.5f;
    // For unit n this shifts q along n until n.q - o equals s exactly, the depth of the winning
    // axis.
    AddScaled(q, s - (Dot(n, q) - o), n, q);
    cursor->Append(q);
}

}  // namespace

// Shared state of the rim objective: McdCylinderRimFunction and McdCylinderRimGradient read
// whatever the last McdCylinderSetRimParameters call stored, so the set must come before each
// minimisation.
MeReal McdCylinderRimParameters[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Expresses pose F in the frame of pose G, with rows 0-2 as unit axes and row 3 as origin: out row
// i is F's axis i in G's axes, out row 3 the offset of F's origin from G's, in G's axes. The
// callers pass the other shape first, so row 2 becomes that shape's axis and row 3 its centre in
// the reference shape's frame.
void McdTransformRelative(MeReal out[4][4], MeConstMatrix4Ptr F, MeConstMatrix4Ptr G)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = Dot(F[i], G[j]);
        out[i][3] = 0;
    }
    const MeReal d[3] = {F[3][0] - G[3][0], F[3][1] - G[3][1], F[3][2] - G[3][2]};
    for (int j = 0; j < 3; ++j)
        out[3][j] = Dot(d, G[j]);
    out[3][3] = 1;
}

// The same product a x b, with the output in the middle argument.
void McdVec3Cross(const MeReal a[3], MeReal out[3], const MeReal b[3])
{
    Cross(a, b, out);
}

// Computes e_i x v; for i = 2 and v = (1, 0, 0) the result is (0, 1, 0).
void McdVec3AxisCross(MeReal out[3], int i, const MeReal v[3])
{
    MeReal e[3] = {0, 0, 0};
    e[i] = 1;
    Cross(e, v, out);
}

// Builds a unit u across n from n x d1, then n x d2 if that is degenerate, then n x e_k with e_k
// the axis least aligned with n; v = n x u completes the frame. Example n = d1 = d2 = z: k = 0, u
// = (0, 1, 0), v = (-1, 0, 0).
void McdFaceFrame(MeReal v[3], MeReal u[3], const MeReal n[3], const MeReal d1[3], const MeReal d2[3])
{
    Cross(n, d1, u);
    if (Dot(u, u) < kAxisEpsilon)
        Cross(n, d2, u);
    if (Dot(u, u) < kAxisEpsilon) {
        const MeReal ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
        const int k = (ax <= ay && ax <= az) ? 0 : (ay <= az ? 1 : 2);
        // McdVec3AxisCross yields e_k x n; the negation below turns it into n x e_k, the same
        // handedness as the other two branches.
        McdVec3AxisCross(u, k, n);
        for (int i = 0; i < 3; ++i)
            u[i] = -u[i];  // n x e_k
    }
    const MeReal l = std::sqrt(Dot(u, u));
    if (l != 0)
        for (int k = 0; k < 3; ++k)
            u[k] /= l;
    Cross(n, u, v);
}

// Rim 1 is (r1 cos a, r1 sin a, z1) and rim 2 is C2 + r2 (cos b X2 + sin b Y2), X2 and Y2
// orthonormal. With D = C2 - (0, 0, z1), half their squared distance is (|D|^2 + r1^2 + r2^2)/2
// plus the objective, whose coefficients are D's x and y (p0, p1), D along X2 and Y2 (p2, p3), the
// x and y parts of X2 and Y2 (p4 to p7) and the radii (p8, p9). Rim 1 has no z variation, so only
// x and y of X2 and Y2 enter.
void McdCylinderSetRimParameters(MeReal r1, MeReal z1, MeReal r2, const MeReal C2[3], const MeReal X2[3],
                                 const MeReal Y2[3])
{
    const MeReal D[3] = {C2[0], C2[1], C2[2] - z1};
    MeReal* p = McdCylinderRimParameters;
    p[0] = D[0];
    p[1] = D[1];
    p[2] = Dot(D, X2);
    p[3] = Dot(D, Y2);
    p[4] = X2[0];
    p[5] = Y2[0];
    p[6] = X2[1];
    p[7] = Y2[1];
    p[8] = r1;
    p[9] = r2;
}

// Reads p8 as r0 and p9 as r1, the radii of rims 1 and 2. Example: coaxial rims with D = (0, 0,
// 1), X2 = x, Y2 = y and both radii 1 give f = -cos(a - b), least at a = b where the rims are 1
// apart.
MeReal McdCylinderRimFunction(MeReal a, MeReal b)
{
    const MeReal* p = McdCylinderRimParameters;
    const MeReal c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3];
    const MeReal d0 = p[4], d1 = p[5], d2 = p[6], d3 = p[7], r0 = p[8], r1 = p[9];
    const MeReal sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    return r1 * (c3 * sb + c2 * cb) - r0 * (c1 * sa + c0 * ca) -
           r0 * r1 * (d3 * sa * sb + d2 * sa * cb + d1 * ca * sb + d0 * ca * cb);
}

// Exact partial derivatives of McdCylinderRimFunction, g[0] in a and g[1] in b, from the same
// parameters; a change to one of the two must be carried to the other.
void McdCylinderRimGradient(MeReal g[2], MeReal a, MeReal b)
{
    const MeReal* p = McdCylinderRimParameters;
    const MeReal c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3];
    const MeReal d0 = p[4], d1 = p[5], d2 = p[6], d3 = p[7], r0 = p[8], r1 = p[9];
    const MeReal sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    g[0] = -r0 * (c1 * ca - c0 * sa) - r0 * r1 * ((d3 * sb + d2 * cb) * ca - (d1 * sb + d0 * cb) * sa);
    g[1] = r1 * (c3 * cb - c2 * sb) - r0 * r1 * ((d3 * sa + d1 * ca) * cb - (d2 * sa + d0 * ca) * sb);
}

namespace {

// Adapts the two-angle objective to the minimiser's array callback; x[0] is rim 1's angle, x[1]
// rim 2's.
MeReal RimObjective(const MeReal* x)
{
    return McdCylinderRimFunction(x[0], x[1]);
}

void RimObjectiveGradient(MeReal* g, const MeReal* x)
{
    McdCylinderRimGradient(g, x[0], x[1]);
}

}  // namespace

// flag1 clips cylinder 1's edges against cylinder 2 and flag2 the reverse; rel is cylinder 2's
// pose in cylinder 1's frame and every point is appended in that frame. u1, w1 and u2, w2 are unit
// directions across each axis, scaled here by the radius.
void McdCylinderEdgesInCylinder(McdPointCursor* cursor, MeConstMatrix4Ptr rel, MeReal r1, MeReal h1,
                                const MeReal u1[3], const MeReal w1[3], int flag1, MeReal r2, MeReal h2,
                                const MeReal u2[3], const MeReal w2[3], int flag2)
{
    if (flag1) {
        // Cylinder 1's edges, taken into cylinder 2's frame, clipped there, brought back.
        MeReal local[12][3];
        // Room for 12 points; what is clipped in cylinder 2's frame collects here before being
        // mapped back.
        McdPointCursor inner(local, 12);
        const MeReal z[3] = {0, 0, 1};
        MeReal c[3], ha[3], u[3], w[3];
        const MeReal origin[3] = {0, 0, 0};
        const MeReal hz[3] = {0, 0, h1};
        const MeReal su[3] = {r1 * u1[0], r1 * u1[1], r1 * u1[2]};
        const MeReal sw[3] = {r1 * w1[0], r1 * w1[1], r1 * w1[2]};
        // Inverse transforms take cylinder 1's centre (its origin), half axis (0, 0, h1) and
        // scaled directions into cylinder 2's frame, where cylinder 2 is axis-aligned as
        // ClipCylinderEdges needs.
        MeMatrix4TMInverseTransform(c, rel, origin);
        MeMatrix4TMInverseRotate(ha, rel, hz);
        MeMatrix4TMInverseRotate(u, rel, su);
        MeMatrix4TMInverseRotate(w, rel, sw);
        (void)z;
        ClipCylinderEdges(&inner, c, ha, u, w, r2, h2);
        const int n = inner.Count(local);
        for (int i = 0; i < n; ++i) {
            MeReal p[3];
            // Back into cylinder 1's frame through rel.
            MeMatrix4TMTransform(p, rel, local[i]);
            cursor->Append(p);
        }
    }
    if (flag2) {
        // Cylinder 1 is already axis-aligned in this frame, so cylinder 2's edges need no change
        // of frame: its axis is rel[2] and its centre rel[3].
        const MeReal* a = rel[2];
        const MeReal ha[3] = {h2 * a[0], h2 * a[1], h2 * a[2]};
        const MeReal su[3] = {r2 * u2[0], r2 * u2[1], r2 * u2[2]};
        const MeReal sw[3] = {r2 * w2[0], r2 * w2[1], r2 * w2[2]};
        ClipCylinderEdges(cursor, rel[3], ha, su, sw, r1, h1);
    }
}

// Returns false as soon as an axis separates by more than eps; otherwise fills out from the
// winning axis, appends candidate points to cursor and returns whether any were added. Axes are
// offered as caps, sides, rims against sides, then rim against rim, so on equal separations the
// earlier one wins.
bool McdCylinderCylinderTest(McdCylinderTestOutput* out, McdPointCursor* cursor, MeReal eps, MeReal r1, MeReal h1,
                             MeReal r2, MeReal h2, MeConstMatrix4Ptr rel)
{
    const MeReal z[3] = {0, 0, 1};
    const MeReal* a = rel[2];
    const MeReal* d = rel[3];
    AxisSearch best;
    best.tolerance = eps;

    // 1. Auxiliary directions.
    MeReal t[3] = {-a[1], a[0], 0}, w[3];
    // t = z x a, the common perpendicular of the axes; parallel axes leave t near zero and fixed
    // directions are used.
    const bool parallel = !(Dot(t, t) >= kAxisEpsilon);
    if (!parallel) {
        Unit(t);
        // w = t x a lies across cylinder 2 in the plane of z and a, so |w_z| = sqrt(1 - a_z^2),
        // the radial term of cylinder 2's support along z.
        Cross(t, a, w);
    } else {
        Set(t, 0, 1, 0);
        Set(w, 1, 0, 0);
    }

    // 2. Cylinder 1's cap.
    {
        // Example: coaxial stack, h1 = h2 = 1, d = (0, 0, 2.5) gives s = 0.5; the support -h1 - s
        // then measures a point on cylinder 1's top cap at depth s and one on cylinder 2's facing
        // cap at 0.
        const MeReal s = std::fabs(d[2]) - (h1 + h2 * std::fabs(a[2]) + r2 * std::fabs(w[2]));
        if (!best.Offer(z, s, -h1 - s, 12, d))
            return false;
    }
    // 3. Cylinder 2's cap.
    MeReal v[3];
    // v = t x z is the unit horizontal direction of a, so |v.a| = sqrt(1 - a_z^2) gives cylinder
    // 1's radial support along a; with parallel axes rel[0] lies across a and the term vanishes.
    if (!parallel)
        Cross(t, z, v);
    else
        Copy(rel[0], v);
    {
        const MeReal ad = Dot(a, d);
        const MeReal s = std::fabs(ad) - (h2 + h1 * std::fabs(a[2]) + r1 * std::fabs(Dot(v, a)));
        if (!best.Offer(a, s, h2 - std::fabs(ad), 3, d))
            return false;
    }
    // 4. Side against side.
    {
        // Along the common perpendicular each support is just the radius. With parallel axes the
        // horizontal direction of d is used instead, and coaxial cylinders (d on the z axis) skip
        // this axis.
        MeReal m[3];
        bool usable = true;
        if (!parallel) {
            Copy(t, m);
        } else {
            Set(m, d[0], d[1], 0);
            usable = Unit(m);
        }
        if (usable) {
            const MeReal s = std::fabs(Dot(m, d)) - (r1 + r2);
            if (!best.Offer(m, s, -r1 - s, 10, d))
                return false;
        }
    }
    // 5. Rims against sides.
    MeReal capCentre[3];
    {
        // Picks the end of cylinder 2 whose centre lies horizontally towards cylinder 1's axis.
        // Example: d = (2, 0, 0), a = (0.6, 0, 0.8), h2 = 1: the horizontal d.a is 1.2 > 0, so the
        // cap centre is (1.4, 0, -0.8).
        const MeReal sgn = d[0] * a[0] + d[1] * a[1] > 0 ? -1.0f : 1.0f;
        AddScaled(d, sgn * h2, a, capCentre);
    }
    // Chooses cylinder 1's cap: +h1 when (capCentre.a) a_z is at most d_z. In the example
    // capCentre.a = 0.2, times 0.8 gives 0.16 > 0 = d_z, so -h1.
    const MeReal capHeight = Dot(capCentre, a) * a[2] - d[2] <= 0 ? h1 : -h1;
    // Directions kept for the clipping frames of the outputs. Each is written just before its code
    // is offered, so the case that reads it finds it set.
    MeReal e6[3] = {0, 0, 0}, w26[3] = {0, 0, 0}, e8[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
    // w2 = (a x m) x a is m's part across cylinder 2's axis, so r2 |m.w2| + h2 |m.a| is cylinder
    // 2's support along m. Callers pass a horizontal m, which makes cylinder 1's support r1. An m
    // parallel to a is skipped without ending the search.
    auto sideOf1AgainstRimOf2 = [&](MeReal m[3], int code, MeReal w2out[3]) {
        MeReal am[3], w2[3];
        Cross(a, m, am);
        Cross(am, a, w2);
        if (!Unit(w2))
            return true;
        Copy(w2, w2out);
        const MeReal s = std::fabs(Dot(m, d)) - (r1 + r2 * std::fabs(Dot(m, w2)) + h2 * std::fabs(Dot(m, a)));
        return best.Offer(m, s, -r1 - s, code, d);
    };
    // The mirror case: w1 is m's horizontal part, giving cylinder 1's support r1 |m.w1| + h1
    // |m_z|, while callers pass an m across a, so cylinder 2's support is r2.
    auto rimOf1AgainstSideOf2 = [&](MeReal m[3], int code) {
        MeReal zm[3], w1[3];
        Cross(z, m, zm);
        Cross(zm, z, w1);
        if (!Unit(w1))
            return true;
        const MeReal md = std::fabs(Dot(m, d));
        const MeReal s = md - (r2 + r1 * std::fabs(Dot(m, w1)) + h1 * std::fabs(m[2]));
        return best.Offer(m, s, r2 - md, code, d);
    };
    // Both constructions below divide by a_z, so a cylinder 2 lying nearly flat skips them.
    if (std::fabs(a[2]) > 1e-8f) {
        // 5.1 Side of 1 against a rim of 2 (code 6).
        const MeReal X[3] = {0, 0, Dot(capCentre, a) / a[2]};
        MeReal e[3] = {X[0] - capCentre[0], X[1] - capCentre[1], X[2] - capCentre[2]};
        if (Unit(e)) {
            MeReal m[3] = {e[0], e[1], 0};
            if (Unit(m)) {
                Copy(m, e6);
                if (!sideOf1AgainstRimOf2(m, 6, w26))
                    return false;
            }
        }
        // 5.2 A rim of 1 against the side of 2 (code 9).
        MeReal Y[3];
        // Y is the point of cylinder 2's axis at height capHeight; ey points horizontally from
        // cylinder 1's axis to it, and m, its part across a, is what the side-of-2 case needs.
        AddScaled(d, (capHeight - d[2]) / a[2], a, Y);
        MeReal ey[3] = {Y[0], Y[1], 0};
        if (Unit(ey)) {
            MeReal m[3];
            Perp(ey, a, m);
            if (Unit(m) && !rimOf1AgainstSideOf2(m, 9))
                return false;
        }
    }
    // 5.3 Side of 1 against a rim of 2 (code 8).
    {
        // toAxis points horizontally from capCentre to cylinder 1's axis; e is its part in
        // cylinder 2's cap plane, p the rim point of cylinder 2 that way, m the horizontal
        // direction from cylinder 1's axis to p. No division by a_z, so this runs at any tilt.
        const MeReal toAxis[3] = {-capCentre[0], -capCentre[1], 0};
        MeReal e[3];
        Perp(toAxis, a, e);
        if (Unit(e)) {
            MeReal p[3];
            AddScaled(capCentre, r2, e, p);
            MeReal m[3] = {p[0], p[1], 0};
            if (Unit(m)) {
                Copy(e, e8);
                MeReal unused[3];
                if (!sideOf1AgainstRimOf2(m, 8, unused))
                    return false;
            }
        }
    }
    // 5.4 A rim of 1 against the side of 2 (code 2).
    {
        // Q is cylinder 1's chosen cap centre and G its projection onto cylinder 2's axis; e
        // points horizontally towards G, p is cylinder 1's rim point that way, and m runs across a
        // from cylinder 2's axis to p.
        const MeReal Q[3] = {0, 0, capHeight};
        const MeReal qd[3] = {Q[0] - d[0], Q[1] - d[1], Q[2] - d[2]};
        MeReal G[3];
        AddScaled(d, Dot(qd, a), a, G);
        MeReal e[3] = {G[0], G[1], 0};
        if (Unit(e)) {
            const MeReal p[3] = {r1 * e[0], r1 * e[1], capHeight};
            const MeReal pd[3] = {p[0] - d[0], p[1] - d[1], p[2] - d[2]};
            MeReal m[3];
            Perp(pd, a, m);
            if (Unit(m)) {
                Copy(e, e2);
                if (!rimOf1AgainstSideOf2(m, 2))
                    return false;
            }
        }
    }
    // 6. Rim against rim.
    MeReal rimPoint[3] = {0, 0, 0};
    {
        // Picks the pair of caps, one of each cylinder, whose centres are closest; ties keep the
        // first in loop order. cap1 and cap2 are 0 for the lower and 1 for the upper cap, so cap1
        // + 4 cap2 is 0, 1, 4 or 5, apart from every other code, and lands in the default case
        // below.
        MeReal bestD2 = FLT_MAX, z1 = 0, k2 = 0;
        int cap1 = 0, cap2 = 0;
        for (int j = 0; j < 2; ++j) {
            const MeReal kk = j == 0 ? -h2 : h2;
            MeReal C[3];
            AddScaled(d, kk, a, C);
            for (int i = 0; i < 2; ++i) {
                const MeReal zz = i == 0 ? -h1 : h1;
                const MeReal d2 = C[0] * C[0] + C[1] * C[1] + (C[2] - zz) * (C[2] - zz);
                if (d2 < bestD2) {
                    bestD2 = d2;
                    z1 = zz;
                    k2 = kk;
                    cap1 = i;
                    cap2 = j;
                }
            }
        }
        MeReal C2[3];
        AddScaled(d, k2, a, C2);
        const MeReal tilt2 = 1 - a[2] * a[2];
        // tilt is the sine of the angle between the axes, clamped like Support.
        const MeReal tilt = std::sqrt(tilt2 > 0 ? tilt2 : 0);
        const MeReal qd[3] = {-d[0], -d[1], z1 - d[2]};
        const MeReal along = Dot(qd, a);
        // Rim 2's height varies by r2 tilt around C2's, rim 1's coordinate along a by r1 tilt
        // around along. The minimisation runs only when each rim stays on one side of the other's
        // chosen cap plane and each cap centre lies at least as far along the other's axis as that
        // cylinder's cap; otherwise no rim axis is offered.
        const bool beyond = std::fabs(z1) <= std::fabs(C2[2]) && r2 * tilt <= std::fabs(C2[2] - z1) &&
                            std::fabs(k2) <= std::fabs(along) && r1 * tilt <= std::fabs(along - k2);
        if (beyond) {
            McdCylinderSetRimParameters(r1, z1, r2, C2, rel[0], rel[1]);
            MeReal x[2] = {0, 0};
            // Both angles start at 0, measured from cylinder 1's x axis and from rel[0]; P1 and P2
            // are rebuilt from the angles left in x.
            MeMinimizeConjugateGradient(2, x, 0.001f, 0.001f, RimObjective, RimObjectiveGradient);
            const MeReal P1[3] = {r1 * std::cos(x[0]), r1 * std::sin(x[0]), z1};
            MeReal P2[3];
            for (int k = 0; k < 3; ++k)
                P2[k] = C2[k] + r2 * (std::cos(x[1]) * rel[0][k] + std::sin(x[1]) * rel[1][k]);
            MeReal m[3] = {P2[0] - P1[0], P2[1] - P1[1], P2[2] - P1[2]};
            // m runs from rim 1's point to rim 2's; touching rims give no direction and the axis
            // is skipped.
            if (Unit(m)) {
                MeReal zm[3];
                Cross(z, m, zm);
                const MeReal sup1 = Dot(zm, zm) < kAxisEpsilon ? h1 : Support(r1, h1, z, m);
                const MeReal sup2 = Support(r2, h2, a, m);
                const MeReal md = std::fabs(Dot(m, d));
                if (!best.Offer(m, md - sup1 - sup2, sup2 - md, cap1 + 4 * cap2, d))
                    return false;
                // Written right after a successful offer, and a rim code can only win through that
                // offer, so the default case reads it set.
                for (int k = 0; k < 3; ++k)
                    rimPoint[k] = (P1[k] + P2[k]) * 0.5f;
            }
        }
    }

    // 7. Outputs and points.
    out->separation = best.s;
    out->support = best.o;
    out->code = best.code;
    // The normal is sigma m, from cylinder 2 towards cylinder 1.
    for (int k = 0; k < 3; ++k)
        out->normal[k] = best.sigma * best.m[k];
    // Points appended from here belong to this test; Count(start) counts just them.
    const MeReal (*start)[3] = cursor->next;
    const MeReal* m = best.m;
    MeReal p1[3], q1[3], p2[3], q2[3], u[3], vv[3];
    // Each case picks two directions across cylinder 1's axis (p1, q1) and two across cylinder 2's
    // (p2, q2) for the diameters and side lines that McdCylinderEdgesInCylinder clips; dims takes
    // a fixed value per case and goes unchanged to the generator.
    switch (best.code) {
    case 12:
        // McdFaceFrame with n = z returns u across z, so z x u and u form an orthonormal pair in
        // cylinder 1's cap plane; w and t both lie across a.
        McdFaceFrame(vv, u, z, a, d);
        Cross(z, u, p1);
        Copy(u, q1);
        Copy(w, p2);
        Copy(t, q2);
        out->dims = 2;
        break;
    case 3:
        // With non-parallel axes v and t lie across z; with parallel ones rel[0] and rel[1] do,
        // since a is then along z.
        if (!parallel) {
            Copy(v, p1);
            Copy(t, q1);
        } else {
            Copy(rel[0], p1);
            Copy(rel[1], q1);
        }
        McdFaceFrame(vv, u, a, z, d);
        Cross(a, u, p2);
        Copy(u, q2);
        out->dims = 512;
        break;
    case 10:
        McdFaceFrame(vv, u, z, a, d);
        Cross(z, u, p1);
        Copy(u, q1);
        McdFaceFrame(vv, u, a, z, d);
        Cross(a, u, p2);
        Copy(u, q2);
        out->dims = 771;
        break;
    // m is horizontal here, so m and z x m lie across cylinder 1's axis; a x m is normalised
    // because m need not lie across a.
    case 6:
        Copy(m, p1);
        Cross(z, m, q1);
        Copy(w26, p2);
        Cross(a, m, q2);
        Unit(q2);
        out->dims = 771;
        break;
    case 8:
        McdFaceFrame(vv, u, z, m, d);
        Cross(z, u, p1);
        Copy(u, q1);
        Copy(e8, p2);
        Cross(a, e8, q2);
        out->dims = 259;
        break;
    case 9:
        // m lies across a but may have a z part, so cylinder 1's pair comes from its horizontal
        // part, normalised.
        Set(p1, m[0], m[1], 0);
        Unit(p1);
        Cross(z, m, q1);
        Unit(q1);
        Copy(m, p2);
        Cross(a, m, q2);
        out->dims = 771;
        break;
    case 2:
        // e2 is the horizontal unit direction saved in 5.4, and z x e2 completes cylinder 1's
        // pair.
        Copy(e2, p1);
        Cross(z, e2, q1);
        McdFaceFrame(vv, u, a, m, d);
        Cross(a, u, p2);
        Copy(u, q2);
        out->dims = 769;
        break;
    default:  // rim against rim
        out->dims = 0;
        // Rim against rim keeps the single midpoint of the two nearest rim points, with no
        // clipping.
        cursor->Append(rimPoint);
        return cursor->Count(start) > 0;
    }
    McdCylinderEdgesInCylinder(cursor, rel, r1, h1, p1, q1, 1, r2, h2, p2, q2, 1);
    MeReal deep1[3], deep2[3];
    const MeReal origin[3] = {0, 0, 0};
    // The normal points from cylinder 2 to cylinder 1, so cylinder 1 reaches deepest along -n and
    // cylinder 2 along n.
    const MeReal minusN[3] = {-out->normal[0], -out->normal[1], -out->normal[2]};
    CylinderSupportPoint(origin, z, r1, h1, minusN, deep1);
    CylinderSupportPoint(d, a, r2, h2, out->normal, deep2);
    AppendDeepestPointIfNone(cursor, start, out->normal, out->support, out->separation, deep1, deep2);
    return cursor->Count(start) > 0;
}

// Tests a sphere of radius R centred at c in the cylinder's frame against cap, side and rim in
// turn, keeping the largest separation and returning false once any exceeds eps. On success it
// writes the normal from the sphere into the cylinder, the separation, the feature as code 0, 1 or
// 2, and position.
bool McdCylinderSphereTest(McdCylinderTestOutput* out, MeReal position[3], MeReal eps, MeReal r, MeReal h, MeReal R,
                           const MeReal c[3])
{
    enum { kCap, kSide, kRim } kind = kCap;
    // Cap separation: the centre's height beyond the half height, less R.
    MeReal s = std::fabs(c[2]) - R - h;
    if (s > eps)
        return false;
    const MeReal rho = std::sqrt(c[0] * c[0] + c[1] * c[1]);
    const MeReal s1 = rho - r - R;
    // Ties keep the cap. Example r = h = 1, R = 0.5, c = (1.3, 0, 1.3): cap and side both give
    // -0.2, so the cap stays.
    if (s1 > s) {
        s = s1;
        kind = kSide;
        if (s1 > eps)
            return false;
    }
    MeReal e[3] = {0, 0, 0};
    // The rim is nearest only when the centre is outside the radius and beyond the cap at once.
    // Continuing the example: q = (1, 0, 1), len = 0.424, s2 = -0.076 > -0.2, so the rim wins with
    // e = (-0.707, 0, -0.707).
    if (s >= -R && rho > r && std::fabs(c[2]) > h) {
        const MeReal q[3] = {r * c[0] / rho, r * c[1] / rho, c[2] <= 0 ? -h : h};
        Set(e, q[0] - c[0], q[1] - c[1], q[2] - c[2]);
        const MeReal len = std::sqrt(Dot(e, e));
        if (len > 0) {
            for (MeReal& x : e)
                x /= len;
        } else {
            // The centre on the rim itself: the bisector of cap and side, into the cylinder.
            const MeReal k = 0.70710678f;
            Set(e, -k * c[0] / rho, -k * c[1] / rho, c[2] <= 0 ? k : -k);
        }
        const MeReal s2 = len - R;
        if (s2 > s) {
            s = s2;
            kind = kRim;
            if (s2 > eps)
                return false;
        }
    }
    MeReal* n = out->normal;
    if (kind == kCap) {
        // +z when the centre is at or below the middle, so the normal points from the sphere into
        // the cylinder.
        Set(n, 0, 0, c[2] <= 0 ? 1.0f : -1.0f);
        out->dims = 770;
    } else if (kind == kSide) {
        // A centre on the axis has no radial direction: take a fixed one.
        if (rho > 0)
            Set(n, -c[0] / rho, -c[1] / rho, 0);
        else
            Set(n, -1, 0, 0);
        out->dims = 771;
    } else {
        Copy(e, n);
        out->dims = 769;
    }
    out->separation = s;
    out->code = static_cast<int>(kind);
    // The sphere's surface point along n, its deepest point towards the cylinder.
    AddScaled(c, R, n, position);
    return true;
}

// Tests the cylinder, posed by rel in the plane's frame, against the plane z = 0 with its outside
// towards +z. The separation is the height of the cylinder's lowest point; above eps the test
// fails, otherwise the four side lines are clipped below the plane and, if none reaches it, the
// lowest point is appended.
bool McdCylinderPlaneTest(MeReal* separation, McdPointCursor* cursor, MeReal eps, MeReal r, MeReal h,
                          MeConstMatrix4Ptr rel)
{
    const MeReal* a = rel[2];
    const MeReal* c = rel[3];
    // u = a x z is horizontal and across the axis, so w = u x a has |w_z| = sqrt(1 - a_z^2); an
    // upright cylinder takes fixed y and x instead.
    MeReal u[3] = {a[1], -a[0], 0}, w[3];
    if (Dot(u, u) < kAxisEpsilon) {
        Set(u, 0, 1, 0);
        Set(w, 1, 0, 0);
    } else {
        Unit(u);
        Cross(u, a, w);
    }
    // Example: upright, c_z = 1.5, h = 1 gives s = 0.5.
    const MeReal s = c[2] - (h * std::fabs(a[2]) + r * std::fabs(w[2]));
    *separation = s;
    if (s > eps)
        return false;
    const MeReal (*start)[3] = cursor->next;
    McdGeometryTests* tests = McdGeometryTestsGet();
    if (!tests)
        return false;
    const MeReal ha[3] = {h * a[0], h * a[1], h * a[2]};
    // rdz is 1 / ha_z, or 0 when the axis is parallel to the plane.
    const MeReal rdz = ha[2] != 0 ? 1.0f / ha[2] : 0.0f;
    const MeReal* dirs[4] = {w, u, w, u};
    const MeReal signs[4] = {1, 1, -1, -1};
    // Side lines through c + r w, c + r u, c - r w and c - r u, each with half axis ha.
    for (int i = 0; i < 4; ++i) {
        MeReal centre[3];
        AddScaled(c, signs[i] * r, dirs[i], centre);
        tests->SegmentPlaneClip(cursor, centre, ha, rdz);
    }
    if (cursor->Count(start) == 0) {
        // Nothing below the plane: the cylinder's lowest point stands for it. The squared
        // cosine limits are compared in double; float cannot hold 0.9999999999.
        const double az2 = static_cast<double>(a[2]) * a[2];
        MeReal p[3];
        // The cap on the plane's side: the lower cap for an axis pointing up.
        const MeReal capSide = a[2] >= 0 ? -h : h;
        // Upright: every rim point is equally low, and the cap centre is used.
        if (az2 > 0.9999999999) {
            AddScaled(c, capSide, a, p);
        } else if (az2 < 1e-10) {
            // Lying flat: the lowest side line passes through c - r z, and its midpoint is used.
            Set(p, c[0], c[1], c[2] - r);
        } else {
            // The cap centre moved by r along whichever sign of w lowers z, reaching c_z - h |a_z|
            // - r |w_z|, the height s measured above.
            AddScaled(c, capSide, a, p);
            AddScaled(p, w[2] > 0 ? -r : r, w, p);
        }
        cursor->Append(p);
    }
    return true;
}

// Separating-axis test of a cylinder, posed by rel in the frame of a box with half extents b, over
// the box faces, the cylinder cap, each box edge against the axis and the radial direction to the
// box centre. A later axis must be strictly larger, and a separation above eps returns false. Then
// the cylinder's side lines and cap diameters are clipped against the box and the box edges
// against the cylinder.
bool McdBoxCylinderTest(McdCylinderTestOutput* out, McdPointCursor* cursor, MeReal eps, const MeReal b[3], MeReal r,
                        MeReal h, MeConstMatrix4Ptr rel)
{
    const MeReal* a = rel[2];
    const MeReal* d = rel[3];
    AxisSearch best;
    best.tolerance = eps;
    MeReal U[3][3], W[3][3], M[3][3] = {};
    bool haveM[3] = {false, false, false};
    // 1. Box faces.
    for (int i = 0; i < 3; ++i) {
        // U[i] = e_i x a and W[i] = U[i] x a, across the axis in the plane of e_i and a, so
        // |W[i][i]| = sqrt(1 - a_i^2) is the radial term of the support along e_i. With a along
        // e_i the other two box axes are used and W[i][i] is 0.
        McdVec3AxisCross(U[i], i, a);
        if (Dot(U[i], U[i]) >= kAxisEpsilon) {
            Unit(U[i]);
            Cross(U[i], a, W[i]);
        } else {
            Set(U[i], 0, 0, 0);
            Set(W[i], 0, 0, 0);
            U[i][(i + 1) % 3] = 1;
            W[i][(i + 2) % 3] = 1;
        }
        MeReal e[3] = {0, 0, 0};
        e[i] = 1;
        // Example: b = (1, 1, 1), a = z, r = 0.5, h = 2, d = (0, 0, 4): along z, s = 4 - (1 + 2 +
        // 0) = 1.
        const MeReal s = std::fabs(d[i]) - (b[i] + h * std::fabs(a[i]) + r * std::fabs(W[i][i]));
        if (!best.Offer(e, s, -b[i] - s, 12 + i, d))
            return false;
    }
    // Support of the box along m: the sum of b_k |m_k|.
    auto boxSupport = [&](const MeReal m[3]) {
        return b[0] * std::fabs(m[0]) + b[1] * std::fabs(m[1]) + b[2] * std::fabs(m[2]);
    };
    // 2. Cylinder cap.
    {
        const MeReal ad = std::fabs(Dot(a, d));
        const MeReal s = ad - (boxSupport(a) + h);
        if (!best.Offer(a, s, h - ad, 11, d))
            return false;
    }
    // 3. Box edge against the cylinder axis.
    for (int i = 0; i < 3; ++i) {
        // M[i] = e_i x a lies across both box edge i and the axis, so the cylinder's support along
        // it is r; an edge parallel to the axis is skipped.
        McdVec3AxisCross(M[i], i, a);
        if (!Unit(M[i]))
            continue;
        haveM[i] = true;
        const MeReal md = std::fabs(Dot(M[i], d));
        if (!best.Offer(M[i], md - (boxSupport(M[i]) + r), r - md, 8 + i, d))
            return false;
    }
    // 4. Radial direction towards the box.
    MeReal radial[3];
    const MeReal minusD[3] = {-d[0], -d[1], -d[2]};
    // radial runs across a from the cylinder's axis towards the box centre; a box centre on the
    // axis skips it.
    Perp(minusD, a, radial);
    if (Unit(radial)) {
        const MeReal md = std::fabs(Dot(radial, d));
        if (!best.Offer(radial, md - (boxSupport(radial) + r), r - md, 3, d))
            return false;
    }
    // 5. Normal and the generator's frame.
    MeReal n[3], A[3], B[3];
    // A and B lie across the cylinder's axis: the side lines sit at d + r A, d + r B, d - r A and
    // d - r B, and the cap diameters run along B. Faces reuse U[i] and W[i], the cap the
    // cylinder's own x and y, the rest a x m and m.
    const int code = best.code;
    if (code >= 12) {
        const int i = code - 12;
        for (int k = 0; k < 3; ++k)
            n[k] = best.sigma * best.m[k];
        Copy(U[i], A);
        Copy(W[i], B);
    } else if (code == 11) {
        for (int k = 0; k < 3; ++k)
            n[k] = best.sigma * best.m[k];
        Copy(rel[0], A);
        Copy(rel[1], B);
    } else if (code >= 8) {
        for (int k = 0; k < 3; ++k)
            n[k] = best.sigma * best.m[k];
        Cross(a, best.m, A);
        Copy(best.m, B);
    } else {
        Copy(best.m, n);  // already from the cylinder towards the box
        Cross(a, best.m, A);
        Copy(best.m, B);
    }
    (void)haveM;
    out->separation = best.s;
    out->support = best.o;
    out->code = code;
    Copy(n, out->normal);

    // 6. Points: cylinder side lines and cap diameters against the box, box edges against
    // the cylinder.
    const MeReal (*start)[3] = cursor->next;
    McdGeometryTests* tests = McdGeometryTestsGet();
    if (!tests)
        return false;
    // The four side lines, each with half axis ha around its centre, clipped to the box by
    // SegmentClip2 together with the reciprocal rha.
    const MeReal ha[3] = {h * a[0], h * a[1], h * a[2]};
    MeReal rha[3];
    McdReciprocal(ha, rha);
    const MeReal* dirs[4] = {A, B, A, B};
    const MeReal signs[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        MeReal centre[3];
        AddScaled(d, signs[i] * r, dirs[i], centre);
        tests->SegmentClip2(cursor, centre, ha, rha, b);
    }
    // The two cap diameters, along r B through d + ha and d - ha.
    const MeReal rB[3] = {r * B[0], r * B[1], r * B[2]};
    MeReal rrB[3];
    McdReciprocal(rB, rrB);
    for (int side = 1; side >= -1; side -= 2) {
        MeReal centre[3];
        AddScaled(d, static_cast<MeReal>(side), ha, centre);
        tests->SegmentClip(cursor, centre, rB, rrB, b);
    }
    // Box edges are clipped in the cylinder's frame, collected here (room for 24) and mapped back.
    MeReal local[24][3];
    McdPointCursor inner(local, 24);
    int edge = 0;
    // For axis k the four edges along it sit at (+-b_k1, +-b_k2); edges 0-7 run along the box's x
    // and y and use LineCylinderCrossings, edges 8-11 along z use LineCylinderClipEnds.
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        for (int s1 = -1; s1 <= 1; s1 += 2)
            for (int s2 = -1; s2 <= 1; s2 += 2, ++edge) {
                MeReal centre[3] = {0, 0, 0}, half[3] = {0, 0, 0};
                centre[k1] = static_cast<MeReal>(s1) * b[k1];
                centre[k2] = static_cast<MeReal>(s2) * b[k2];
                half[k] = b[k];
                MeReal c[3], hv[3];
                // rel is the cylinder's pose in the box frame, so the inverse takes each edge into
                // the cylinder's frame, where the cylinder is axis-aligned.
                MeMatrix4TMInverseTransform(c, rel, centre);
                MeMatrix4TMInverseRotate(hv, rel, half);
                if (edge < 8)
                    tests->LineCylinderCrossings(&inner, c, hv, r, h, -1, 1);
                else
                    tests->LineCylinderClipEnds(&inner, c, hv, r, h, -1, 1);
            }
    }
    const int n2 = inner.Count(local);
    for (int i = 0; i < n2; ++i) {
        MeReal p[3];
        MeMatrix4TMTransform(p, rel, local[i]);
        cursor->Append(p);
    }
    MeReal deepBox[3], deepCyl[3];
    // The box corner deepest towards the cylinder, along -n; a zero component takes +b_k. The
    // cylinder's deepest point is its support along n.
    for (int k = 0; k < 3; ++k)
        deepBox[k] = n[k] > 0 ? -b[k] : b[k];
    CylinderSupportPoint(d, a, r, h, n, deepCyl);
    AppendDeepestPointIfNone(cursor, start, n, best.o, best.s, deepBox, deepCyl);
    return cursor->Count(start) > 0;
}

int McdCylinderCylinderIntersect(McdModelPair* pair, McdIntersectResult* result)
{
    // Cylinder 1 is model 1 and rel gives cylinder 2 in its frame; the points stay in that frame
    // and go to McdContactsFromPolygon with T1. contactCount is cleared first, so every return of
    // 0 leaves no contacts.
    result->contactCount = 0;
    const McdCylinder* c1 = CylinderOf(pair->model1);
    const McdCylinder* c2 = CylinderOf(pair->model2);
    MeConstMatrix4Ptr T1 = McdModelGetTransformPtr(pair->model1);
    MeConstMatrix4Ptr T2 = McdModelGetTransformPtr(pair->model2);
    MeReal rel[4][4];
    McdTransformRelative(rel, T2, T1);
    // Room for 32 candidate points.
    MeReal points[32][3];
    McdPointCursor cursor(points, 32);
    McdCylinderTestOutput out;
    if (!McdCylinderCylinderTest(&out, &cursor, Padding(pair), c1->radius, c1->halfHeight, c2->radius,
                                 c2->halfHeight, rel))
        return 0;
    // With no room for contacts this pair reports 0.
    if (result->contactMaxCount < 1)
        return 0;
    McdContactsFromPolygon(result, points, cursor.Count(points), T1, out.normal, out.support, out.separation,
                           out.dims);
    return result->contactCount > 0 ? 1 : 0;
}

int McdCylinderSphereIntersect(McdModelPair* pair, McdIntersectResult* result)
{
    result->contactCount = 0;
    const McdCylinder* cyl = CylinderOf(pair->model1);
    // The sphere's centre is rel[3] in the cylinder's frame; the one contact is mapped back with
    // T1 and its normal rotated with it.
    const MeReal R = McdSphereGetRadius(McdModelGetGeometry(pair->model2));
    MeConstMatrix4Ptr T1 = McdModelGetTransformPtr(pair->model1);
    MeConstMatrix4Ptr T2 = McdModelGetTransformPtr(pair->model2);
    MeReal rel[4][4];
    McdTransformRelative(rel, T2, T1);
    McdCylinderTestOutput out;
    MeReal p[3];
    if (!McdCylinderSphereTest(&out, p, Padding(pair), cyl->radius, cyl->halfHeight, R, rel[3]))
        return 0;
    // With no room for contacts the pair still reports 1, touching without contacts.
    if (result->contactMaxCount < 1)
        return 1;
    McdContact& c = result->contacts[0];
    c = McdContact();
    MeMatrix4TMTransform(c.position, T1, p);
    MeMatrix4TMRotate(c.normal, T1, out.normal);
    Copy(c.normal, result->normal);
    c.separation = out.separation;
    c.dims = out.dims;
    result->contactCount = 1;
    return 1;
}

int McdCylinderPlaneIntersect(McdModelPair* pair, McdIntersectResult* result)
{
    result->contactCount = 0;
    const McdCylinder* cyl = CylinderOf(pair->model1);
    MeConstMatrix4Ptr T1 = McdModelGetTransformPtr(pair->model1);
    MeConstMatrix4Ptr T2 = McdModelGetTransformPtr(pair->model2);
    const MeReal eps = Padding(pair);
    MeReal rel[4][4];
    // The plane is model 2; without a transform it is z = 0 in world space with normal +z, and rel
    // is the cylinder's own transform.
    if (T2) {
        McdTransformRelative(rel, T1, T2);
    } else {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                rel[i][j] = T1[i][j];
    }
    MeReal points[36][3];
    McdPointCursor cursor(points, 36);
    MeReal s = 0;
    if (!McdCylinderPlaneTest(&s, &cursor, eps, cyl->radius, cyl->halfHeight, rel))
        return 0;
    MeReal normal[3] = {0, 0, 1};
    if (T2)
        Copy(T2[2], normal);
    Copy(normal, result->normal);
    // rel[2][2] is the cosine between the cylinder axis and the plane normal: squared above
    // 0.999999 gives feature 2, below 1e-6 feature 3, else 1.
    const double az2 = static_cast<double>(rel[2][2]) * rel[2][2];
    const int feature = az2 > 0.999999 ? 2 : (az2 < 1e-6 ? 3 : 1);
    const MeI16 dims = static_cast<MeI16>(feature + 512);
    if (result->contactMaxCount < 1)
        return 1;
    McdContact local[36];
    int n = 0;
    const int count = cursor.Count(points);
    for (int i = 0; i < count && n < result->contactMaxCount; ++i) {
        const MeReal* p = points[i];
        // Keeps points below the plane or within 1% of the padding above it; eps = 0.05 keeps
        // heights under 0.0005. The height becomes the contact's separation.
        if (!(p[2] < 0.01f * eps))
            continue;
        McdContact& c = local[n++];
        c = McdContact();
        if (T2)
            MeMatrix4TMTransform(c.position, T2, p);
        else
            Copy(p, c.position);
        Copy(normal, c.normal);
        c.separation = p[2];
        c.dims = dims;
    }
    const McdIntersectRequest* request = pair->request;
    // Without a request the cap is 4 and the last cull argument 0; the cap never exceeds the
    // result's room.
    const int word0 = request ? request->contactMaxCount : 4;
    const int word1 = request ? request->faceNormalsFirst : 0;
    const int cap = word0 < result->contactMaxCount ? word0 : result->contactMaxCount;
    result->contactCount = McdContactCull(normal, local, n, result->contacts, cap > 0 ? cap : 0, word1);
    return 1;
}

int McdBoxCylinderIntersect(McdModelPair* pair, McdIntersectResult* result)
{
    result->contactCount = 0;
    // The box is model 1 and the cylinder model 2, the order registered below; rel is the cylinder
    // in the box's frame.
    const MeReal* e = McdBoxGetHalfExtents(McdModelGetGeometry(pair->model1));
    const McdCylinder* cyl = CylinderOf(pair->model2);
    MeConstMatrix4Ptr T1 = McdModelGetTransformPtr(pair->model1);
    MeConstMatrix4Ptr T2 = McdModelGetTransformPtr(pair->model2);
    MeReal rel[4][4];
    McdTransformRelative(rel, T2, T1);
    MeReal points[48][3];
    McdPointCursor cursor(points, 48);
    McdCylinderTestOutput out;
    if (!McdBoxCylinderTest(&out, &cursor, Padding(pair), e, cyl->radius, cyl->halfHeight, rel))
        return 0;
    if (result->contactMaxCount < 1)
        return 0;
    // c is the normal's cosine with the cylinder axis: along it gives cylFeature 2, across it 3,
    // else 1. flat counts normal components under 1e-3, two when n lies along a box axis. Example
    // n = (0, 0, -1), a = z: both features 2, dims = 2 | (2 << 8) = 514.
    const MeReal c = Dot(out.normal, rel[2]);
    const int cylFeature = c * c > 0.999999f ? 2 : (c * c < 1e-6f ? 3 : 1);
    int flat = 0;
    for (int k = 0; k < 3; ++k)
        flat += std::fabs(out.normal[k]) < 1e-3f;
    const int boxFeature = flat >= 2 ? 2 : flat;
    const MeI16 dims = static_cast<MeI16>(boxFeature | (cylFeature << 8));
    McdContactsFromPolygon(result, points, cursor.Count(points), T1, out.normal, out.support, out.separation, dims);
    return result->contactCount > 0 ? 1 : 0;
}

namespace {

// Safe time by the sweep of two boxes standing in for the shapes.
int SweptBoxes(McdModelPair* pair, MeReal step, McdSafeTimeResult* result)
{
    result->pair = pair;
    // time defaults to the full step, which stands when no sweep runs or it reports no meeting.
    result->time = step;
    McdModelID models[2] = {pair->model1, pair->model2};
    MeReal e[2][3];
    for (int k = 0; k < 2; ++k) {
        McdGeometryID g = McdModelGetGeometry(models[k]);
        switch (McdGeometryGetTypeId(g)) {
        // A cylinder becomes a box with its half height along its frame's z and kBoxFactor r
        // across; a sphere a cube of half extent kBoxFactor R; any other geometry is read as a
        // box.
        case kMcdCylinderType: {
            const McdCylinder* c = static_cast<const McdCylinder*>(g);
            Set(e[k], kBoxFactor * c->radius, kBoxFactor * c->radius, c->halfHeight);
            break;
        }
        case kMcdSphereType: {
            const MeReal R = kBoxFactor * McdSphereGetRadius(g);
            Set(e[k], R, R, R);
            break;
        }
        default:
            Copy(McdBoxGetHalfExtents(g), e[k]);
            break;
        }
    }
    // Both models need a linear velocity; without one the pair reports 0 and time stays at step.
    if (!models[0]->linearVelocity || !models[1]->linearVelocity)
        return 0;
    MeReal time = step;
    const int met = McdBoxBoxSweepTest(e[0], McdModelGetTransformPtr(models[0]), models[0]->linearVelocity, e[1],
                                       McdModelGetTransformPtr(models[1]), models[1]->linearVelocity, step, &time);
    // time is taken only when the box sweep reports a meeting.
    if (met)
        result->time = time;
    return met;
}

}  // namespace

int McdCylinderCylinderSafeTime(McdModelPair* pair, MeReal step, McdSafeTimeResult* result)
{
    // All three cylinder SafeTime functions share SweptBoxes.
    return SweptBoxes(pair, step, result);
}

int McdCylinderSphereSafeTime(McdModelPair* pair, MeReal step, McdSafeTimeResult* result)
{
    return SweptBoxes(pair, step, result);
}

int McdBoxCylinderSafeTime(McdModelPair* pair, MeReal step, McdSafeTimeResult* result)
{
    return SweptBoxes(pair, step, result);
}

namespace {

int Register(McdFrameworkID framework, int typeA, int typeB, McdIntersectFn intersect, McdSafeTimeFn safeTime)
{
    // Installs one intersect and one safe-time function for the ordered type pair; always returns
    // 1.
    McdInteractions fns;
    fns.intersect = intersect;
    fns.safeTime = safeTime;
    McdFrameworkSetInteraction(framework, typeA, typeB, &fns, nullptr);
    return 1;
}

}  // namespace

int McdCylinderCylinderRegisterInteraction(McdFrameworkID framework)
{
    return Register(framework, kMcdCylinderType, kMcdCylinderType, McdCylinderCylinderIntersect,
                    McdCylinderCylinderSafeTime);
}

int McdCylinderSphereRegisterInteraction(McdFrameworkID framework)
{
    return Register(framework, kMcdCylinderType, kMcdSphereType, McdCylinderSphereIntersect,
                    McdCylinderSphereSafeTime);
}

int McdCylinderPlaneRegisterInteraction(McdFrameworkID framework)
{
    // The plane pair gets no safe-time function.
    return Register(framework, kMcdCylinderType, kMcdPlaneType, McdCylinderPlaneIntersect, nullptr);
}

int McdBoxCylinderRegisterInteraction(McdFrameworkID framework)
{
    // Box first, as McdBoxCylinderIntersect reads model 1 as the box.
    return Register(framework, kMcdBoxType, kMcdCylinderType, McdBoxCylinderIntersect, McdBoxCylinderSafeTime);
}

// Casts the segment from p0 to p1 in the cylinder's own frame: the start inside, the two cap
// planes and the side surface each give a parameter t, the smallest t below 1 wins, and the hit
// point, normal and distance go back to world space.
int McdCylinderLineSegIntersect(McdModelID model, const MeReal p0[3], const MeReal p1[3],
                                McdLineSegIntersectResult* hit)
{
    const McdCylinder* cyl = CylinderOf(model);
    MeConstMatrix4Ptr T = McdModelGetTransformPtr(model);
    if (!cyl || !T || !hit)
        return 0;
    const MeReal r = cyl->radius, h = cyl->halfHeight;
    // A cylinder with near-zero half height reports no hit.
    if (h < 1e-6f)
        return 0;
    MeReal a[3], b[3];
    MeMatrix4TMInverseTransform(a, T, p0);
    MeMatrix4TMInverseTransform(b, T, p1);
    const MeReal d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    enum { kSide, kTop, kBottom } kind = kSide;
    MeReal best = FLT_MAX;
    // A start inside the cylinder hits at t = 0 and is reported with the top-cap normal.
    if (a[0] * a[0] + a[1] * a[1] <= r * r && a[2] >= -h && a[2] <= h) {
        best = 0;
        kind = kTop;
    }
    auto withinRadius = [&](MeReal t) {
        const MeReal x = a[0] + t * d[0], y = a[1] + t * d[1];
        return x * x + y * y <= r * r;
    };
    // A segment nearly parallel to the caps skips the cap planes.
    if (std::fabs(d[2]) > 1e-6f) {
        const MeReal tTop = (h - a[2]) / d[2];
        if (tTop >= 0 && tTop < best && withinRadius(tTop)) {
            best = tTop;
            kind = kTop;
        }
        const MeReal tBottom = (-h - a[2]) / d[2];
        if (tBottom >= 0 && tBottom < best && withinRadius(tBottom)) {
            best = tBottom;
            kind = kBottom;
        }
    }
    // Side: |a_xy + t d_xy|^2 = r^2 as A t^2 + B t + C = 0. Example r = h = 1, from (3, 0, 0) to
    // (-3, 0, 0): A = 36, B = -36, C = 8, roots 2/3 and 1/3, so t = 1/3, hit (1, 0, 0), normal (1,
    // 0, 0), distance 2.
    const MeReal A = d[0] * d[0] + d[1] * d[1];
    const MeReal B = 2 * (d[0] * a[0] + d[1] * a[1]);
    const MeReal C = a[0] * a[0] + a[1] * a[1] - r * r;
    const MeReal disc = B * B - 4 * A * C;
    // A segment parallel to the axis has A near 0 and skips the side.
    if (disc >= 0 && std::fabs(A) > 1e-12f) {
        const MeReal root = std::sqrt(disc);
        for (const MeReal t : {(root - B) / (2 * A), (-B - root) / (2 * A)}) {
            const MeReal z = a[2] + t * d[2];
            if (t >= 0 && t < best && z >= -h && z <= h) {
                best = t;
                kind = kSide;
            }
        }
    }
    // Only t in [0, 1) counts, so a hit exactly at p1 is not reported.
    if (!(best < 1))
        return 0;
    const MeReal local[3] = {a[0] + best * d[0], a[1] + best * d[1], a[2] + best * d[2]};
    MeReal n[3] = {0, 0, 0};
    if (kind == kSide) {
        Set(n, local[0], local[1], 0);
        const MeReal l = std::sqrt(Dot(n, n));
        if (l > 0)
            for (MeReal& x : n)
                x /= l;
    } else {
        n[2] = kind == kTop ? 1.0f : -1.0f;
    }
    MeMatrix4TMTransform(hit->position, T, local);
    MeMatrix4TMRotate(hit->normal, T, n);
    // distance is t times the segment's length in the cylinder's frame.
    hit->distance = best * std::sqrt(Dot(d, d));
    return 1;
}

void McdCylinderRegisterLineSegFn(McdFrameworkID framework)
{
    // Registers the segment test for the cylinder type.
    McdGeometrySetLineSegFn(framework, kMcdCylinderType, McdCylinderLineSegIntersect);
}
