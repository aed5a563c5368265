// Block-sparse Cholesky of a large partition (see kea_sparse.h).
//
// Method. A = J M^-1 J^T + diag(softness) is symmetric positive definite; its 4x4 blocks
// form a graph in which two blocks are adjacent when their rows share a body. A symmetric
// permutation P (the ordering, approximate minimum fill) is chosen so that the factor
// L L^T = P A P^T has few blocks; the symbolic factorisation then finds the blocks of each
// column of L (A's blocks below the diagonal and the blocks of the columns whose parent in
// the elimination tree it is), and the numeric factorisation computes L left-looking, one
// block column at a time: assemble A's blocks of the column, subtract L_jk L_ik^T for every
// earlier column k that reaches row j (columns of one supernode summed before subtracting),
// factor the diagonal block and solve the blocks below it against it.
//
// Invariants. Each column's row list is ascending with the diagonal block first; a row's
// list of earlier blocks (rowStart / rowBlock / rowCol) is ascending in column; a supernode
// is a run of columns each of whose rows below the diagonal are exactly the next column's.
// The ordering and the symbolic structure depend only on which bodies each block names, so
// a plan kept from an earlier solve with the same block structure stands for them.
//
// Conventions. Blocks are 4x4, column-major: element (r, s) at s * 4 + r, so a block column
// is one SSE vector. Vectors are in the caller's row order outside and in factor order inside
// the substitutions. The caller's rows are those of the blocks in turn, or are given row by
// row (`keaBlockEntries::row`, padding lanes of their own included); a caller's padding row
// that no block holds is a row of the identity. A pivot that is not positive is clamped to a small positive value and
// counted, never square-rooted. The scalar and the SSE kernels perform the same operations in
// the same order; so does the 256-bit group update taken where the processor has it.

#include "physics/dynamics/kea_sparse.h"

#include "physics/dynamics/kea_pool.h"
#include "physics/dynamics/me_memory.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#define KEA_SPARSE_SSE 1
#endif

namespace {

// Pool array of `count` elements, or null (and ok = false) when it does not fit.
template <typename T>
T* Take(long long count, const char* name, bool& ok)
{
    const long long bytes = (static_cast<long long>(sizeof(T)) * std::max(count, 1LL) + 15) & ~15LL;
    if (!ok || bytes > keaPoolAvailable() || bytes > INT_MAX) {
        ok = false;
        return nullptr;
    }
    return static_cast<T*>(keaPoolAlloc(static_cast<int>(bytes), name));
}

// C += jm J^T for one entry pair: C(r, s) += sum over the 6 columns of jm(r) J(s).
void AddProduct(float* __restrict C, const float* __restrict jm, const float* __restrict jj, bool sse)
{
#ifdef KEA_SPARSE_SSE
    if (sse) {
        __m128 col[6];
        for (int c = 0; c < 6; ++c)
            col[c] = _mm_loadu_ps(jm + c * 4);
        for (int s = 0; s < 4; ++s) {
            __m128 acc = _mm_setzero_ps();
            for (int c = 0; c < 6; ++c)
                acc = _mm_add_ps(acc, _mm_mul_ps(col[c], _mm_set1_ps(jj[c * 4 + s])));
            _mm_storeu_ps(C + s * 4, _mm_add_ps(_mm_loadu_ps(C + s * 4), acc));
        }
        return;
    }
#endif
    (void)sse;
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s)
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
#pragma GCC unroll 6
            for (int c = 0; c < 6; ++c)
                sum += jm[c * 4 + r] * jj[c * 4 + s];
            C[s * 4 + r] += sum;
        }
}

// Columns of one supernode whose updates to a target column are summed before they are
// subtracted.
constexpr int MaxGroup = 8;

// The blocks B_g = L(j, k_g) of a group of source columns, each element repeated four times
// (element i of B_g at v[g * 64 + 4 i .. + 3]), so that both kernels multiply a column of A
// by an element of B lane by lane.
struct Group {
    int count = 0;
    alignas(32) float v[MaxGroup * 64];
    void add(const float* b)
    {
        float* out = v + count * 64;
#ifdef KEA_SPARSE_SSE
        // Moves only: a column of B at a time, each element spread by a shuffle.
        for (int i = 0; i < 16; i += 4) {
            const __m128 c = _mm_loadu_ps(b + i);
            _mm_store_ps(out + i * 4, _mm_shuffle_ps(c, c, 0x00));
            _mm_store_ps(out + i * 4 + 4, _mm_shuffle_ps(c, c, 0x55));
            _mm_store_ps(out + i * 4 + 8, _mm_shuffle_ps(c, c, 0xaa));
            _mm_store_ps(out + i * 4 + 12, _mm_shuffle_ps(c, c, 0xff));
        }
#else
        for (int i = 0; i < 16; ++i)
            for (int r = 0; r < 4; ++r)
                out[i * 4 + r] = b[i];
#endif
        ++count;
    }
};

// One term of the group update: acc (=, or += when not the first of a group) the 4x4 block
// A B^T, element (r, s) being ((A(r,0) B(s,0) + A(r,1) B(s,1)) + A(r,2) B(s,2)) + A(r,3) B(s,3),
// with b the repeated elements of B.
template <bool First>
inline void ScalarTerm(float* __restrict acc, const float* __restrict a, const float* __restrict b)
{
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s)
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const float v = ((a[r] * b[s * 4 + r] + a[4 + r] * b[(4 + s) * 4 + r]) + a[8 + r] * b[(8 + s) * 4 + r]) +
                            a[12 + r] * b[(12 + s) * 4 + r];
            acc[s * 4 + r] = First ? v : acc[s * 4 + r] + v;
        }
}

#ifdef KEA_SPARSE_SSE
// Column s of one term, b holding the broadcast elements of B.
inline __m128 SseTerm(__m128 a0, __m128 a1, __m128 a2, __m128 a3, const float* b, int s)
{
    __m128 v = _mm_mul_ps(a0, _mm_load_ps(b + s * 4));
    v = _mm_add_ps(v, _mm_mul_ps(a1, _mm_load_ps(b + (4 + s) * 4)));
    v = _mm_add_ps(v, _mm_mul_ps(a2, _mm_load_ps(b + (8 + s) * 4)));
    return _mm_add_ps(v, _mm_mul_ps(a3, _mm_load_ps(b + (12 + s) * 4)));
}
#endif

// The scalar kernel of `SubGroupTail`, compiled also for 256-bit vectors, taken where the
// processor has them (the same operations in the same order either way).
#ifdef KEA_SPARSE_SSE
__attribute__((target_clones("avx", "default")))
#endif
void SubGroupTailScalar(float* __restrict L, const int* target, int tail, const float* const* A, const Group& grp)
{
    for (int t = 0; t < tail; ++t) {
        const size_t offset = static_cast<size_t>(t) * 16;
        float acc[16];
        ScalarTerm<true>(acc, A[0] + offset, grp.v);
        for (int g = 1; g < grp.count; ++g)
            ScalarTerm<false>(acc, A[g] + offset, grp.v + g * 64);
        float* C = L + static_cast<size_t>(target[t]) * 16;
        for (int i = 0; i < 16; ++i)
            C[i] -= acc[i];
    }
}

#ifdef KEA_SPARSE_SSE
// Whether the processor and the system run 256-bit vector code.
bool HasAvx()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

#define KEA_AVX __attribute__((target("avx")))

// One term's columns s and s + 1 (b = the group's elements + 4 s).
KEA_AVX inline __m256 AvxTerm(__m256 a0, __m256 a1, __m256 a2, __m256 a3, const float* b)
{
    __m256 v = _mm256_mul_ps(a0, _mm256_load_ps(b));
    v = _mm256_add_ps(v, _mm256_mul_ps(a1, _mm256_load_ps(b + 16)));
    v = _mm256_add_ps(v, _mm256_mul_ps(a2, _mm256_load_ps(b + 32)));
    return _mm256_add_ps(v, _mm256_mul_ps(a3, _mm256_load_ps(b + 48)));
}

// A block's column (4 floats) in both halves.
KEA_AVX inline __m256 AvxColumn(const float* a) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(a)); }

// `SubGroupTail`'s SSE kernel with two columns of a block in each 256-bit register: every
// lane gets the products and sums of the SSE kernel in their order, so the results are the
// same to the bit. Columns s and s + 1 of a term take the broadcast elements of B at
// b + 4 s .. b + 4 s + 7 (and 16, 32, 48 on), which lie side by side in the group.
KEA_AVX void SubGroupTailAvx(float* __restrict L, const int* target, int tail, const float* const* A, const Group& grp)
{
    for (int t = 0; t < tail; ++t) {
        const size_t offset = static_cast<size_t>(t) * 16;
        const float* a = A[0] + offset;
        __m256 a0 = AvxColumn(a), a1 = AvxColumn(a + 4), a2 = AvxColumn(a + 8), a3 = AvxColumn(a + 12);
        __m256 c01 = AvxTerm(a0, a1, a2, a3, grp.v), c23 = AvxTerm(a0, a1, a2, a3, grp.v + 8);
        for (int g = 1; g < grp.count; ++g) {
            a = A[g] + offset;
            a0 = AvxColumn(a), a1 = AvxColumn(a + 4), a2 = AvxColumn(a + 8), a3 = AvxColumn(a + 12);
            const float* b = grp.v + g * 64;
            c01 = _mm256_add_ps(c01, AvxTerm(a0, a1, a2, a3, b));
            c23 = _mm256_add_ps(c23, AvxTerm(a0, a1, a2, a3, b + 8));
        }
        float* C = L + static_cast<size_t>(target[t]) * 16;
        _mm256_storeu_ps(C, _mm256_sub_ps(_mm256_loadu_ps(C), c01));
        _mm256_storeu_ps(C + 8, _mm256_sub_ps(_mm256_loadu_ps(C + 8), c23));
    }
}
#endif

// For t < tail: C_t -= sum over the group of A_g(t) B_g^T, where A_g(t) is the block at
// A[g] + 16 t and C_t the block of L at L + 16 target[t]. The four columns of a target's sum
// stay in registers while the group is summed.
void SubGroupTail(float* __restrict L, const int* target, int tail, const float* const* A, const Group& grp, bool sse)
{
#ifdef KEA_SPARSE_SSE
    if (sse && HasAvx()) {
        SubGroupTailAvx(L, target, tail, A, grp);
        return;
    }
    if (sse) {
        for (int t = 0; t < tail; ++t) {
            const size_t offset = static_cast<size_t>(t) * 16;
            const float* a = A[0] + offset;
            __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
            __m128 c0 = SseTerm(a0, a1, a2, a3, grp.v, 0), c1 = SseTerm(a0, a1, a2, a3, grp.v, 1),
                   c2 = SseTerm(a0, a1, a2, a3, grp.v, 2), c3 = SseTerm(a0, a1, a2, a3, grp.v, 3);
            for (int g = 1; g < grp.count; ++g) {
                a = A[g] + offset;
                a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
                const float* b = grp.v + g * 64;
                c0 = _mm_add_ps(c0, SseTerm(a0, a1, a2, a3, b, 0));
                c1 = _mm_add_ps(c1, SseTerm(a0, a1, a2, a3, b, 1));
                c2 = _mm_add_ps(c2, SseTerm(a0, a1, a2, a3, b, 2));
                c3 = _mm_add_ps(c3, SseTerm(a0, a1, a2, a3, b, 3));
            }
            float* C = L + static_cast<size_t>(target[t]) * 16;
            _mm_storeu_ps(C, _mm_sub_ps(_mm_loadu_ps(C), c0));
            _mm_storeu_ps(C + 4, _mm_sub_ps(_mm_loadu_ps(C + 4), c1));
            _mm_storeu_ps(C + 8, _mm_sub_ps(_mm_loadu_ps(C + 8), c2));
            _mm_storeu_ps(C + 12, _mm_sub_ps(_mm_loadu_ps(C + 12), c3));
        }
        return;
    }
#endif
    (void)sse;
    SubGroupTailScalar(L, target, tail, A, grp);
}

// X = X D^-T for the lower-triangular diagonal block D with reciprocal diagonal rs.
void SolveRight(float* __restrict X, const float* __restrict D, const float* __restrict rs, bool sse)
{
#ifdef KEA_SPARSE_SSE
    if (sse) {
        __m128 x[4];
        for (int s = 0; s < 4; ++s) {
            __m128 v = _mm_loadu_ps(X + s * 4);
            for (int t = 0; t < s; ++t)
                v = _mm_sub_ps(v, _mm_mul_ps(x[t], _mm_set1_ps(D[t * 4 + s])));
            x[s] = _mm_mul_ps(v, _mm_set1_ps(rs[s]));
            _mm_storeu_ps(X + s * 4, x[s]);
        }
        return;
    }
#endif
    (void)sse;
    // Column s is X(:, s) minus X(:, t) D(s, t) for t < s in turn, times rs[s]; each column
    // written out as four independent rows.
    for (int r = 0; r < 4; ++r)
        X[r] = X[r] * rs[0];
    for (int r = 0; r < 4; ++r)
        X[4 + r] = (X[4 + r] - X[r] * D[1]) * rs[1];
    for (int r = 0; r < 4; ++r)
        X[8 + r] = ((X[8 + r] - X[r] * D[2]) - X[4 + r] * D[6]) * rs[2];
    for (int r = 0; r < 4; ++r)
        X[12 + r] = (((X[12 + r] - X[r] * D[3]) - X[4 + r] * D[7]) - X[8 + r] * D[11]) * rs[3];
}

// y -= X v (block times 4-vector).
void SubMatVec(float* __restrict y, const float* __restrict X, const float* __restrict v, bool sse)
{
#ifdef KEA_SPARSE_SSE
    if (sse) {
        __m128 acc = _mm_mul_ps(_mm_loadu_ps(X), _mm_set1_ps(v[0]));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(X + 4), _mm_set1_ps(v[1])));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(X + 8), _mm_set1_ps(v[2])));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(X + 12), _mm_set1_ps(v[3])));
        _mm_storeu_ps(y, _mm_sub_ps(_mm_loadu_ps(y), acc));
        return;
    }
#endif
    (void)sse;
    for (int r = 0; r < 4; ++r)
        y[r] -= ((X[r] * v[0] + X[4 + r] * v[1]) + X[8 + r] * v[2]) + X[12 + r] * v[3];
}

// y -= X^T v.
void SubMatTVec(float* __restrict y, const float* __restrict X, const float* __restrict v, bool sse)
{
#ifdef KEA_SPARSE_SSE
    if (sse) {
        const __m128 vv = _mm_loadu_ps(v);
        __m128 p0 = _mm_mul_ps(_mm_loadu_ps(X), vv), p1 = _mm_mul_ps(_mm_loadu_ps(X + 4), vv),
               p2 = _mm_mul_ps(_mm_loadu_ps(X + 8), vv), p3 = _mm_mul_ps(_mm_loadu_ps(X + 12), vv);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // lane s of p_r: X(r, s) v(r)
        const __m128 acc = _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), p3);
        _mm_storeu_ps(y, _mm_sub_ps(_mm_loadu_ps(y), acc));
        return;
    }
#endif
    (void)sse;
    for (int s = 0; s < 4; ++s)
        y[s] -= ((X[s * 4] * v[0] + X[s * 4 + 1] * v[1]) + X[s * 4 + 2] * v[2]) + X[s * 4 + 3] * v[3];
}

// Y -= M Z for 4 right-hand sides side by side (see solveUnits): row r of Y loses
// ((M(r,0) Z_0 + M(r,1) Z_1) + M(r,2) Z_2) + M(r,3) Z_3, M(r, t) at M[r * rstep + t * tstep];
// the order of the single-column kernels.
inline void BlockUpdate(float* __restrict Y, const float* __restrict Z, const float* __restrict M, int rstep,
                        int tstep, bool sse)
{
#ifdef KEA_SPARSE_SSE
    if (sse) {
        const __m128 z0 = _mm_loadu_ps(Z), z1 = _mm_loadu_ps(Z + 4), z2 = _mm_loadu_ps(Z + 8),
                     z3 = _mm_loadu_ps(Z + 12);
        for (int r = 0; r < 4; ++r) {
            const float* m = M + r * rstep;
            __m128 acc = _mm_mul_ps(_mm_set1_ps(m[0]), z0);
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(m[tstep]), z1));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(m[2 * tstep]), z2));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(m[3 * tstep]), z3));
            _mm_storeu_ps(Y + r * 4, _mm_sub_ps(_mm_loadu_ps(Y + r * 4), acc));
        }
        return;
    }
#endif
    (void)sse;
    for (int r = 0; r < 4; ++r) {
        const float* m = M + r * rstep;
        for (int c = 0; c < 4; ++c)
            Y[r * 4 + c] -= ((m[0] * Z[c] + m[tstep] * Z[4 + c]) + m[2 * tstep] * Z[8 + c]) + m[3 * tstep] * Z[12 + c];
    }
}

// Substitution through the diagonal block D for row s, as in solveUnit: forward
// y_s = (y_s - D(s, 0) y_0 - ... - D(s, s-1) y_{s-1}) rs, backward over t > s with D(t, s).
void DiagRow(float* y, const float* D, int s, float rs, bool forward, bool sse)
{
    const int t0 = forward ? 0 : s + 1, t1 = forward ? s : 4;
#ifdef KEA_SPARSE_SSE
    if (sse) {
        __m128 v = _mm_loadu_ps(y + s * 4);
        for (int t = t0; t < t1; ++t)
            v = _mm_sub_ps(v, _mm_mul_ps(_mm_set1_ps(forward ? D[t * 4 + s] : D[s * 4 + t]), _mm_loadu_ps(y + t * 4)));
        _mm_storeu_ps(y + s * 4, _mm_mul_ps(v, _mm_set1_ps(rs)));
        return;
    }
#endif
    (void)sse;
    for (int c = 0; c < 4; ++c) {
        float v = y[s * 4 + c];
        for (int t = t0; t < t1; ++t)
            v -= (forward ? D[t * 4 + s] : D[s * 4 + t]) * y[t * 4 + c];
        y[s * 4 + c] = v * rs;
    }
}

// Bits set (no popcount instruction is assumed).
int PopCount(std::uint64_t w)
{
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((w * 0x0101010101010101ull) >> 56);
}

}  // namespace

namespace {

int SignatureSize(const keaBlockEntries& e)
{
    int size = 1 + e.nb;
    for (int b = 0; b < e.nb; ++b)
        size += e.count[b];
    return size;
}

bool SignatureMatches(const int* sig, const keaBlockEntries& e)
{
    if (sig[0] != e.nb)
        return false;
    const int* p = sig + 1;
    for (int b = 0; b < e.nb; ++b) {
        if (*p++ != e.count[b])
            return false;
        const int* body = e.body + b * e.stride;
        for (int k = 0; k < e.count[b]; ++k)
            if (*p++ != body[k])
                return false;
    }
    return true;
}

}  // namespace

namespace {

// The structure arrays of a factor in the order a plan keeps them, with their lengths.
template <class Factor, class F>
void ForEachStructureArray(Factor& f, F&& visit)
{
    visit(f.perm, f.nb);
    visit(f.iperm, f.nb);
    visit(f.colStart, f.nb + 1);
    visit(f.rowIdx, f.nnz);
    visit(f.rowStart, f.nb + 1);
    visit(f.rowBlock, f.nnz - f.nb);
    visit(f.rowCol, f.nnz - f.nb);
    visit(f.superStart, f.nb);
    visit(f.bodyStart, f.nBodies + 1);
    visit(f.bodyItem, f.nItems);
}

}  // namespace

void keaSparsePlan::adopt(keaSparseFactor& f) const
{
    f.nnz = nnz;
    f.bodyLo = bodyLo;
    f.nBodies = nBodies;
    f.nItems = nItems;
    int* p = data + signatureSize;
    ForEachStructureArray(f, [&p](int*& array, long long count) {
        array = p;
        p += count;
    });
}

const keaSparsePlan* keaSparseCache::find(const keaBlockEntries& e)
{
    ++clock;
    for (keaSparsePlan& p : plan)
        if (p.signatureSize > 0 && p.stride == e.stride && SignatureMatches(p.data, e)) {
            p.lastUse = clock;
            ++hits;
            return &p;
        }
    ++misses;
    return nullptr;
}

bool keaSparseCache::holds(const keaBlockEntries& e) const
{
    for (const keaSparsePlan& p : plan)
        if (p.signatureSize > 0 && p.stride == e.stride && SignatureMatches(p.data, e))
            return true;
    return false;
}

long long keaSparseFactor::factorWork(const keaBlockEntries& e)
{
    keaPoolPushMark();
    keaSparseFactor f;
    f.in = e;
    f.nb = e.nb;
    long long total = -1;
    if (f.analyse(e)) {
        total = f.nnz;
        for (int j = 0; j < f.nb; ++j) {
            const long long c = f.colStart[j + 1] - f.colStart[j];
            total += c * (c + 1) / 2;
        }
    }
    keaPoolPopMark();
    return total;
}

void keaSparseCache::store(const keaBlockEntries& e, const keaSparseFactor& f)
{
    keaSparsePlan* p = &plan[0];
    for (keaSparsePlan& q : plan)
        if (q.lastUse < p->lastUse)
            p = &q;
    const int sig = SignatureSize(e);
    // The signature, then the arrays in the order `adopt` takes them.
    const long long need = sig + 3LL * f.nb + 3 + 3LL * f.nnz + f.nBodies + f.nItems;
    if (need > p->capacity) {
        MeMemoryAPI.destroy(p->data);
        p->data = static_cast<int*>(MeMemoryAPI.create(sizeof(int) * static_cast<size_t>(need)));
        p->capacity = p->data ? need : 0;
        if (!p->data) {
            p->signatureSize = 0;
            return;
        }
    }
    int* out = p->data;
    *out++ = e.nb;
    for (int b = 0; b < e.nb; ++b) {
        *out++ = e.count[b];
        out = std::copy(e.body + b * e.stride, e.body + b * e.stride + e.count[b], out);
    }
    ForEachStructureArray(f, [&out](const int* array, long long count) { out = std::copy(array, array + count, out); });
    p->signatureSize = sig;
    p->stride = e.stride;
    p->nb = f.nb;
    p->nBodies = f.nBodies;
    p->nItems = f.nItems;
    p->nnz = f.nnz;
    p->bodyLo = f.bodyLo;
    p->lastUse = clock;
}

void keaSparseCache::clear()
{
    for (keaSparsePlan& p : plan) {
        MeMemoryAPI.destroy(p.data);
        p = keaSparsePlan{};
    }
}

template <class F>
void keaSparseFactor::forEachSharing(int b, F&& f) const
{
    const int stride = in.stride, entries = in.count[b];
    const int* items = bodyItem;
    for (int k = 0; k < entries; ++k) {
        const int body = in.body[b * stride + k];
        if (body < 0)
            continue;
        const float* jj = in.J + in.jofs[b * stride + k];
        const int end = bodyStart[body - bodyLo + 1];
        for (int q = bodyStart[body - bodyLo]; q < end; ++q)
            f(items[q], jj);
    }
}

bool keaSparseFactor::analyse(const keaBlockEntries& e)
{
    const int stride = e.stride;
    bool ok = true;

    // Bodies of the partition (a contiguous range of step indices) and their entries.
    int lo = INT_MAX, hi = -1, items = 0;
    for (int b = 0; b < nb; ++b)
        for (int k = 0; k < e.count[b]; ++k) {
            const int body = e.body[b * stride + k];
            if (body >= 0) {
                lo = std::min(lo, body);
                hi = std::max(hi, body);
                ++items;
            }
        }
    if (hi < 0)
        return false;
    bodyLo = lo;
    nBodies = hi - lo + 1;
    nItems = items;
    bodyStart = Take<int>(nBodies + 1, "sparse bodystart", ok);
    bodyItem = Take<int>(items, "sparse bodyitems", ok);
    perm = Take<int>(nb, "sparse perm", ok);
    iperm = Take<int>(nb, "sparse iperm", ok);
    colStart = Take<int>(nb + 1, "sparse colstart", ok);
    int* degree = Take<int>(std::max(nb, nBodies), "sparse degree", ok);
    mark = Take<int>(nb, "sparse mark", ok);
    int* childHead = Take<int>(nb, "sparse childhead", ok);
    int* childNext = Take<int>(nb, "sparse childnext", ok);
    superStart = Take<int>(nb, "sparse supernodes", ok);
    const int words = (nb + 63) / 64;
    std::uint64_t* adj = Take<std::uint64_t>(static_cast<long long>(nb) * words, "sparse adjacency", ok);
    std::uint64_t* alive = Take<std::uint64_t>(words, "sparse alive", ok);
    int* clique = Take<int>(nb, "sparse clique", ok);
    if (!ok)
        return false;

    std::fill(bodyStart, bodyStart + nBodies + 1, 0);
    for (int b = 0; b < nb; ++b)
        for (int k = 0; k < e.count[b]; ++k)
            if (e.body[b * stride + k] >= 0)
                ++bodyStart[e.body[b * stride + k] - lo + 1];
    for (int i = 0; i < nBodies; ++i)
        bodyStart[i + 1] += bodyStart[i];
    std::copy(bodyStart, bodyStart + nBodies, degree);  // fill cursors
    for (int b = 0; b < nb; ++b)
        for (int k = 0; k < e.count[b]; ++k)
            if (e.body[b * stride + k] >= 0)
                bodyItem[degree[e.body[b * stride + k] - lo]++] = b * stride + k;

    // Approximate minimum fill over the blocks (two blocks are adjacent when they share a
    // body), on the explicit elimination graph: eliminating a block joins all its remaining
    // neighbours, so the fill it makes is the pairs of its neighbours not yet adjacent. That
    // count is estimated as d(d-1)/2 - c(c-1)/2 for degree d, where c+1 is the size of the
    // last clique the block was put into (at first, the blocks of one of its bodies; later,
    // the neighbours of the last eliminated block it neighboured), whose pairs are adjacent
    // already. The least estimate goes next (then the least degree, then the lowest index).
    // On contact piles this makes about a quarter less factor work than minimum degree, at
    // the cost of minimum degree; the ordering is kept with the plan while the topology stays.
    std::fill(adj, adj + static_cast<long long>(nb) * words, 0);
    std::fill(clique, clique + nb, 0);
    for (int body = 0; body < nBodies; ++body) {
        const int blocks = bodyStart[body + 1] - bodyStart[body];
        for (int q = bodyStart[body]; q < bodyStart[body + 1]; ++q) {
            const int u = bodyItem[q] / stride;
            clique[u] = std::max(clique[u], blocks - 1);
            std::uint64_t* row = adj + static_cast<long long>(u) * words;
            for (int t = bodyStart[body]; t < bodyStart[body + 1]; ++t) {
                const int v = bodyItem[t] / stride;
                row[v / 64] |= 1ull << (v % 64);
            }
        }
    }
    std::fill(alive, alive + words, ~0ull);
    if (nb % 64)
        alive[words - 1] = (1ull << (nb % 64)) - 1;
    for (int u = 0; u < nb; ++u) {
        std::uint64_t* row = adj + static_cast<long long>(u) * words;
        row[u / 64] &= ~(1ull << (u % 64));
        int d = 0;
        for (int w = 0; w < words; ++w)
            d += PopCount(row[w]);
        degree[u] = d;
    }
    auto fill = [&](int u) {
        const long long d = degree[u], c = std::min(clique[u], degree[u]);
        return d * (d - 1) / 2 - c * (c - 1) / 2;
    };
    // The alive blocks in a binary heap by (estimate, degree, index), the order of choice;
    // `where` is each block's place in it. Only the neighbours of an eliminated block change
    // their keys, and each is moved to its new place.
    long long* key = Take<long long>(nb, "sparse keys", ok);
    int* heap = Take<int>(nb, "sparse heap", ok);
    int* where = Take<int>(nb, "sparse heap places", ok);
    if (!ok)
        return false;
    auto before = [&](int a, int b) {
        return key[a] != key[b] ? key[a] < key[b] : (degree[a] != degree[b] ? degree[a] < degree[b] : a < b);
    };
    auto place = [&](int i, int u) {
        heap[i] = u;
        where[u] = i;
    };
    int heapSize = nb;
    auto siftUp = [&](int i) {
        const int u = heap[i];
        while (i > 0 && before(u, heap[(i - 1) / 2])) {
            place(i, heap[(i - 1) / 2]);
            i = (i - 1) / 2;
        }
        place(i, u);
    };
    auto siftDown = [&](int i) {
        const int u = heap[i];
        for (;;) {
            int child = 2 * i + 1;
            if (child >= heapSize)
                break;
            if (child + 1 < heapSize && before(heap[child + 1], heap[child]))
                ++child;
            if (!before(heap[child], u))
                break;
            place(i, heap[child]);
            i = child;
        }
        place(i, u);
    };
    for (int u = 0; u < nb; ++u) {
        key[u] = fill(u);
        place(u, u);
    }
    for (int i = nb / 2 - 1; i >= 0; --i)
        siftDown(i);
    for (int step = 0; step < nb; ++step) {
        const int v = heap[0];
        if (--heapSize > 0) {
            place(0, heap[heapSize]);
            siftDown(0);
        }
        perm[step] = v;
        iperm[v] = step;
        alive[v / 64] &= ~(1ull << (v % 64));
        const std::uint64_t* av = adj + static_cast<long long>(v) * words;
        const int joined = degree[v] - 1;  // v's alive neighbours now form a clique
        for (int w = 0; w < words; ++w) {
            std::uint64_t bits = av[w] & alive[w];
            while (bits) {
                const int u = w * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                std::uint64_t* au = adj + static_cast<long long>(u) * words;
                int d = 0;
                for (int x = 0; x < words; ++x) {
                    au[x] |= av[x];
                    if (x == u / 64)
                        au[x] &= ~(1ull << (u % 64));
                    d += PopCount(au[x] & alive[x]);
                }
                degree[u] = d;
                clique[u] = joined;
                key[u] = fill(u);
                siftUp(where[u]);
                siftDown(where[u]);
            }
        }
    }

    // Symbolic factorisation: column j holds A's blocks below j and its children's columns.
    const long long capacity = static_cast<long long>(nb) * (nb + 1) / 2;
    rowIdx = Take<int>(capacity, "sparse rows", ok);
    if (!ok)
        return false;
    std::fill(mark, mark + nb, -1);
    std::fill(childHead, childHead + nb, -1);
    int count = 0;
    for (int j = 0; j < nb; ++j) {
        colStart[j] = count;
        rowIdx[count++] = j;
        mark[j] = j;
        forEachSharing(perm[j], [&](int item, const float*) {
            const int i = iperm[item / stride];
            if (i > j && mark[i] != j) {
                mark[i] = j;
                rowIdx[count++] = i;
            }
        });
        for (int c = childHead[j]; c >= 0; c = childNext[c])
            for (int p = colStart[c] + 1; p < colStart[c + 1]; ++p) {
                const int i = rowIdx[p];
                if (i > j && mark[i] != j) {
                    mark[i] = j;
                    rowIdx[count++] = i;
                }
            }
        std::sort(rowIdx + colStart[j] + 1, rowIdx + count);
        if (count - colStart[j] > 1) {
            const int parent = rowIdx[colStart[j] + 1];
            childNext[j] = childHead[parent];
            childHead[parent] = j;
        }
    }
    colStart[nb] = nnz = count;

    // Row lists: the off-diagonal blocks of each row, by ascending column.
    rowStart = Take<int>(nb + 1, "sparse rowstart", ok);
    rowBlock = Take<int>(nnz - nb, "sparse rowblock", ok);
    rowCol = Take<int>(nnz - nb, "sparse rowcol", ok);
    if (!ok)
        return false;
    std::fill(rowStart, rowStart + nb + 1, 0);
    for (int p = 0; p < nnz; ++p)
        ++rowStart[rowIdx[p] + 1];
    for (int j = 0; j < nb; ++j)
        rowStart[j + 1] += rowStart[j] - 1;  // less the diagonal block
    std::copy(rowStart, rowStart + nb, mark);
    for (int k = 0; k < nb; ++k)
        for (int p = colStart[k] + 1; p < colStart[k + 1]; ++p) {
            const int q = mark[rowIdx[p]]++;
            rowBlock[q] = p;
            rowCol[q] = k;
        }

    // Supernodes: runs of columns where each one's rows below its diagonal are the next one's.
    for (int j = 0; j < nb; ++j) {
        const int size = colStart[j + 1] - colStart[j];
        superStart[j] = j > 0 && colStart[j] - colStart[j - 1] == size + 1 && rowIdx[colStart[j - 1] + 1] == j
                            ? superStart[j - 1]
                            : j;
    }
    return true;
}

bool keaSparseFactor::build(const keaBlockEntries& e, bool sse, keaSparseCache* cache)
{
    in = e;
    nb = e.nb;
    const int stride = e.stride, np = nb * 4;
    bool ok = true;
    const keaSparsePlan* plan = cache ? cache->find(e) : nullptr;
    if (plan) {
        plan->adopt(*this);
        mark = Take<int>(nb, "sparse mark", ok);
    } else {
        if (!analyse(e))
            return false;
        if (cache)
            cache->store(e, *this);
    }
    rsD = Take<float>(np, "sparse rsD", ok);
    work = Take<float>(np * 4, "sparse work", ok);
    L = Take<float>(static_cast<long long>(nnz) * 16, "sparse L", ok);
    int* target = Take<int>(nb, "sparse targets", ok);  // blocks of L a group update goes to
    npOut = (e.n + 3) & ~3;
    origin = Take<int>(np, "sparse origins", ok);
    loc = Take<int>(npOut, "sparse places", ok);
    if (!ok)
        return false;
    std::fill(loc, loc + npOut, -1);
    for (int j = 0; j < nb; ++j)
        for (int r = 0; r < 4; ++r) {
            const int row = rowOf(perm[j], r);
            origin[j * 4 + r] = row;
            if (row >= 0)
                loc[row] = j * 4 + r;
        }

    // Numeric factorisation, left-looking by block column; `mark` maps a row to its block.
    clampedPivots = 0;
    const float floor = e.epsilon > 0 ? e.epsilon : 1e-6f;
    for (int j = 0; j < nb; ++j) {
        // Column j is cleared as it is reached: assembly and updates write only its blocks.
        std::memset(L + static_cast<size_t>(colStart[j]) * 16, 0,
                    sizeof(float) * 16 * static_cast<size_t>(colStart[j + 1] - colStart[j]));
        for (int p = colStart[j]; p < colStart[j + 1]; ++p)
            mark[rowIdx[p]] = p;
        const int b = perm[j];
        forEachSharing(b, [&](int item, const float* jj) {
            const int i = iperm[item / stride];
            if (i >= j)
                AddProduct(L + static_cast<size_t>(mark[i]) * 16, e.JM + static_cast<size_t>(item) * 24, jj, sse);
        });
        float* D = L + static_cast<size_t>(colStart[j]) * 16;
        for (int r = 0; r < 4; ++r) {
            const int row = origin[j * 4 + r];
            D[r * 4 + r] = row >= 0 && row < e.n ? D[r * 4 + r] + e.slipfactor[row] * e.invStepsize + e.epsilon : 1.0f;
        }
        // Consecutive source columns of one supernode share the rows from j down, so their
        // updates are summed per target block.
        for (int q = rowStart[j]; q < rowStart[j + 1];) {
            const int pk = rowBlock[q], k = rowCol[q];
            const int tail = colStart[k + 1] - pk;
            Group grp;
            const float* A[MaxGroup];
            int last = k;
            do {
                A[grp.count] = L + static_cast<size_t>(rowBlock[q]) * 16;
                grp.add(A[grp.count]);
                last = rowCol[q];
                ++q;
            } while (q < rowStart[j + 1] && grp.count < MaxGroup && rowCol[q] == last + 1 &&
                     superStart[rowCol[q]] == superStart[k] && colStart[rowCol[q] + 1] - rowBlock[q] == tail);
            for (int t = 0; t < tail; ++t)
                target[t] = mark[rowIdx[pk + t]];
            SubGroupTail(L, target, tail, A, grp, sse);
        }
        float* rs = rsD + j * 4;
        for (int s = 0; s < 4; ++s) {
            for (int r = s; r < 4; ++r) {
                float sum = D[s * 4 + r];
                for (int t = 0; t < s; ++t)
                    sum -= D[t * 4 + r] * D[t * 4 + s];
                if (r == s) {
                    if (!(sum > floor * 1e-3f)) {  // singular or indefinite: clamp, never sqrt(negative)
                        sum = floor;
                        ++clampedPivots;
                    }
                    D[s * 4 + s] = std::sqrt(sum);
                    rs[s] = 1 / D[s * 4 + s];
                } else {
                    D[s * 4 + r] = sum * rs[s];
                }
            }
            for (int r = 0; r < s; ++r)
                D[s * 4 + r] = 0;
        }
        for (int p = colStart[j] + 1; p < colStart[j + 1]; ++p)
            SolveRight(L + static_cast<size_t>(p) * 16, D, rs, sse);
    }
    return true;
}

void keaSparseFactor::forwardColumn(float* y, int j, bool sse) const
{
    float* yj = y + j * 4;
    const float* D = L + static_cast<size_t>(colStart[j]) * 16;
    for (int s = 0; s < 4; ++s) {
        float sum = yj[s];
        for (int t = 0; t < s; ++t)
            sum -= D[t * 4 + s] * yj[t];
        yj[s] = sum * rsD[j * 4 + s];
    }
    for (int p = colStart[j] + 1; p < colStart[j + 1]; ++p)
        SubMatVec(y + rowIdx[p] * 4, L + static_cast<size_t>(p) * 16, yj, sse);
}

void keaSparseFactor::backSubstitute(float* y, bool sse) const
{
    for (int j = nb - 1; j >= 0; --j) {
        float* yj = y + j * 4;
        for (int p = colStart[j] + 1; p < colStart[j + 1]; ++p)
            SubMatTVec(yj, L + static_cast<size_t>(p) * 16, y + rowIdx[p] * 4, sse);
        const float* D = L + static_cast<size_t>(colStart[j]) * 16;
        for (int s = 3; s >= 0; --s) {
            float sum = yj[s];
            for (int t = s + 1; t < 4; ++t)
                sum -= D[s * 4 + t] * yj[t];
            yj[s] = sum * rsD[j * 4 + s];
        }
    }
}

void keaSparseFactor::solve(float* v, bool sse) const
{
    // A caller's row that no block holds is one of the identity: it keeps its value.
    float* y = work;
    for (int p = 0; p < nb * 4; ++p)
        y[p] = origin[p] >= 0 ? v[origin[p]] : 0.0f;
    for (int j = 0; j < nb; ++j)
        forwardColumn(y, j, sse);
    backSubstitute(y, sse);
    for (int p = 0; p < nb * 4; ++p)
        if (origin[p] >= 0)
            v[origin[p]] = y[p];
}

void keaSparseFactor::solveUnit(float* out, int k, bool sse) const
{
    if (loc[k] < 0) {
        std::fill(out, out + npOut, 0.0f);
        out[k] = 1;
        return;
    }
    float* y = work;
    std::fill(y, y + nb * 4, 0.0f);
    const int j0 = loc[k] / 4;
    y[loc[k]] = 1;
    // Forward substitution reaches only the ancestors of j0's column; zero blocks are skipped.
    for (int j = j0; j < nb; ++j) {
        const float* yj = y + j * 4;
        if (yj[0] == 0 && yj[1] == 0 && yj[2] == 0 && yj[3] == 0)
            continue;
        forwardColumn(y, j, sse);
    }
    backSubstitute(y, sse);
    std::fill(out, out + npOut, 0.0f);
    for (int p = 0; p < nb * 4; ++p)
        if (origin[p] >= 0)
            out[origin[p]] = y[p];
}

template <class F>
void keaSparseFactor::forEachProduct(F&& add) const
{
    for (int b = 0; b < nb; ++b)
        forEachSharing(b, [&](int item, const float* jj) {
            const int bi = item / in.stride;
            if (bi < b)
                return;
            float block[16] = {};
            AddProduct(block, in.JM + static_cast<size_t>(item) * 24, jj, false);
            add(bi, b, static_cast<const float*>(block));
        });
}

void keaSparseFactor::multiply(const float* v, float* out) const
{
    std::fill(out, out + npOut, 0.0f);
    forEachProduct([&](int bi, int b, const float* block) {
        // block = A[bi][b]; below the diagonal it also stands for A[b][bi] = block^T.
        for (int r = 0; r < 4; ++r)
            for (int s = 0; s < 4; ++s) {
                const int i = rowOf(bi, r), j = rowOf(b, s);
                if (i < 0 || j < 0)
                    continue;
                out[i] += block[s * 4 + r] * v[j];
                if (bi != b)
                    out[j] += block[s * 4 + r] * v[i];
            }
    });
    for (int row = 0; row < npOut; ++row)
        out[row] = row < in.n ? out[row] + (in.slipfactor[row] * in.invStepsize + in.epsilon) * v[row] : v[row];
}

void keaSparseFactor::assembleDense(float* dense) const
{
    const int np = npOut;
    std::fill(dense, dense + static_cast<size_t>(np) * np, 0.0f);
    // The part of each block below the factor's diagonal stands for both of its elements.
    forEachProduct([&](int bi, int b, const float* block) {
        for (int r = 0; r < 4; ++r)
            for (int s = 0; s < 4; ++s) {
                const int i = rowOf(bi, r), j = rowOf(b, s);
                if (i < 0 || j < 0 || (bi == b && r < s))
                    continue;
                dense[static_cast<size_t>(i) * np + j] += block[s * 4 + r];
                if (i != j)
                    dense[static_cast<size_t>(j) * np + i] += block[s * 4 + r];
            }
    });
    for (int i = 0; i < np; ++i)
        dense[static_cast<size_t>(i) * np + i] =
            i < in.n ? dense[static_cast<size_t>(i) * np + i] + in.slipfactor[i] * in.invStepsize + in.epsilon : 1.0f;
}

void keaSparseFactor::diagonal(float* out) const
{
    for (int row = 0; row < npOut; ++row)
        out[row] = loc[row] >= 0 ? 1 / rsD[loc[row]] : 1.0f;
}

void keaSparseFactor::solveUnits(float* const* outs, const int* ks, int count, bool sse) const
{
    // Y holds up to 4 right-hand sides side by side: element (row 4 j + r, column c) at
    // j * 16 + r * 4 + c, so a row across the columns is one vector. Per column the operations
    // and their order are those of solveUnit.
    float* Y = work;
    std::fill(Y, Y + static_cast<size_t>(nb) * 16, 0.0f);
    int j0 = nb;
    for (int c = 0; c < count; ++c) {
        const int p = loc[ks[c]];
        if (p < 0)
            continue;  // a column of the identity, written at the end
        Y[(p / 4) * 16 + (p % 4) * 4 + c] = 1;
        j0 = std::min(j0, p / 4);
    }
    auto zero = [](const float* y) {
        for (int i = 0; i < 16; ++i)
            if (y[i] != 0)
                return false;
        return true;
    };
    for (int j = j0; j < nb; ++j) {
        float* yj = Y + j * 16;
        if (zero(yj))
            continue;
        const float* D = L + static_cast<size_t>(colStart[j]) * 16;
        for (int s = 0; s < 4; ++s)
            DiagRow(yj, D, s, rsD[j * 4 + s], true, sse);
        for (int p = colStart[j] + 1; p < colStart[j + 1]; ++p) {
            BlockUpdate(Y + rowIdx[p] * 16, yj, L + static_cast<size_t>(p) * 16, 1, 4, sse);
        }
    }
    for (int j = nb - 1; j >= 0; --j) {
        float* yj = Y + j * 16;
        for (int p = colStart[j] + 1; p < colStart[j + 1]; ++p) {
            BlockUpdate(yj, Y + rowIdx[p] * 16, L + static_cast<size_t>(p) * 16, 4, 1, sse);
        }
        const float* D = L + static_cast<size_t>(colStart[j]) * 16;
        for (int s = 3; s >= 0; --s)
            DiagRow(yj, D, s, rsD[j * 4 + s], false, sse);
    }
    for (int c = 0; c < count; ++c) {
        std::fill(outs[c], outs[c] + npOut, 0.0f);
        if (loc[ks[c]] < 0) {
            outs[c][ks[c]] = 1;
            continue;
        }
        for (int p = 0; p < nb * 4; ++p)
            if (origin[p] >= 0)
                outs[c][origin[p]] = Y[(p / 4) * 16 + (p % 4) * 4 + c];
    }
}
