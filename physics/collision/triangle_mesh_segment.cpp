// Line segments against triangle meshes.
//
// The world segment P0 + t d (0 <= t <= 1) is taken into the mesh's frame once; the box tree
// is walked over a copy of it made for the walk, an inner node holding its two children's
// boxes side by side so both are tested in one pass (eight lanes where the processor has
// 256-bit vectors, the same arithmetic per lane as two 128-bit tests). A node is skipped when
// the segment's separating-axis test against its box rejects it (the box's three axes and the
// three cross products of the segment with them), or once a hit is known, when the segment
// enters the box beyond it. That second rule only ever skips boxes that hold no hit at or
// before the nearest one, so when a box is tested (a child is tested with its sibling, before
// the sibling's subtree tightens the nearest hit) changes which boxes are walked, never the
// hit. The test is widened by a small tolerance relative to the box, so a segment through the
// shared edge of two leaves cannot slip between their flat boxes. Leaves test their triangle
// in world space: plane crossing t = n.(A - P0) / n.d, then barycentric coordinates in the
// two coordinates that drop the normal's largest component, widened by 1e-6. Both faces are
// hit; the stored normal is reported. Of two hits at the same t the one visited later (the
// later leaf in node order) wins, and the nearest hit (smallest t) is kept.

#include <cmath>
#include <cstdint>

#include <immintrin.h>
#include "physics/dynamics/me_math.h"

#include "physics/collision/model.h"
#include "physics/collision/space.h"
#include "physics/collision/triangle_mesh_tree.h"
#include "physics/collision/triangle_mesh_walk_local.h"

// The children of an inner node, box j (0 = left, 1 = right) in lanes 4j..4j+3: the axes as
// columns (lane k of column i is component i of axis k), the centre, whose fourth lane is
// 2e-6 (|c0| + |c1| + |c2|), and the half extents, whose fourth lane is 1 + ext[0]. Pair 0
// holds the root's box in both halves; pairs 1.. follow the inner nodes in node order, so a
// left child that is an inner node has the pair after its parent's. The children's handles
// follow the pairs, two a pair: the index of the child's own pair when it is an inner node,
// ~triangle for a leaf (five cache lines hold two pairs).
struct alignas(32) CxSegmentPair {
    MeReal column[3][8];
    MeReal centre[8];
    MeReal ext[8];
};
static_assert(sizeof(CxSegmentPair) == 160);

namespace {

MeReal Dot3(const MeReal a[3], const MeReal b[3]) { return MeVector3Dot(a, b); }

// The walk's copy of a built tree, made on the first query (the tree must not change after).
const CxSegmentPair* SegmentPairs(CxTriangleMeshTree* tree)
{
    if (tree->segmentPairs || !tree->nodes || tree->nodeCount <= 0)
        return tree->segmentPairs;
    const int inner = (tree->nodeCount - 1) / 2;
    const std::size_t count = static_cast<std::size_t>(inner) + 1;
    // Handles of the nodes: a pair index or ~triangle.
    int* handle = McdNewArray<int>(static_cast<std::size_t>(tree->nodeCount));
    // 32 bytes of slack to align the pairs for vector loads.
    void* block = MeMemoryAPI.create((sizeof(CxSegmentPair) + 2 * sizeof(int)) * count + 32);
    if (!handle || !block) {
        McdDeleteArray(handle);
        if (block)
            MeMemoryAPI.destroy(block);
        return nullptr;
    }
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    CxSegmentPair* pairs = reinterpret_cast<CxSegmentPair*>(static_cast<char*>(block) + (32 - at % 32) % 32);
    int* const children = reinterpret_cast<int*>(pairs + count);
    int next = 1;
    for (int i = 0; i < tree->nodeCount; ++i)
        handle[i] = tree->nodes[i].triangle >= 0 ? ~tree->nodes[i].triangle : next++;
    const auto put = [children, pairs](CxSegmentPair& out, int half, const CxTriangleMeshTreeNode& node, int h) {
        const CxOrientedBox& b = node.box;
        MeReal* const column[3] = {out.column[0] + 4 * half, out.column[1] + 4 * half, out.column[2] + 4 * half};
        MeReal* const centre = out.centre + 4 * half;
        MeReal* const ext = out.ext + 4 * half;
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k)
                column[j][k] = b.axis[k][j];
            column[j][3] = 0;
            centre[j] = b.centre[j];
            ext[j] = b.ext[j];
        }
        centre[3] = 2e-6f * (std::fabs(b.centre[0]) + std::fabs(b.centre[1]) + std::fabs(b.centre[2]));
        ext[3] = 1 + b.ext[0];
        children[2 * (&out - pairs) + half] = h;
    };
    put(pairs[0], 0, tree->nodes[0], handle[0]);
    put(pairs[0], 1, tree->nodes[0], handle[0]);
    for (int i = 0; i < tree->nodeCount; ++i) {
        const CxTriangleMeshTreeNode& node = tree->nodes[i];
        if (handle[i] <= 0)
            continue;
        const int left = static_cast<int>(node.left - tree->nodes), right = static_cast<int>(node.right - tree->nodes);
        put(pairs[handle[i]], 0, *node.left, handle[left]);
        put(pairs[handle[i]], 1, *node.right, handle[right]);
    }
    McdDeleteArray(handle);
    tree->segmentBlock = block;
    tree->segmentPairs = pairs;
    return pairs;
}

// The segment in the mesh's frame, laid out for the box tests: centre c (lanes 0-2) and
// half-vector h (each coordinate in all four lanes), |h|, and the slab limit of the nearest
// hit so far.
struct LocalSegment {
    __m128 centre, h[3];
    MeReal hLength;
    MeReal uMax;  ///< boxes whose slabs are all entered only beyond u = uMax hold no nearer hit
    bool hit;     ///< a hit is known (before it, uMax rules nothing out)
};

__m128 Abs(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
__m128 YZX(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); }
__m128 ZXY(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); }

// Separating-axis test of the local segment against one box of a pair, all axes at once
// (one lane per box axis) and one branch: with m and hh the segment's centre (relative to the
// box centre) and half-vector in box coordinates and e the half extents, the box's axes
// separate when |m_k| > e_k + |hh_k|, the cross products of the segment with them when
// |m_i hh_j - m_j hh_i| > e_i |hh_j| + e_j |hh_i|. Once a hit is known, a box the segment
// meets is still skipped when the segment enters one of its slabs beyond the nearest hit
// (u > uMax along c + u h): nothing inside can give a nearer hit.
inline __attribute__((always_inline)) bool SegmentMissesBox(const CxSegmentPair& pair, int half,
                                                            const LocalSegment& s)
{
    // A flat leaf box of a triangle has zero thickness; the tolerance keeps rounding in the
    // projections from rejecting a segment that grazes it or the seam beside it:
    // 1e-5 (1 + e0 + |h|) + 2e-6 (|c0| + |c1| + |c2|).
    const int o = 4 * half;
    const MeReal tol = 1e-5f * (pair.ext[o + 3] + s.hLength) + pair.centre[o + 3];
    const __m128 a0 = _mm_load_ps(pair.column[0] + o), a1 = _mm_load_ps(pair.column[1] + o);
    const __m128 a2 = _mm_load_ps(pair.column[2] + o);
    const __m128 d = _mm_sub_ps(s.centre, _mm_load_ps(pair.centre + o));
    const __m128 d0 = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 d1 = _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 d2 = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 m = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, d0), _mm_mul_ps(a1, d1)), _mm_mul_ps(a2, d2));
    const __m128 hh = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, s.h[0]), _mm_mul_ps(a1, s.h[1])), _mm_mul_ps(a2, s.h[2]));
    // The fourth lanes are never read.
    const __m128 e = _mm_add_ps(_mm_load_ps(pair.ext + o), _mm_set1_ps(tol));
    const __m128 am = Abs(m), ah = Abs(hh);
    __m128 separate = _mm_cmpgt_ps(am, _mm_add_ps(e, ah));
    const __m128 cross = Abs(_mm_sub_ps(_mm_mul_ps(YZX(m), ZXY(hh)), _mm_mul_ps(ZXY(m), YZX(hh))));
    const __m128 reach = _mm_add_ps(_mm_mul_ps(YZX(e), ZXY(ah)), _mm_mul_ps(ZXY(e), YZX(ah)));
    separate = _mm_or_ps(separate, _mm_cmpgt_ps(cross, reach));
    if (!s.hit)
        return (_mm_movemask_ps(separate) & 7) != 0;
    // Slab entries beyond the nearest hit: -e - m > uMax hh moving up a slab, e - m < uMax hh
    // moving down.
    const __m128 limit = _mm_mul_ps(_mm_set1_ps(s.uMax), hh);
    const __m128 up = _mm_and_ps(_mm_cmpgt_ps(hh, _mm_set1_ps(1e-12f)),
                                 _mm_cmpgt_ps(_mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), e), m), limit));
    const __m128 down = _mm_and_ps(_mm_cmplt_ps(hh, _mm_set1_ps(-1e-12f)), _mm_cmplt_ps(_mm_sub_ps(e, m), limit));
    separate = _mm_or_ps(separate, _mm_or_ps(up, down));
    return (_mm_movemask_ps(separate) & 7) != 0;
}

__attribute__((target("avx"), always_inline)) inline __m256 YZX8(__m256 v)
{
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
}
__attribute__((target("avx"), always_inline)) inline __m256 ZXY8(__m256 v)
{
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2));
}

// SegmentMissesBox for both boxes of a pair in one pass, lane for lane the same operations:
// bit 0 set when the left box is missed, bit 1 for the right.
__attribute__((target("avx"), always_inline)) inline int SegmentMissesPair(const CxSegmentPair& pair,
                                                                           const LocalSegment& s)
{
    const __m256 centre = _mm256_load_ps(pair.centre), ext = _mm256_load_ps(pair.ext);
    const __m256 tols = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(1e-5f), _mm256_add_ps(ext, _mm256_set1_ps(s.hLength))),
                                      centre);
    const __m256 tol = _mm256_shuffle_ps(tols, tols, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 a0 = _mm256_load_ps(pair.column[0]), a1 = _mm256_load_ps(pair.column[1]);
    const __m256 a2 = _mm256_load_ps(pair.column[2]);
    const __m256 d = _mm256_sub_ps(_mm256_set_m128(s.centre, s.centre), centre);
    const __m256 d0 = _mm256_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m256 d1 = _mm256_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m256 d2 = _mm256_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2));
    const __m256 h0 = _mm256_set_m128(s.h[0], s.h[0]), h1 = _mm256_set_m128(s.h[1], s.h[1]);
    const __m256 h2 = _mm256_set_m128(s.h[2], s.h[2]);
    const __m256 m = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a0, d0), _mm256_mul_ps(a1, d1)), _mm256_mul_ps(a2, d2));
    const __m256 hh = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a0, h0), _mm256_mul_ps(a1, h1)), _mm256_mul_ps(a2, h2));
    const __m256 e = _mm256_add_ps(ext, tol);
    const __m256 sign = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 am = _mm256_and_ps(m, sign), ah = _mm256_and_ps(hh, sign);
    __m256 separate = _mm256_cmp_ps(am, _mm256_add_ps(e, ah), _CMP_GT_OQ);
    const __m256 cross = _mm256_and_ps(
        _mm256_sub_ps(_mm256_mul_ps(YZX8(m), ZXY8(hh)), _mm256_mul_ps(ZXY8(m), YZX8(hh))), sign);
    const __m256 reach = _mm256_add_ps(_mm256_mul_ps(YZX8(e), ZXY8(ah)), _mm256_mul_ps(ZXY8(e), YZX8(ah)));
    separate = _mm256_or_ps(separate, _mm256_cmp_ps(cross, reach, _CMP_GT_OQ));
    if (s.hit) {
        const __m256 limit = _mm256_mul_ps(_mm256_set1_ps(s.uMax), hh);
        const __m256 up = _mm256_and_ps(
            _mm256_cmp_ps(hh, _mm256_set1_ps(1e-12f), _CMP_GT_OQ),
            _mm256_cmp_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_setzero_ps(), e), m), limit, _CMP_GT_OQ));
        const __m256 down = _mm256_and_ps(_mm256_cmp_ps(hh, _mm256_set1_ps(-1e-12f), _CMP_LT_OQ),
                                          _mm256_cmp_ps(_mm256_sub_ps(e, m), limit, _CMP_LT_OQ));
        separate = _mm256_or_ps(separate, _mm256_or_ps(up, down));
    }
    const int mask = _mm256_movemask_ps(separate);
    return ((mask & 7) != 0) | (((mask & 0x70) != 0) << 1);
}

// The walk's stack: a local block for ordinary trees, one from the memory table for deeper ones.
struct WalkStack {
    explicit WalkStack(int capacity)
    {
        if (capacity > kLocal)
            items = McdNewArray<int>(static_cast<std::size_t>(capacity));
    }
    ~WalkStack()
    {
        if (items != local)
            McdDeleteArray(items);
    }
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;

    static constexpr int kLocal = 128;
    int local[kLocal];  // entries are written before they are read
    int* items = local;
};

// The per-query state of a walk and the leaf test.
struct Walk {
    const CxTriangleMesh* mesh;
    MeConstMatrix4Ptr T;
    const MeReal* p0;
    MeReal d[3];
    MeReal L;
    MeReal tBest;
    McdLineSegIntersectResult* hit;
    LocalSegment local;
    const CxSegmentPair* pairs;
    const int* children;
    int* stack;

    void Leaf(int triangle)
    {
        const CxTriangle& tri = mesh->triangles[triangle];
        MeReal A[3], B[3], C[3], n[3];
        MeMatrix4TMTransform(A, T, tri.v[0]);
        MeMatrix4TMTransform(B, T, tri.v[1]);
        MeMatrix4TMTransform(C, T, tri.v[2]);
        MeMatrix4TMRotate(n, T, mesh->normals + 3 * triangle);
        if (CxSegmentTriangle(A, B, C, n, p0, d, L, &tBest, hit)) {
            local.uMax = 2 * (tBest + 1e-4f) - 1;  // t = (u + 1) / 2 = tBest + a margin for rounding
            local.hit = true;
        }
    }
};

// The walk goes straight down to the left child while the segment meets its box (no trip
// through the stack), leaving the right child on the stack when met, and takes the stack's
// top when the left child is missed or a leaf is done: the left subtree is walked before the
// right, as in depth-first node order.
__attribute__((target("avx"))) void WalkAvx(Walk& w)
{
    int* const stack = w.stack;
    int top = 0;
    int at = w.children[0];
    for (;;) {
        if (at >= 0) {
            const CxSegmentPair& pair = w.pairs[at];
            const int right = w.children[2 * at + 1];
            // The right child's pair is far from this one: it is fetched while the boxes are
            // tested (for a leaf, whose handle is negative, the address is some other that is
            // never read).
            const std::uintptr_t far = reinterpret_cast<std::uintptr_t>(w.pairs) +
                                       static_cast<std::uintptr_t>(static_cast<std::intptr_t>(right)) *
                                           sizeof(CxSegmentPair);
            for (std::uintptr_t line = 0; line < sizeof(CxSegmentPair); line += 64)
                _mm_prefetch(reinterpret_cast<const char*>(far + line), _MM_HINT_T0);
            const int miss = SegmentMissesPair(pair, w.local);
            if (!(miss & 2))
                stack[top++] = right;
            if (!(miss & 1)) {
                at = w.children[2 * at];
                continue;
            }
        } else {
            _mm256_zeroupper();
            w.Leaf(~at);
        }
        if (top == 0)
            break;
        at = stack[--top];
    }
    _mm256_zeroupper();
}

void WalkSse(Walk& w)
{
    int* const stack = w.stack;
    int top = 0;
    int at = w.children[0];
    for (;;) {
        if (at >= 0) {
            const CxSegmentPair& pair = w.pairs[at];
            const bool missLeft = SegmentMissesBox(pair, 0, w.local);
            const bool missRight = SegmentMissesBox(pair, 1, w.local);
            if (!missRight)
                stack[top++] = w.children[2 * at + 1];
            if (!missLeft) {
                at = w.children[2 * at];
                continue;
            }
        } else {
            w.Leaf(~at);
        }
        if (top == 0)
            break;
        at = stack[--top];
    }
}

const bool haveAvx = __builtin_cpu_supports("avx");

}  // namespace

bool CxSegmentTriangle(const MeReal A[3], const MeReal B[3], const MeReal C[3], const MeReal n[3], const MeReal P0[3],
                       const MeReal d[3], MeReal L, MeReal* tBest, McdLineSegIntersectResult* hit)
{
    const MeReal denom = Dot3(n, d);
    if (std::fabs(denom) < 1e-6f)
        return false;
    const MeReal t = (Dot3(n, A) - Dot3(n, P0)) / denom;
    if (t > *tBest || t < 0 || t > 1)
        return false;
    const MeReal X[3] = {P0[0] + t * d[0], P0[1] + t * d[1], P0[2] + t * d[2]};
    const MeReal ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    int drop = 2;
    if (ax > ay && ax > az)
        drop = 0;
    else if (ay >= ax && ay > az)
        drop = 1;
    const int u = drop == 0 ? 1 : 0;
    const int v = drop == 2 ? 1 : 2;
    const MeReal e1u = B[u] - A[u], e1v = B[v] - A[v];
    const MeReal e2u = C[u] - A[u], e2v = C[v] - A[v];
    const MeReal qu = X[u] - A[u], qv = X[v] - A[v];
    const MeReal det = e2u * e1v - e2v * e1u;
    if (std::fabs(det) < 1e-6f)
        return false;
    const MeReal beta = (e1v * qu - qv * e1u) / det;
    const MeReal gamma = (e2u * qv - e2v * qu) / det;
    if (beta < -1e-6f || gamma < -1e-6f || 1 - beta - gamma < -1e-6f)
        return false;
    *tBest = t;
    for (int k = 0; k < 3; ++k) {
        hit->position[k] = X[k];
        hit->normal[k] = n[k];
    }
    hit->distance = L * t;
    return true;
}

int McdTriangleMeshLineSegment(McdModelID model, const MeReal p0[3], const MeReal p1[3],
                               McdLineSegIntersectResult* hit)
{
    if (!model || !hit)
        return 0;
    const CxTriangleMesh* mesh = static_cast<const CxTriangleMesh*>(McdModelGetGeometry(model));
    MeConstMatrix4Ptr T = McdModelGetTransformPtr(model);
    if (!mesh || !T || !mesh->tree || !mesh->tree->nodes)
        return 0;
    MeReal l0[3], l1[3];
    for (int k = 0; k < 3; ++k) {
        const MeReal a[3] = {p0[0] - T[3][0], p0[1] - T[3][1], p0[2] - T[3][2]};
        const MeReal b[3] = {p1[0] - T[3][0], p1[1] - T[3][1], p1[2] - T[3][2]};
        l0[k] = Dot3(a, T[k]);
        l1[k] = Dot3(b, T[k]);
    }
    Walk w;
    w.mesh = mesh;
    w.T = T;
    w.p0 = p0;
    for (int k = 0; k < 3; ++k)
        w.d[k] = p1[k] - p0[k];
    w.L = std::sqrt(Dot3(w.d, w.d));
    w.tBest = 2.0f;
    w.hit = hit;
    LocalSegment& local = w.local;
    MeReal h[3], c[3];
    for (int k = 0; k < 3; ++k) {
        h[k] = (l1[k] - l0[k]) * 0.5f;
        c[k] = (l0[k] + l1[k]) * 0.5f;
        local.h[k] = _mm_set1_ps(h[k]);
    }
    local.centre = _mm_setr_ps(c[0], c[1], c[2], 0);
    local.hLength = std::sqrt(Dot3(h, h));
    // Until a hit is known no slab entry is too far: u never exceeds 1.
    local.uMax = 1e30f;
    local.hit = false;

    w.pairs = SegmentPairs(mesh->tree);
    // At most one pending right child per level.
    WalkStack stack(mesh->tree->depth + 2);
    if (!stack.items || !w.pairs)
        return 0;
    if (SegmentMissesBox(w.pairs[0], 0, local))
        return 0;
    w.stack = stack.items;
    w.children = reinterpret_cast<const int*>(w.pairs + (mesh->tree->nodeCount - 1) / 2 + 1);
    if (haveAvx)
        WalkAvx(w);
    else
        WalkSse(w);
    return w.tBest < 1.0f ? 1 : 0;
}

void McdTriangleMeshRegisterLineSegment(McdFrameworkID framework)
{
    McdGeometrySetLineSegFn(framework, kMcdTriangleMeshType, McdTriangleMeshLineSegment);
}
