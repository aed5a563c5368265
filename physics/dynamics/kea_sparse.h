#pragma once
/// Block-sparse Cholesky factor of a large partition's matrix A = J M^-1 J^T (+ softness).
///
/// A's 4-row blocks are reordered so that the factor stays sparse: blocks are eliminated by
/// minimum fill on the graph that joins two blocks sharing a body. The factor is stored by
/// block columns (rows of a column ascending, the diagonal block first), each 4x4 block
/// column-major, and computed left-looking. All arrays come from the kea pool.

/// The block entries of a partition as the solver lays them out: block b has count[b]
/// entries; entry e's body is body[b * stride + e] (-1: none), its J M^-1 part is at
/// JM + (b * stride + e) * 24 and its J part at J + jofs[b * stride + e] (6 columns of 4 rows).
struct keaBlockEntries {
    int nb = 0;
    int stride = 0;
    const int* count = nullptr;
    const int* body = nullptr;
    const int* jofs = nullptr;
    const float* JM = nullptr;
    const float* J = nullptr;
    const float* slipfactor = nullptr;  ///< per real row
    int n = 0;                          ///< real rows (the rest of the last block is padding)
    float invStepsize = 0;
    float epsilon = 0;
    /// Per row of the blocks (block * 4 + lane): the row of the caller's system it stands for,
    /// or -1 for a padding row of its own. Null: block b holds the caller's rows 4 b .. 4 b + 3.
    /// The caller's vectors have n rows padded to a multiple of 4; a padding row of the
    /// caller's that no block holds is one of the identity.
    const int* row = nullptr;
};

struct keaSparseFactor;

/// The ordering and symbolic structure of one factor, kept between solves. Its arrays are
/// those of `keaSparseFactor` with the same names, after a signature of the block structure
/// (block count, then each block's entry count and bodies) in one heap block.
struct keaSparsePlan {
    int* data = nullptr;
    long long capacity = 0;  ///< ints in `data`
    int signatureSize = 0;   ///< 0: unused
    int stride = 0, nb = 0, nBodies = 0, nItems = 0, nnz = 0, bodyLo = 0;
    unsigned lastUse = 0;

    /// Points the factor's structure arrays at this plan's.
    void adopt(keaSparseFactor& f) const;
};

/// Plans of the last few large partitions a world solved (a world owns one). A partition
/// whose blocks name the same bodies as one of them, block by block, skips the ordering and
/// the symbolic factorisation: only the numbers change from step to step while the contact
/// topology stays.
struct keaSparseCache {
    static constexpr int Plans = 4;
    keaSparsePlan plan[Plans];
    unsigned clock = 0;
    int hits = 0, misses = 0;  ///< for tests and benchmarks

    /// The plan of this block structure, or null.
    const keaSparsePlan* find(const keaBlockEntries& e);
    /// Whether a plan of this block structure is kept (not counted as a use).
    bool holds(const keaBlockEntries& e) const;
    /// Keeps the factor's structure for e in the least recently used plan (nothing when its
    /// memory cannot be had).
    void store(const keaBlockEntries& e, const keaSparseFactor& f);
    /// Frees every plan's memory.
    void clear();
};

struct keaSparseFactor {
    keaBlockEntries in;
    int nb = 0;
    int* perm = nullptr;      ///< factor position -> block of A
    int* iperm = nullptr;     ///< block of A -> factor position
    int* colStart = nullptr;  ///< nb + 1 offsets into rowIdx / L
    int* rowIdx = nullptr;    ///< factor positions of each column's blocks, ascending
    float* L = nullptr;       ///< 16 floats per block, column-major
    float* rsD = nullptr;     ///< reciprocal diagonal per factor row
    int* rowStart = nullptr;  ///< per factor row, its off-diagonal blocks in earlier columns
    int* rowBlock = nullptr;  ///< position in L of each such block
    int* rowCol = nullptr;    ///< and its column
    int bodyLo = 0;           ///< smallest body index of the partition
    int* bodyStart = nullptr; ///< per body (from bodyLo), its items in bodyItem
    int* bodyItem = nullptr;  ///< block * stride + entry of every entry with that body
    float* work = nullptr;    ///< np floats for the substitutions
    int* superStart = nullptr;  ///< per column, the first column of its supernode
    int npOut = 0;            ///< rows of the caller's vectors
    int* origin = nullptr;    ///< per factor row (factor order), the caller's row or -1
    int* loc = nullptr;       ///< per caller's row, its factor row (factor order) or -1
    int* mark = nullptr;      ///< nb ints of scratch
    int nBodies = 0;          ///< bodies from bodyLo on
    int nItems = 0;           ///< entries with a body
    int nnz = 0;              ///< blocks of the factor
    int clampedPivots = 0;

    /// The work of factorising e's matrix by the ordering `build` would choose, in block
    /// updates (plus one per block of the factor, for the substitutions); -1 when the pool has
    /// no room. Leaves the pool as it was.
    static long long factorWork(const keaBlockEntries& e);
    /// Orders, analyses (or takes the cache's plan of the same block structure), assembles
    /// and factorises; false when the pool has no room (nothing is reported and the caller
    /// uses the dense path).
    bool build(const keaBlockEntries& entries, bool sse, keaSparseCache* cache = nullptr);
    /// v = A^-1 v (np floats in the original row order).
    void solve(float* v, bool sse) const;
    /// out = column k of A^-1.
    void solveUnit(float* out, int k, bool sse) const;
    /// outs[c] = column ks[c] of A^-1 for up to 4 columns in one pass over the factor (the
    /// same values as solveUnit).
    void solveUnits(float* const* outs, const int* ks, int count, bool sse) const;
    /// out = A v, the matrix assembled again block by block.
    void multiply(const float* v, float* out) const;
    /// A written densely (np x np, row-major, original order) into `dense`.
    void assembleDense(float* dense) const;
    /// The factor's diagonal for the caller's rows (1 for a row no block holds).
    void diagonal(float* out) const;

private:
    /// Ordering and symbolic factorisation into the pool.
    bool analyse(const keaBlockEntries& entries);
    /// Forward step of column j: y_j = D_j^-1 y_j, then y_i -= L_ij y_j below it.
    void forwardColumn(float* y, int j, bool sse) const;
    /// The whole backward substitution L^T y = y, last column first.
    void backSubstitute(float* y, bool sse) const;
    /// Calls f(item, jj) for each entry of block b with a body, jj being that entry's J, and
    /// every item (block * stride + entry) of the same body, this entry included.
    template <class F>
    void forEachSharing(int b, F&& f) const;
    /// Calls add(bi, b, block) with block = the product J M^-1 J^T contribution of one pair of
    /// entries sharing a body, for every such pair with bi >= b (column-major 4x4).
    template <class F>
    void forEachProduct(F&& add) const;
    /// The caller's row of lane r of block b (of A, before the ordering), or -1.
    int rowOf(int b, int r) const { return in.row ? in.row[b * 4 + r] : b * 4 + r; }
};
