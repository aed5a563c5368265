// The constraint solver of one step.
//
// Method. For the rows of a partition with Jacobian J, the bodies' mass matrix M, velocities v,
// external forces f and step h, the solver finds multipliers lambda (forces) with
//     A lambda = rhs + w,   A = J M^-1 J^T + diag(slipfactor / h + epsilon),
//     rhs = (c - (gamma + xgamma) xi / h) / h - J (v / h + M^-1 f),
// within each row's bounds lo..hi (w is the bound's reaction, see keaLCPSolve). Then the new
// velocity v' = v + h M^-1 (f + J^T lambda) satisfies J v' = c - (gamma + xgamma) xi / h on
// every row strictly inside its bounds, up to the softness.
//
// M^-1 uses each body's inverse mass and an isotropic inverse inertia 1 / max(I00, I11, I22);
// the body accelerations at the end use the same.
//
// Layout. Rows are grouped in blocks of 4. Constraint j of a partition has its rows at real
// rows Jofs[j] .. Jofs[j] + Jsize[j] - 1 and at Jacobian rows 4 j further on, so its rows
// in real block b sit in Jacobian block b + j (48 floats: 6 columns of 4 rows for body 0,
// then 6 for body 1), and a Jacobian block holds rows of one constraint only. An "entry" of
// a real block is one (constraint, body) pair overlapping it; a block has at most 4
// constraints, so at most 8 entries (room is kept for 10).
//
// Assembly merges the entries of one body within a block first (their rows are disjoint), so
// A takes one 4x4 product per pair of bodies a block pair shares.
//
// Small partitions: A is dense and row-major; its envelope (the first nonzero block column of
// each block row) bounds the Cholesky factor, fill-in included, so the factorisation and the
// substitutions visit only the envelope. The factorisation is right-looking and the
// substitutions go by columns: each element receives the terms of the row-by-row dot
// products in the same order, so the results are those of the plain formulas to the bit,
// while the updates of one column are independent (and the unit solves of the pivoting run
// several columns side by side). A non-positive pivot (a singular system) is clamped to a
// small positive value and counted rather than square-rooted. Large partitions go through the
// reordered block-sparse factor (kea_sparse.cpp), whose ordering the world keeps while the
// partition's block structure stays; its blocks are those of the row storage or those of the
// constraint groups (see GroupBlocks), whichever factorises with less work.

#include "physics/dynamics/kea_solver.h"

#include "physics/dynamics/kea_dump.h"
#include "physics/dynamics/kea_pool.h"
#include "physics/dynamics/me_memory.h"
#include "physics/dynamics/me_message.h"
#include "physics/dynamics/me_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define KEA_HAVE_SSE 1
#endif

namespace {

constexpr int MaxEntries = 10;
// Partitions of at least this many 4-row blocks are factorised by the reordered sparse path.
int sparseMinBlocks = 16;
int totalClampedPivots = 0;
keaSolveStats lastStats;

int Round16(int bytes) { return (bytes + 15) & ~15; }

template <typename T>
T* PoolArray(int count, const char* name)
{
    return static_cast<T*>(keaPoolAlloc(Round16(static_cast<int>(sizeof(T)) * std::max(count, 1)), name));
}

// Per-body data: inverse-mass block (3 rows of 4: isotropic inverse inertia, inverse mass in
// row 0 column 3) and free-motion vector (8: linear, 0, angular, 0).
struct BodyData {
    float invMass[12];
    float freeMotion[8];
};

float IsoInvInertia(const keaBody* b)
{
    const float largest = std::max(b->I0[0], std::max(b->I1[1], b->I2[2]));
    return largest > 0 ? 1 / largest : 0;
}

// Entry layout shared by the kernels: for block b, entries e < count[b]; body[b*10+e] is the
// step index (-1: none), jblock[b*10+e] the Jstore offset of the entry's 24 floats.
struct Blocks {
    int* count;
    int* body;
    int* jofs;
    int* slot;  // constraintForces record offset (in floats) of the entry
};

// The entries of one body within one block merged into one: each Jacobian block holds rows of
// one constraint only, so two entries of the same body in a block have disjoint rows and
// their element-wise sum is exact. A's blocks then take one product per pair of bodies
// instead of one per pair of entries, with the same nonzero terms in the same order (an
// element of A gathers at most two nonzero products, one per body its two rows share, and
// two addends commute exactly), so the assembled A is the same to the bit.
struct MergedBlocks {
    int* count;
    int* body;
    int* jofs;  // offset of the merged J in `J`
    float* JM;
    float* J;
};

// The merged entries' bodies, in order of first appearance within each block.
void MergeBodies(MergedBlocks& m, const Blocks& blk, int nb)
{
    for (int b = 0; b < nb; ++b) {
        int merged = 0;
        for (int e = 0; e < blk.count[b]; ++e) {
            const int body = blk.body[b * MaxEntries + e];
            if (body < 0)
                continue;
            int k = 0;
            while (k < merged && m.body[b * MaxEntries + k] != body)
                ++k;
            if (k == merged) {
                const int slot = b * MaxEntries + merged++;
                m.body[slot] = body;
                m.jofs[slot] = slot * 24;
            }
        }
        m.count[b] = merged;
    }
}

// The merged entries' J M^-1 and J: the first entry of a body copied, the others added.
void MergeJacobians(MergedBlocks& m, const Blocks& blk, const float* JM, const float* Jstore, int nb)
{
    for (int b = 0; b < nb; ++b) {
        bool filled[MaxEntries] = {};
        for (int e = 0; e < blk.count[b]; ++e) {
            const int body = blk.body[b * MaxEntries + e];
            if (body < 0)
                continue;
            const float* jm = JM + (b * MaxEntries + e) * 24;
            const float* jj = Jstore + blk.jofs[b * MaxEntries + e];
            int k = 0;
            while (m.body[b * MaxEntries + k] != body)
                ++k;
            const int slot = b * MaxEntries + k;
            float* mjm = m.JM + slot * 24;
            float* mj = m.J + slot * 24;
            if (!filled[k]) {
                filled[k] = true;
                std::copy(jm, jm + 24, mjm);
                std::copy(jj, jj + 24, mj);
            } else {
                for (int i = 0; i < 24; ++i) {
                    mjm[i] += jm[i];
                    mj[i] += jj[i];
                }
            }
        }
    }
}

// jm = J with its linear columns (the first 12 floats) times im and its angular ones times ii.
void ScaleColumns(float* __restrict jm, const float* __restrict J, float im, float ii)
{
    for (int i = 0; i < 12; ++i)
        jm[i] = J[i] * im;
    for (int i = 12; i < 24; ++i)
        jm[i] = J[i] * ii;
}

// acc[r] += J's row r . free motion, column by column from column 0.
void AddFreeMotion(float* __restrict acc, const float* __restrict J, const float* __restrict fm)
{
    for (int r = 0; r < 4; ++r)
        acc[r] = acc[r] + J[r] * fm[0] + J[4 + r] * fm[1] + J[8 + r] * fm[2] + J[12 + r] * fm[4] +
                 J[16 + r] * fm[5] + J[20 + r] * fm[6];
}

void CalcJinvMandRHS(float* rhs, float* JM, const keaConstraints& k, int rowBase, const float* Jstore,
                     const BodyData* bd, const Blocks& blk, int nb, int n, const keaParams& params)
{
    // The block's four row sums run side by side as four lanes, column by column (one form for
    // both solver paths: written as fixed expressions, the compiler keeps them four lanes wide).
    for (int b = 0; b < nb; ++b) {
        float acc[4] = {0, 0, 0, 0};
        for (int e = 0; e < blk.count[b]; ++e) {
            const int body = blk.body[b * MaxEntries + e];
            float* jm = JM ? JM + (b * MaxEntries + e) * 24 : nullptr;
            if (body < 0) {
                if (jm)
                    std::fill(jm, jm + 24, 0.0f);
                continue;
            }
            const float* J = Jstore + blk.jofs[b * MaxEntries + e];
            const BodyData& d = bd[body];
            if (jm)
                ScaleColumns(jm, J, d.invMass[3], d.invMass[0]);
            AddFreeMotion(acc, J, d.freeMotion);
        }
        for (int r = 0; r < 4; ++r)
            rhs[b * 4 + r] = acc[r];
    }
    const float h = params.stepsize, gamma = params.gamma;
    for (int r = 0; r < nb * 4; ++r) {
        const int g = rowBase + r;
        const float target = r < n ? (k.c[g] - (k.xgamma[g] + gamma) * k.xi[g] / h) / h : 0.0f;
        rhs[r] = target - rhs[r];
    }
}

void CalculateConstraintForces_x86(const float* lambda, const float* Jstore, keaBody* const* bodies,
                                   float* forces, const Blocks& blk, int nb)
{
    for (int b = 0; b < nb; ++b) {
        for (int e = 0; e < blk.count[b]; ++e) {
            const int body = blk.body[b * MaxEntries + e];
            if (body < 0)
                continue;
            const float* J = Jstore + blk.jofs[b * MaxEntries + e];
            float f[6];
            for (int col = 0; col < 6; ++col) {
                float sum = 0;
                for (int r = 0; r < 4; ++r)
                    sum += J[col * 4 + r] * lambda[b * 4 + r];
                f[col] = sum;
            }
            keaBody* kb = bodies[body];
            float* rec = forces + blk.slot[b * MaxEntries + e];
            for (int i = 0; i < 3; ++i) {
                kb->force[i] += f[i];
                kb->torque[i] += f[3 + i];
                rec[i] += f[i];
                rec[4 + i] += f[3 + i];
            }
        }
    }
}

#ifdef KEA_HAVE_SSE
void CalculateConstraintForces_SSE(const float* lambda, const float* Jstore, keaBody* const* bodies,
                                   float* forces, const Blocks& blk, int nb)
{
    for (int b = 0; b < nb; ++b) {
        const __m128 l = _mm_loadu_ps(lambda + b * 4);
        for (int e = 0; e < blk.count[b]; ++e) {
            const int body = blk.body[b * MaxEntries + e];
            if (body < 0)
                continue;
            const float* J = Jstore + blk.jofs[b * MaxEntries + e];
            alignas(16) float products[6][4];
            for (int col = 0; col < 6; ++col)
                _mm_store_ps(products[col], _mm_mul_ps(_mm_loadu_ps(J + col * 4), l));
            float f[6];
            for (int col = 0; col < 6; ++col)
                f[col] = (products[col][0] + products[col][1]) + (products[col][2] + products[col][3]);
            keaBody* kb = bodies[body];
            float* rec = forces + blk.slot[b * MaxEntries + e];
            for (int i = 0; i < 3; ++i) {
                kb->force[i] += f[i];
                kb->torque[i] += f[3 + i];
                rec[i] += f[i];
                rec[4 + i] += f[3 + i];
            }
        }
    }
}
#endif

// row[j] -= (l * column[j]) * d for j in [from, to).
void TrailingUpdate(float* __restrict row, const float* __restrict column, float l, float d, int from, int to)
{
    int j = from;
#ifdef KEA_HAVE_SSE
    const __m128 lv = _mm_set1_ps(l), dv = _mm_set1_ps(d);
    for (; j + 4 <= to; j += 4)
        _mm_storeu_ps(row + j,
                      _mm_sub_ps(_mm_loadu_ps(row + j), _mm_mul_ps(_mm_mul_ps(lv, _mm_loadu_ps(column + j)), dv)));
#endif
    for (; j < to; ++j)
        row[j] -= (l * column[j]) * d;
}

// row[j] -= l * column[j] for j in [from, to).
inline void SubScaled(float* __restrict row, const float* __restrict column, float l, int from, int to)
{
    int j = from;
#ifdef KEA_HAVE_SSE
    const __m128 lv = _mm_set1_ps(l);
    for (; j + 4 <= to; j += 4)
        _mm_storeu_ps(row + j, _mm_sub_ps(_mm_loadu_ps(row + j), _mm_mul_ps(lv, _mm_loadu_ps(column + j))));
#endif
    for (; j < to; ++j)
        row[j] -= l * column[j];
}

// y[0..3] -= l * x[0..3] and y[0..3] *= r: the lanes of 4 right-hand sides side by side.
inline void SubScaled4(float* __restrict y, const float* __restrict x, float l)
{
#ifdef KEA_HAVE_SSE
    _mm_storeu_ps(y, _mm_sub_ps(_mm_loadu_ps(y), _mm_mul_ps(_mm_set1_ps(l), _mm_loadu_ps(x))));
#else
    for (int c = 0; c < 4; ++c)
        y[c] -= l * x[c];
#endif
}

inline void Scale4(float* y, float r)
{
#ifdef KEA_HAVE_SSE
    _mm_storeu_ps(y, _mm_mul_ps(_mm_loadu_ps(y), _mm_set1_ps(r)));
#else
    for (int c = 0; c < 4; ++c)
        y[c] *= r;
#endif
}

// v[i] /= d for i in [from, to) (a true division, as the scalar form).
void DivideBy(float* v, float d, int from, int to)
{
    int i = from;
#ifdef KEA_HAVE_SSE
    const __m128 dv = _mm_set1_ps(d);
    for (; i + 4 <= to; i += 4)
        _mm_storeu_ps(v + i, _mm_div_ps(_mm_loadu_ps(v + i), dv));
#endif
    for (; i < to; ++i)
        v[i] /= d;
}

// The sparse factor's blocks: consecutive constraints that name the same two bodies form a
// group, and a group's rows are cut into blocks of 4 (the last one padded), so a block couples
// only the constraints of one body pair. Blocks of the row storage may hold rows of two
// constraints, and so of up to four bodies, which joins their neighbours in the factor's graph
// and makes it fill in more (a fifth more factor work on a pyramid of boxes). The entries'
// Jacobian rows are copied from `Jstore` (real row g of constraint j lies in its Jacobian block
// g / 4 + j, lane g % 4) and scaled as `CalcJinvMandRHS` scales them. False when the pool has
// no room.
bool GroupBlocks(keaBlockEntries* out, const keaConstraints& k, int conBase, int nCon, const float* Jstore,
                 const BodyData* bd)
{
    const int* bodies = k.Jbody + 2 * conBase;
    int nb = 0;
    for (int j = 0, rows = 0; j < nCon; ++j) {
        rows += std::max(k.Jsize[conBase + j], 0);
        const bool last = j + 1 == nCon || bodies[2 * j + 2] != bodies[2 * j] || bodies[2 * j + 3] != bodies[2 * j + 1];
        if (last) {
            nb += (rows + 3) / 4;
            rows = 0;
        }
    }
    int* count = PoolArray<int>(nb, "groupcounts");
    int* body = PoolArray<int>(nb * 2, "groupbodies");
    int* jofs = PoolArray<int>(nb * 2, "groupjacobians");
    int* row = PoolArray<int>(nb * 4, "grouprows");
    float* J = PoolArray<float>(nb * 48, "groupj");
    float* JM = PoolArray<float>(nb * 48, "groupjm");
    if (!(count && body && jofs && row && J && JM))
        return false;
    std::fill(row, row + nb * 4, -1);
    // The lanes a block's group leaves free are padding rows: zero Jacobian rows.
    auto closeBlock = [&](int block, int from) {
        for (int e = 0; e < count[block]; ++e)
            for (int col = 0; col < 6; ++col)
                for (int l = from; l < 4; ++l)
                    J[(block * 2 + e) * 24 + col * 4 + l] = JM[(block * 2 + e) * 24 + col * 4 + l] = 0.0f;
    };
    int b = 0, lane = 0;
    for (int j = 0; j < nCon; ++j) {
        const int slot = conBase + j;
        if (lane == 0) {
            count[b] = 0;
            for (int half = 0; half < 2; ++half)
                if (bodies[2 * j + half] >= 0) {
                    const int e = b * 2 + count[b]++;
                    body[e] = bodies[2 * j + half];
                    jofs[e] = e * 24;
                }
        }
        for (int g = k.Jofs[slot]; g < k.Jofs[slot] + k.Jsize[slot]; ++g) {
            if (lane == 4) {
                // The group goes on in the next block, with the same bodies.
                ++b;
                lane = 0;
                count[b] = count[b - 1];
                for (int e = 0; e < count[b]; ++e) {
                    body[b * 2 + e] = body[(b - 1) * 2 + e];
                    jofs[b * 2 + e] = (b * 2 + e) * 24;
                }
            }
            row[b * 4 + lane] = g;
            const float* src = Jstore + (g / 4 + j) * 48 + g % 4;
            for (int e = 0, half = 0; half < 2; ++half) {
                if (bodies[2 * j + half] < 0)
                    continue;
                const BodyData& d = bd[bodies[2 * j + half]];
                float* dj = J + (b * 2 + e) * 24 + lane;
                float* djm = JM + (b * 2 + e) * 24 + lane;
                for (int col = 0; col < 6; ++col) {
                    const float v = src[half * 24 + col * 4];
                    dj[col * 4] = v;
                    djm[col * 4] = v * (col < 3 ? d.invMass[3] : d.invMass[0]);
                }
                ++e;
            }
            ++lane;
        }
        const bool last = j + 1 == nCon || bodies[2 * j + 2] != bodies[2 * j] || bodies[2 * j + 3] != bodies[2 * j + 1];
        if (last && lane > 0) {
            closeBlock(b, lane);
            ++b;
            lane = 0;
        }
    }
    out->nb = b;
    out->stride = 2;
    out->count = count;
    out->body = body;
    out->jofs = jofs;
    out->JM = JM;
    out->J = J;
    out->row = row;
    return b > 0;
}

// The blocks of the row storage or those of the constraint groups, whichever factorises with
// less work (a kept plan of either decides without an analysis): the groups' blocks fill in
// less where many bodies meet, but pad each group to a multiple of 4 rows, which costs more
// on chains and small piles.
const keaBlockEntries& ChooseBlocks(const keaBlockEntries& stored, const keaBlockEntries& grouped,
                                    const keaSparseCache* cache)
{
    if (cache && cache->holds(grouped))
        return grouped;
    const long long a = keaSparseFactor::factorWork(stored), b = keaSparseFactor::factorWork(grouped);
    return b >= 0 && (a < 0 || b < a) ? grouped : stored;
}

// Diagonal terms and the envelope after the off-diagonal assembly.
void FinishAssembly(keaLCPMatrix* m, const float* slipfactor)
{
    const int np = m->np;
    for (int i = 0; i < np; ++i) {
        if (i < m->n)
            m->A[i * np + i] += slipfactor[i] * m->invStepsize + m->epsilon;
        else
            m->A[i * np + i] = 1;
    }
    m->setEnvelope();
}

}  // namespace

void keaLCPMatrix::setEnvelope()
{
    keaLCPMatrix* m = this;
    for (int bi = 0; bi < m->nb; ++bi) {
        int firstBlock = bi;
        for (int bj = 0; bj < bi; ++bj) {
            bool nonzero = false;
            for (int r = 0; r < 4 && !nonzero; ++r)
                for (int s = 0; s < 4 && !nonzero; ++s)
                    nonzero = m->A[(bi * 4 + r) * np + bj * 4 + s] != 0;
            if (nonzero) {
                firstBlock = bj;
                break;
            }
        }
        for (int r = 0; r < 4; ++r)
            m->first[bi * 4 + r] = firstBlock * 4;
    }
}

int keaClampedPivotCount() { return totalClampedPivots; }

int keaSetSparseMinBlocks(int blocks)
{
    const int previous = sparseMinBlocks;
    sparseMinBlocks = blocks;
    return previous;
}

const keaSolveStats& keaLastSolveStats() { return lastStats; }

int keaBodyScratchSize(int bodyCount) { return Round16(static_cast<int>(sizeof(BodyData)) * std::max(bodyCount, 1)); }

void keaLCPMatrix::setSize(int rowsIn)
{
    n = rows = rowsIn;
    np = (rowsIn + 3) & ~3;
    nb = np / 4;
    m = (rowsIn + 11) / 12 * 12;
    m = (m + 15) & ~15;
}

void keaLCPMatrix::takeSharedArrays()
{
    const int square = np * np;
    Ainv = PoolArray<float>(square, "Ainv");
    Q = PoolArray<float>(square, "Q");
    Qrhs = PoolArray<float>(np, "Qrhs");
    Qcolumn = PoolArray<float>(np, "Qcolumn");
    units = PoolArray<float>(np * 8, "units");
    envelopeRows = PoolArray<int>(np, "envelope rows");
    cached = PoolArray<int>(np, "cached");
    x = PoolArray<float>(np, "x");
    rsD = PoolArray<float>(np, "rsD");
}

bool keaLCPMatrix::sharedArraysTaken() const
{
    return Ainv && Q && Qrhs && Qcolumn && units && envelopeRows && cached && x && rsD;
}

bool keaLCPMatrix::allocateSparse(int rowsIn, const keaBlockEntries& entries, bool sse, keaSparseCache* cache)
{
    setSize(rowsIn);
    sparse = nullptr;
    A = Achol = nullptr;
    first = nullptr;
    diagonalReady = false;
    const long long square = static_cast<long long>(np) * np;
    // The two dense arrays of the pivoting step, the vectors and the factor's record.
    if (square * 8 + np * 28 + 1024 > keaPoolAvailable())
        return false;
    takeSharedArrays();
    diagonal = PoolArray<float>(np, "diagonal");
    keaSparseFactor* factor = new (PoolArray<keaSparseFactor>(1, "sparse")) keaSparseFactor();
    MeProfileStartSectionFn("factorize", 0);
    const bool built = factor->build(entries, sse, cache);
    MeProfileEndSectionFn("factorize");
    if (!built)
        return false;
    sparse = factor;
    sparseSSE = sse;
    clampedPivots = factor->clampedPivots;
    totalClampedPivots += clampedPivots;
    std::fill(cached, cached + np, 0);
    return true;
}

float keaLCPMatrix::getDiagonal(int i)
{
    if (!sparse)
        return Achol[i * np + i];
    if (!diagonalReady) {
        // The envelope factor in the rows' own order, for its diagonal only.
        keaPoolPushMark();
        const long long square = static_cast<long long>(np) * np;
        if (square * 8 + np * 4 + 64 <= keaPoolAvailable()) {
            A = PoolArray<float>(static_cast<int>(square), "A");
            Achol = PoolArray<float>(static_cast<int>(square), "Achol");
            first = PoolArray<int>(np, "NC");
            sparse->assembleDense(A);
            setEnvelope();
            const int clamped = clampedPivots, total = totalClampedPivots;
            factorize();
            clampedPivots = clamped;
            totalClampedPivots = total;
            for (int r = 0; r < np; ++r)
                diagonal[r] = Achol[r * np + r];
            A = Achol = nullptr;
            first = nullptr;
        } else {
            sparse->diagonal(diagonal);
        }
        keaPoolPopMark();
        diagonalReady = true;
    }
    return diagonal[i];
}

bool keaLCPMatrix::allocate(int rowsIn)
{
    sparse = nullptr;
    setSize(rowsIn);
    const int square = np * np;
    takeSharedArrays();
    Achol = PoolArray<float>(square, "Achol");
    A = PoolArray<float>(square, "A");
    first = PoolArray<int>(np, "NC");
    if (!(sharedArraysTaken() && Achol && A && first))
        return false;
    std::fill(A, A + square, 0.0f);
    std::fill(cached, cached + np, 0);
    for (int i = 0; i < np; ++i)
        first[i] = i & ~3;
    return true;
}

namespace {

// a[r np + s] += sum over the 6 columns of jm[4 col + r] jj[4 col + s], summed from column 0 up:
// one 4x4 block of A (rows np apart) from an entry of J M^-1 and one of J.
void AddBlock(float* __restrict a, int np, const float* __restrict jm, const float* __restrict jj)
{
    for (int r = 0; r < 4; ++r, a += np)
        for (int s = 0; s < 4; ++s)
            a[s] += 0.0f + jm[r] * jj[s] + jm[4 + r] * jj[4 + s] + jm[8 + r] * jj[8 + s] +
                    jm[12 + r] * jj[12 + s] + jm[16 + r] * jj[16 + s] + jm[20 + r] * jj[20 + s];
}

}  // namespace

void keaLCPMatrix_PcSparse_x86::calcJinvMJT(const float* JM, const float* J, const int* counts, const int* bodies,
                                           const int* jofs, const float* slipfactor)
{
    MeProfileStartSectionFn("calcJinvMJT", 0);
    for (int bi = 0; bi < nb; ++bi) {
        for (int ei = 0; ei < counts[bi]; ++ei) {
            const int body = bodies[bi * MaxEntries + ei];
            if (body < 0)
                continue;
            const float* jm = JM + (bi * MaxEntries + ei) * 24;
            for (int bj = 0; bj <= bi; ++bj) {
                for (int ej = 0; ej < counts[bj]; ++ej) {
                    if (bodies[bj * MaxEntries + ej] != body)
                        continue;
                    const float* jj = J + jofs[bj * MaxEntries + ej];
                    AddBlock(A + bi * 4 * np + bj * 4, np, jm, jj);
                }
            }
        }
    }
    for (int i = 0; i < np; ++i)
        for (int j = i + 1; j < np; ++j)
            A[i * np + j] = A[j * np + i];
    FinishAssembly(this, slipfactor);
    MeProfileEndSectionFn("calcJinvMJT");
}

void keaLCPMatrix_PcSparse_x86::multiply(const float* in, float* out) const
{
    if (sparse) {
        sparse->multiply(in, out);
        return;
    }
    for (int i = 0; i < np; ++i) {
        float sum = 0;
        for (int j = 0; j < np; ++j)
            sum += A[i * np + j] * in[j];
        out[i] = sum;
    }
}

#ifdef KEA_HAVE_SSE
void keaLCPMatrix_PcSparse_SSE::calcJinvMJT(const float* JM, const float* J, const int* counts, const int* bodies,
                                           const int* jofs, const float* slipfactor)
{
    MeProfileStartSectionFn("calcJinvMJT", 0);
    for (int bi = 0; bi < nb; ++bi) {
        for (int ei = 0; ei < counts[bi]; ++ei) {
            const int body = bodies[bi * MaxEntries + ei];
            if (body < 0)
                continue;
            const float* jm = JM + (bi * MaxEntries + ei) * 24;
            for (int bj = 0; bj <= bi; ++bj) {
                for (int ej = 0; ej < counts[bj]; ++ej) {
                    if (bodies[bj * MaxEntries + ej] != body)
                        continue;
                    const float* jj = J + jofs[bj * MaxEntries + ej];
                    AddBlock(A + bi * 4 * np + bj * 4, np, jm, jj);
                }
            }
        }
    }
    for (int i = 0; i < np; ++i)
        for (int j = i + 1; j < np; ++j)
            A[i * np + j] = A[j * np + i];
    FinishAssembly(this, slipfactor);
    MeProfileEndSectionFn("calcJinvMJT");
}

void keaLCPMatrix_PcSparse_SSE::multiply(const float* in, float* out) const
{
    if (sparse) {
        sparse->multiply(in, out);
        return;
    }
    for (int i = 0; i < np; ++i) {
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < np; j += 4)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(A + i * np + j), _mm_loadu_ps(in + j)));
        alignas(16) float parts[4];
        _mm_store_ps(parts, acc);
        out[i] = (parts[0] + parts[1]) + (parts[2] + parts[3]);
    }
}
#else
void keaLCPMatrix_PcSparse_SSE::calcJinvMJT(const float* JM, const float* J, const int* counts, const int* bodies,
                                           const int* jofs, const float* slipfactor)
{
    keaLCPMatrix_PcSparse_x86 scalar;
    static_cast<keaLCPMatrix&>(scalar) = *this;
    scalar.calcJinvMJT(JM, J, counts, bodies, jofs, slipfactor);
    static_cast<keaLCPMatrix&>(*this) = scalar;
}

void keaLCPMatrix_PcSparse_SSE::multiply(const float* in, float* out) const
{
    if (sparse) {
        sparse->multiply(in, out);
        return;
    }
    for (int i = 0; i < np; ++i) {
        float sum = 0;
        for (int j = 0; j < np; ++j)
            sum += A[i * np + j] * in[j];
        out[i] = sum;
    }
}
#endif

namespace {

// Fixed-size forms of the dense kernels below for the small partitions (a box on the ground
// is 12 rows): the same operations on every element in the same order as the general loops,
// so the results are the same to the bit, with bounds the compiler can unroll.
// The factorisation's column loop unrolled where the compiler can (clang cannot with the loop's
// early continue, and says so).
#if defined(__clang__)
#define KEA_UNROLL_COLUMNS
#else
#define KEA_UNROLL_COLUMNS _Pragma("GCC unroll 16")
#endif

template <int NP>
int FactorizeFixed(const float* __restrict A, float* __restrict L, const int* first, float* rsD, float floor)
{
    int clamped = 0;
    bool full = true;
    for (int i = 0; i < NP; ++i)
        full = full && first[i] == 0;
    for (int i = 0; i < NP * NP; ++i)
        L[i] = 0.0f;
    for (int i = 0; i < NP; ++i)
        for (int j = first[i]; j <= i; ++j)
            L[i * NP + j] = A[i * NP + j];
    KEA_UNROLL_COLUMNS
    for (int k = 0; k < NP; ++k) {
        float* Lk = L + k * NP;
        float sum = Lk[k];
        if (!(sum > floor * 1e-3f)) {
            sum = floor;
            ++clamped;
        }
        Lk[k] = std::sqrt(sum);
        const float rs = 1 / Lk[k];
        rsD[k] = rs;
        float column[NP];
        bool in[NP];
#pragma GCC unroll 16
        for (int i = k + 1; i < NP; ++i) {
            in[i] = first[i] <= k;
            column[i] = in[i] ? (L[i * NP + k] *= rs) : 0.0f;
        }
        if (full) {  // every later row: a row's updates are contiguous
#pragma GCC unroll 16
            for (int i = k + 1; i < NP; ++i)
                SubScaled(L + i * NP, column, column[i], k + 1, i + 1);
            continue;
        }
#pragma GCC unroll 16
        for (int i = k + 1; i < NP; ++i) {
            if (!in[i])
                continue;
            float* Li = L + i * NP;
            const float lik = column[i];
#pragma GCC unroll 16
            for (int j = k + 1; j <= i; ++j)
                if (in[j])
                    Li[j] -= lik * column[j];
        }
    }
    return clamped;
}

template <int NP>
void SolveFixed(const float* __restrict L, const int* first, const float* rsD, float* __restrict v)
{
#pragma GCC unroll 16
    for (int j = 0; j < NP; ++j) {
        v[j] *= rsD[j];
        const float vj = v[j];
#pragma GCC unroll 16
        for (int i = j + 1; i < NP; ++i)
            if (first[i] <= j)
                v[i] -= L[i * NP + j] * vj;
    }
#pragma GCC unroll 16
    for (int i = NP - 1; i >= 0; --i) {
        v[i] *= rsD[i];
        const float* Li = L + i * NP;
#pragma GCC unroll 16
        for (int k = 0; k < i; ++k)
            if (k >= first[i])
                v[k] -= Li[k] * v[i];
    }
}

// Up to 8 columns of A^-1 side by side (see DenseUnits), every lane computed; a row of Y is
// one 8-lane vector (two SSE registers, or one AVX register where the processor has it).
typedef float Lanes8 __attribute__((vector_size(32)));

template <int NP>
inline __attribute__((always_inline)) void UnitsFixed(const float* __restrict L, const int* first, const float* rsD,
                                                      float* __restrict Y, int k0)
{
    Lanes8 y[NP];
#pragma GCC unroll 16
    for (int i = 0; i < NP; ++i)
        std::memcpy(&y[i], Y + i * 8, sizeof y[i]);
    for (int j = k0; j < NP; ++j) {
        y[j] *= rsD[j];
#pragma GCC unroll 16
        for (int i = j + 1; i < NP; ++i)
            if (first[i] <= j)
                y[i] -= L[i * NP + j] * y[j];
    }
#pragma GCC unroll 16
    for (int i = NP - 1; i >= 0; --i) {
        y[i] *= rsD[i];
        const float* Li = L + i * NP;
#pragma GCC unroll 16
        for (int j = 0; j < i; ++j)
            if (j >= first[i])
                y[j] -= Li[j] * y[i];
    }
#pragma GCC unroll 16
    for (int i = 0; i < NP; ++i)
        std::memcpy(Y + i * 8, &y[i], sizeof y[i]);
}

// Each size built for the processor's AVX where it has it (multiversioned functions cannot be
// templates for every compiler, so the sizes are spelled out).
__attribute__((target_clones("avx", "default"))) void Units4(const float* __restrict L, const int* first,
                                                            const float* rsD, float* __restrict Y, int k0)
{
    UnitsFixed<4>(L, first, rsD, Y, k0);
}
__attribute__((target_clones("avx", "default"))) void Units8(const float* __restrict L, const int* first,
                                                            const float* rsD, float* __restrict Y, int k0)
{
    UnitsFixed<8>(L, first, rsD, Y, k0);
}
__attribute__((target_clones("avx", "default"))) void Units12(const float* __restrict L, const int* first,
                                                             const float* rsD, float* __restrict Y, int k0)
{
    UnitsFixed<12>(L, first, rsD, Y, k0);
}
__attribute__((target_clones("avx", "default"))) void Units16(const float* __restrict L, const int* first,
                                                             const float* rsD, float* __restrict Y, int k0)
{
    UnitsFixed<16>(L, first, rsD, Y, k0);
}

// factorQ then solveQ for a system of S rows (stride np).
template <int S>
void FactorSolveQFixed(float* __restrict q, float* __restrict rhs, int np)
{
#pragma GCC unroll 16
    for (int k = 0; k < S; ++k) {
        float* ck = q + k * np;
        float d = ck[k];
        if (!(std::fabs(d) > 1e-30f))
            d = 1e-30f;
        ck[k] = d;
#pragma GCC unroll 16
        for (int i = k + 1; i < S; ++i)
            ck[i] /= d;
#pragma GCC unroll 16
        for (int j = k + 1; j < S; ++j) {
            float* cj = q + j * np;
            const float l = ck[j];
#pragma GCC unroll 16
            for (int i = j; i < S; ++i)
                cj[i] -= (l * ck[i]) * d;
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < S; ++k) {
        const float* ck = q + k * np;
        const float y = rhs[k];
#pragma GCC unroll 16
        for (int i = k + 1; i < S; ++i)
            rhs[i] -= y * ck[i];
    }
#pragma GCC unroll 16
    for (int i = 0; i < S; ++i)
        rhs[i] /= q[i * np + i];
#pragma GCC unroll 16
    for (int i = S - 1; i >= 0; --i) {
        const float* ci = q + i * np;
        float v = rhs[i];
#pragma GCC unroll 16
        for (int k = i + 1; k < S; ++k)
            v -= ci[k] * rhs[k];
        rhs[i] = v;
    }
}

using FactorSolveQFn = void (*)(float*, float*, int);
constexpr FactorSolveQFn FactorSolveQBySize[] = {
    nullptr,                 FactorSolveQFixed<1>,  FactorSolveQFixed<2>,  FactorSolveQFixed<3>,
    FactorSolveQFixed<4>,    FactorSolveQFixed<5>,  FactorSolveQFixed<6>,  FactorSolveQFixed<7>,
    FactorSolveQFixed<8>,    FactorSolveQFixed<9>,  FactorSolveQFixed<10>, FactorSolveQFixed<11>,
    FactorSolveQFixed<12>};
constexpr int FixedQMax = 12;

}  // namespace

void keaLCPMatrix::factorize()
{
    MeProfileStartSectionFn("factorize", 0);
    clampedPivots = 0;
    const float floor = epsilon > 0 ? epsilon : 1e-6f;
    if (np == 4 || np == 8 || np == 12 || np == 16) {
        auto fixed = np == 4    ? FactorizeFixed<4>
                     : np == 8  ? FactorizeFixed<8>
                     : np == 12 ? FactorizeFixed<12>
                                : FactorizeFixed<16>;
        clampedPivots = fixed(A, Achol, first, rsD, floor);
        totalClampedPivots += clampedPivots;
        MeProfileEndSectionFn("factorize");
        return;
    }
    // Right-looking: the lower triangle of A inside the envelope is copied into Achol; once
    // column k is final, every later element (i, j), k < j <= i, with k inside both rows'
    // envelopes loses L_ik L_jk. Each element thus sees the terms of the row-by-row dot
    // product a_ij - sum_k L_ik L_jk in the same order (k ascending), so the factor is the same
    // to the bit, while the updates of one column are independent of each other.
    std::fill(Achol, Achol + np * np, 0.0f);
    for (int i = 0; i < np; ++i)
        std::copy(A + i * np + first[i], A + i * np + i + 1, Achol + i * np + first[i]);
    int* rowsOf = envelopeRows;  // rows whose envelope holds column k
    for (int k = 0; k < np; ++k) {
        float* Lk = Achol + k * np;
        float sum = Lk[k];
        if (!(sum > floor * 1e-3f)) {  // singular or indefinite: clamp, never sqrt(negative)
            sum = floor;
            ++clampedPivots;
        }
        Lk[k] = std::sqrt(sum);
        const float rs = 1 / Lk[k];
        rsD[k] = rs;
        // Column k below the diagonal, gathered (column[i] = L_ik) for the row updates.
        float* column = Qcolumn;
        int count = 0;
        for (int i = k + 1; i < np; ++i)
            if (first[i] <= k) {
                column[i] = Achol[i * np + k] *= rs;
                rowsOf[count++] = i;
            }
        if (count == np - k - 1) {  // every later row: the updates of a row are contiguous
            for (int i = k + 1; i < np; ++i)
                SubScaled(Achol + i * np, column, column[i], k + 1, i + 1);
            continue;
        }
        for (int a = 0; a < count; ++a) {
            const int i = rowsOf[a];
            float* Li = Achol + i * np;
            const float lik = column[i];
            for (int b = 0; b <= a; ++b) {
                const int j = rowsOf[b];
                Li[j] -= lik * column[j];
            }
        }
    }
    totalClampedPivots += clampedPivots;
    MeProfileEndSectionFn("factorize");
}

void keaLCPMatrix::makeAfromPSM()
{
    MeFatalError(0, "%s :: makeAfromPSM not implemented", name());
}

void keaLCPMatrix::solve(float* v) const
{
    if (sparse) {
        sparse->solve(v, sparseSSE);
        return;
    }
    switch (np) {
    case 4: SolveFixed<4>(Achol, first, rsD, v); return;
    case 8: SolveFixed<8>(Achol, first, rsD, v); return;
    case 12: SolveFixed<12>(Achol, first, rsD, v); return;
    case 16: SolveFixed<16>(Achol, first, rsD, v); return;
    default: break;
    }
    // Both substitutions by columns: once v_j is final it is taken from every later row of
    // the envelope, in the order of the row-by-row dot products.
    for (int j = 0; j < np; ++j) {
        v[j] *= rsD[j];
        const float vj = v[j];
        for (int i = j + 1; i < np; ++i)
            if (first[i] <= j)
                v[i] -= Achol[i * np + j] * vj;
    }
    for (int i = np - 1; i >= 0; --i) {
        v[i] *= rsD[i];
        const float* Li = Achol + i * np;
        for (int k = first[i]; k < i; ++k)
            v[k] -= Li[k] * v[i];
    }
}

void keaLCPMatrix::solveUnit(float* out, int k) const
{
    if (sparse) {
        sparse->solveUnit(out, k, sparseSSE);
        return;
    }
    const int column = k;
    solveDenseUnits(&out, &column, 1);
}

void keaLCPMatrix::solveDenseUnits(float* const* outs, const int* ks, int count) const
{
    auto fixed = np == 4    ? Units4
                 : np == 8  ? Units8
                 : np == 12 ? Units12
                 : np == 16 ? Units16
                            : nullptr;
    if (fixed) {
        float* Y = units;
        std::fill(Y, Y + np * 8, 0.0f);
        int k0 = np;
        for (int c = 0; c < count; ++c) {
            Y[ks[c] * 8 + c] = 1;
            k0 = std::min(k0, ks[c]);
        }
        fixed(Achol, first, rsD, Y, k0);
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < np; ++i)
                outs[c][i] = Y[i * 8 + c];
        return;
    }
    if (count > 4)
        DenseUnits<8>(outs, ks, count);
    else
        DenseUnits<4>(outs, ks, count);
}

template <int W>
void keaLCPMatrix::DenseUnits(float* const* outs, const int* ks, int count) const
{
    // Up to W columns side by side (element (row i, column c) of Y at i * W + c), each with
    // the operations of `solve` on e_k in the same order: the forward substitution of column c
    // is zero above row k_c, so starting it at the smallest k only subtracts exact zeros.
    float* Y = units;
    std::fill(Y, Y + np * W, 0.0f);
    int k0 = np;
    for (int c = 0; c < count; ++c) {
        Y[ks[c] * W + c] = 1;
        k0 = std::min(k0, ks[c]);
    }
    for (int j = k0; j < np; ++j) {
        float* yj = Y + j * W;
        for (int h = 0; h < W; h += 4)
            Scale4(yj + h, rsD[j]);
        for (int i = j + 1; i < np; ++i)
            if (first[i] <= j)
                for (int h = 0; h < W; h += 4)
                    SubScaled4(Y + i * W + h, yj + h, Achol[i * np + j]);
    }
    for (int i = np - 1; i >= 0; --i) {
        float* yi = Y + i * W;
        for (int h = 0; h < W; h += 4)
            Scale4(yi + h, rsD[i]);
        const float* Li = Achol + i * np;
        for (int j = first[i]; j < i; ++j)
            for (int h = 0; h < W; h += 4)
                SubScaled4(Y + j * W + h, yi + h, Li[j]);
    }
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < np; ++i)
            outs[c][i] = Y[i * W + c];
}

void keaLCPMatrix::solveUnits(const int* ks, int count)
{
    // The sparse factor takes 4 columns a pass, the dense one 8.
    const int width = sparse ? 4 : 8;
    for (int c = 0; c < count; c += width) {
        const int batch = std::min(width, count - c);
        float* outs[8];
        for (int i = 0; i < batch; ++i)
            outs[i] = Ainv + static_cast<size_t>(ks[c + i]) * np;
        if (sparse)
            sparse->solveUnits(outs, ks + c, batch, sparseSSE);
        else
            solveDenseUnits(outs, ks + c, batch);
    }
}

void keaLCPMatrix::factorQ(float* q, int size) const
{
    // L D L^T in place on the system stored by columns (element (i, j) at j * np + i; the part
    // with i >= j is read): column j below the diagonal becomes L's, the diagonal D. Right-
    // looking: once column k is divided by d_k, every later element (i, j), k < j <= i, loses
    // (l_ik l_jk) d_k; each element thus sees the same terms in the same order as a row-by-row
    // dot product, and a column's elements are independent (and contiguous).
    for (int k = 0; k < size; ++k) {
        float* ck = q + k * np;
        float d = ck[k];
        if (!(std::fabs(d) > 1e-30f))
            d = 1e-30f;
        ck[k] = d;
        DivideBy(ck, d, k + 1, size);
        for (int j = k + 1; j < size; ++j)
            TrailingUpdate(q + j * np, ck, ck[j], d, j, size);
    }
}

void keaLCPMatrix::factorSolveQ(float* q, float* rhs, int size) const
{
    if (size >= 1 && size <= FixedQMax) {
        FactorSolveQBySize[size](q, rhs, np);
        return;
    }
    factorQ(q, size);
    solveQ(q, rhs, size);
}

void keaLCPMatrix::solveQ(const float* q, float* rhs, int size) const
{
    // Forward by columns (element i loses l_ik y_k for k ascending, as row by row), the
    // diagonal, then backward by rows: y_i -= l_ki y_k for k ascending.
    for (int k = 0; k < size; ++k)
        SubScaled(rhs, q + k * np, rhs[k], k + 1, size);
    for (int i = 0; i < size; ++i)
        rhs[i] /= q[i * np + i];
    for (int i = size - 1; i >= 0; --i) {
        const float* ci = q + i * np;
        float v = rhs[i];
        for (int k = i + 1; k < size; ++k)
            v -= ci[k] * rhs[k];
        rhs[i] = v;
    }
}

void keaSolve(keaConstraints k, keaBody* const* bodiesIn, int bodyCount, keaParams params)
{
    keaBody* const* bodies = bodiesIn;
    const keaDebug& dbg = params.debug;
    const bool countersEqual = dbg.counter8 == dbg.counter9;
    if (dbg.writeInput && countersEqual)
        keaWriteInput(&k, &params, bodies, bodyCount);
    // Reloading an input replaces the rows and bodies for this solve; the read bodies are freed at the end.
    keaBody** readBodies = nullptr;
    int readCount = 0;
    if (dbg.readInput && k.max_partitions > 0) {
        readBodies = static_cast<keaBody**>(MeMemoryAPI.createZeroed(sizeof(keaBody*) * k.max_partitions));
        if (readBodies && keaReadInput(&k, &params, readBodies, k.max_partitions, &readCount)) {
            bodies = readBodies;
            bodyCount = readCount;
        }
    }
    if (dbg.writeIntermediate && countersEqual)
        keaIntermediateOpen(dbg.intermediateFile);

    lastStats = keaSolveStats{};
    if (bodyCount > 0) {
        keaPoolInit(params.memory, params.memorySize);
        BodyData* bd = params.memory ? static_cast<BodyData*>(keaPoolAlloc(keaBodyScratchSize(bodyCount), "bodies"))
                                     : nullptr;
        if (bd) {
            const float invH = 1 / params.stepsize;
            for (int i = 0; i < bodyCount; ++i) {
                const keaBody* b = bodies[i];
                BodyData& d = bd[i];
                std::fill(d.invMass, d.invMass + 12, 0.0f);
                const float ii = IsoInvInertia(b);
                d.invMass[0] = d.invMass[5] = d.invMass[10] = ii;
                d.invMass[3] = b->invmass;
                for (int c = 0; c < 3; ++c) {
                    d.freeMotion[c] = b->vel[c] * invH + b->invmass * b->force[c];
                    d.freeMotion[4 + c] = b->velrot[c] * invH + ii * b->torque[c];
                }
                d.freeMotion[3] = d.freeMotion[7] = 0;
            }
            const bool sse = params.cpu_resources == keaVariantSSE;
            keaLCPMatrix_PcSparse_x86 scalarMatrix;
            keaLCPMatrix_PcSparse_SSE sseMatrix;
            keaLCPMatrix* matrix = sse ? static_cast<keaLCPMatrix*>(&sseMatrix) : &scalarMatrix;
            auto calculateForces = CalculateConstraintForces_x86;
#ifdef KEA_HAVE_SSE
            if (sse)
                calculateForces = CalculateConstraintForces_SSE;
#endif
            int jrowBase = 0, rowBase = 0, conBase = 0;
            for (int p = 0; p < k.num_partitions; ++p) {
                const int nRows = k.num_rows_exc_padding_partition[p];
                const int nCon = k.num_constraints_partition[p];
                const int jRows = k.num_rows_inc_padding_partition[p];
                if (nCon > 0 && nRows > 0) {
                    keaPoolPushMark();
                    keaIntermediateInt("partition", p);
                    const int np = (nRows + 3) & ~3, nb = np / 4;
                    float* JM = static_cast<float*>(keaPoolAlloc(nb * 960 + 16, "jmvectorstore"));
                    float* rhs = static_cast<float*>(keaPoolAlloc(np * 4 + 16, "rhs"));
                    Blocks blk;
                    blk.count = PoolArray<int>(nb, "blockcounts");
                    blk.body = PoolArray<int>(nb * MaxEntries, "blockbodies");
                    blk.jofs = PoolArray<int>(nb * MaxEntries, "blockjacobians");
                    blk.slot = PoolArray<int>(nb * MaxEntries, "blockslots");
                    MergedBlocks merged;
                    merged.count = PoolArray<int>(nb, "mergedcounts");
                    merged.body = PoolArray<int>(nb * MaxEntries, "mergedbodies");
                    merged.jofs = PoolArray<int>(nb * MaxEntries, "mergedjacobians");
                    merged.JM = PoolArray<float>(nb * MaxEntries * 24, "mergedjm");
                    merged.J = PoolArray<float>(nb * MaxEntries * 24, "mergedj");
                    const float* Jstore = k.Jstore + jrowBase * 12;
                    bool ok = JM && rhs && blk.count && blk.body && blk.jofs && blk.slot && merged.count && merged.body &&
                              merged.jofs && merged.JM && merged.J;
                    if (ok) {
                        std::fill(blk.count, blk.count + nb, 0);
                        for (int j = 0; j < nCon && ok; ++j) {
                            const int slot = conBase + j;
                            const int ofs = k.Jofs[slot], size = k.Jsize[slot];
                            if (size <= 0)
                                continue;
                            for (int b = ofs / 4; b <= (ofs + size - 1) / 4 && ok; ++b) {
                                ok = b < nb && blk.count[b] + 2 <= MaxEntries && (b + j) * 4 < jRows;
                                for (int half = 0; half < 2 && ok; ++half) {
                                    const int e = b * MaxEntries + blk.count[b]++;
                                    blk.body[e] = k.Jbody[2 * slot + half];
                                    blk.jofs[e] = (b + j) * 48 + half * 24;
                                    blk.slot[e] = slot * 16 + half * 8;
                                }
                            }
                        }
                    }
                    matrix->epsilon = params.epsilon;
                    matrix->invStepsize = 1 / params.stepsize;
                    bool sparse = false;
                    if (ok) {
                        MergeBodies(merged, blk, nb);
                        bool scaled = false, mergedJacobians = false;
                        if (nb >= sparseMinBlocks) {
                            keaPoolPushMark();
                            const keaBlockEntries entries{nb,           MaxEntries,  merged.count,
                                                          merged.body,  merged.jofs, merged.JM,
                                                          merged.J,     k.slipfactor + rowBase,
                                                          nRows,        matrix->invStepsize,
                                                          params.epsilon};
                            // A kept plan of the stored blocks decides without looking at the groups.
                            keaBlockEntries grouped = entries;
                            const bool stored = params.sparseCache && params.sparseCache->holds(entries);
                            const bool groupedOk = !stored && GroupBlocks(&grouped, k, conBase, nCon, Jstore, bd);
                            const keaBlockEntries& chosen =
                                groupedOk ? ChooseBlocks(entries, grouped, params.sparseCache) : entries;
                            // The groups' blocks carry their own J M^-1: the row storage's is not needed.
                            scaled = &chosen == &entries;
                            CalcJinvMandRHS(rhs, scaled ? JM : nullptr, k, rowBase, Jstore, bd, blk, nb, nRows, params);
                            if (scaled) {
                                MergeJacobians(merged, blk, JM, Jstore, nb);
                                mergedJacobians = true;
                            }
                            sparse = matrix->allocateSparse(nRows, chosen, sse, params.sparseCache);
                            if (!sparse)
                                keaPoolPopMark();
                        }
                        if (!sparse && !scaled)
                            CalcJinvMandRHS(rhs, JM, k, rowBase, Jstore, bd, blk, nb, nRows, params);
                        ok = sparse || matrix->allocate(nRows);
                        if (ok && !sparse && !mergedJacobians)
                            MergeJacobians(merged, blk, JM, Jstore, nb);
                    }
                    if (ok) {
                        if (!sparse) {
                            matrix->calcJinvMJT(merged.JM, merged.J, merged.count, merged.body, merged.jofs,
                                                k.slipfactor + rowBase);
                            matrix->factorize();
                        }
                        keaIntermediateFloats("rhs", rhs, np);
                        keaIntermediateFloats("lo", k.lo + rowBase, np);
                        keaIntermediateFloats("hi", k.hi + rowBase, np);
                        keaIntermediateInt("max_iterations", params.max_iterations);
                        // A partition of the same constraint shapes between the same bodies as the
                        // last one at its index starts from the states that solved that one.
                        keaWarmEntry* kept = nullptr;
                        unsigned long long key = 0;
                        if (params.warmStates && p < params.warmStates->count && np <= 16) {
                            kept = params.warmStates->entries + p;
                            key = static_cast<unsigned long long>(nRows);
                            for (int j = conBase; j < conBase + nCon; ++j)
                                for (const int v : {k.Jbody[2 * j], k.Jbody[2 * j + 1], k.Jsize[j]})
                                    key = (key ^ static_cast<unsigned>(v)) * 0x100000001b3ull;
                        }
                        MeU32 states = kept && kept->key == key ? kept->states : 0;
                        const int used = keaLCPSolve(matrix, rhs, k.lo + rowBase, k.hi + rowBase, params.max_iterations,
                                                     kept ? &states : nullptr);
                        if (kept) {
                            kept->key = key;
                            kept->states = states;
                        }
                        lastStats.iterations += used < 0 ? -used : used;
                        lastStats.partitions += 1;
                        lastStats.largestRows = std::max(lastStats.largestRows, nRows);
                        std::copy(matrix->x, matrix->x + np, k.lambda + rowBase);
                        calculateForces(k.lambda + rowBase, Jstore, bodies, k.constraintForces, blk, nb);
                    } else {
                        MeWarning(0, "keaSolve: partition %d skipped: solver scratch exhausted\n", p);
                    }
                    if (sparse)
                        keaPoolPopMark();
                    keaPoolPopMark();
                }
                jrowBase += jRows;
                rowBase += (nRows + 3) & ~3;
                conBase += nCon;
            }
        }
        for (int i = 0; i < bodyCount; ++i) {
            keaBody* b = bodies[i];
            const float ii = IsoInvInertia(b);
            for (int c = 0; c < 3; ++c) {
                b->accel[c] = b->invmass * b->force[c];
                b->accelrot[c] = ii * b->torque[c];
            }
        }
    }
    keaIntermediateClose();
    if (readBodies) {
        keaFreeInputBodies(readBodies, readCount);
        MeMemoryAPI.destroy(readBodies);
    }
}
