// The box LCP against brute-force enumeration, the envelope Cholesky against a dense
// factorisation, and the two kernel variants against each other.

#include "dynamics_test_util.h"
#include "physics/dynamics/kea_cpu.h"
#include "physics/dynamics/kea_pool.h"
#include "physics/dynamics/kea_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dyntest;

namespace {

// Owns 1 << 20 floats of backing store and hands their size in bytes to keaPoolInit. Each test
// declares it before any keaLCPMatrix, so the matrices are destroyed first and the block outlives
// everything allocated from the pool.
struct PoolMemory {
    std::vector<float> block = std::vector<float>(1 << 20);
    PoolMemory() { keaPoolInit(block.data(), static_cast<int>(block.size() * sizeof(float))); }
};

// Dense solve by Gaussian elimination in double.
std::vector<double> DenseSolve(std::vector<double> M, std::vector<double> r, int n)
{
    // Gaussian elimination with partial pivoting on a row-major n x n matrix. M and r are taken by
    // value, so the caller's copies are untouched. r is turned into the solution in place.
    for (int c = 0; c < n; ++c) {
        int piv = c;
        // Picks, at or below the diagonal, the row whose entry in column c has the largest
        // magnitude.
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(M[i * n + c]) > std::fabs(M[piv * n + c]))
                piv = i;
        for (int j = 0; j < n; ++j)
            std::swap(M[c * n + j], M[piv * n + j]);
        std::swap(r[c], r[piv]);
        // Eliminates below the pivot. The inner loop can start at column c because every row below
        // already has zeros to the left of c.
        for (int i = c + 1; i < n; ++i) {
            const double f = M[i * n + c] / M[c * n + c];
            for (int j = c; j < n; ++j)
                M[i * n + j] -= f * M[c * n + j];
            r[i] -= f * r[c];
        }
    }
    // Back substitution on the upper triangle left by elimination, working from the last row
    // upward.
    for (int i = n - 1; i >= 0; --i) {
        for (int j = i + 1; j < n; ++j)
            r[i] -= M[i * n + j] * r[j];
        r[i] /= M[i * n + i];
    }
    return r;
}

// Every assignment of free / lower / upper; the one meeting all conditions is the solution.
std::vector<double> BruteForce(const std::vector<double>& A, const std::vector<double>& b, const std::vector<double>& lo,
                               const std::vector<double>& hi, int n)
{
    // Each row is free, at its lower bound or at its upper bound, so there are 3^n assignments; n
    // = 6 gives 729.
    int total = 1;
    for (int i = 0; i < n; ++i)
        total *= 3;
    for (int code = 0; code < total; ++code) {
        std::vector<int> st(n);
        // Reads the assignment's base-3 digits, least significant first. For example, code 5 with
        // n = 2 gives st = {2, 1}: row 0 at its upper bound and row 1 at its lower bound.
        for (int i = 0, c = code; i < n; ++i, c /= 3)
            st[i] = c % 3;
        // Clamped rows take their bound value now; the free rows are solved for below.
        std::vector<double> x(n, 0.0);
        std::vector<int> freeRows;
        for (int i = 0; i < n; ++i) {
            if (st[i] == 1)
                x[i] = lo[i];
            else if (st[i] == 2)
                x[i] = hi[i];
            else
                freeRows.push_back(i);
        }
        const int nf = static_cast<int>(freeRows.size());
        if (nf > 0) {
            // Restricts A to the free rows and columns and moves the clamped columns' contribution
            // times their fixed values to the right-hand side.
            std::vector<double> M(nf * nf), r(nf);
            for (int a = 0; a < nf; ++a) {
                r[a] = b[freeRows[a]];
                for (int j = 0; j < n; ++j)
                    if (st[j] != 0)
                        r[a] -= A[freeRows[a] * n + j] * x[j];
                for (int c = 0; c < nf; ++c)
                    M[a * nf + c] = A[freeRows[a] * n + freeRows[c]];
            }
            std::vector<double> y = DenseSolve(M, r, nf);
            for (int a = 0; a < nf; ++a)
                x[freeRows[a]] = y[a];
        }
        // Checks with w = A x - b and a 1e-9 slack: a free value must lie within its box, a row at
        // lo needs w >= 0 and a row at hi needs w <= 0. The first assignment that passes is
        // returned.
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            double w = -b[i];
            for (int j = 0; j < n; ++j)
                w += A[i * n + j] * x[j];
            if (st[i] == 0)
                ok = x[i] >= lo[i] - 1e-9 && x[i] <= hi[i] + 1e-9;
            else if (st[i] == 1)
                ok = w >= -1e-9;
            else
                ok = w <= 1e-9;
        }
        if (ok)
            return x;
    }
    // No assignment passed. The caller treats this empty result as a failure, because it asserts
    // that the result has n entries.
    return {};
}

/// The n x n system `A` loaded into `m` (its padding rows the identity), enveloped and factored.
void LoadAndFactor(keaLCPMatrix& m, const std::vector<float>& A, int n)
{
    // The matrix rows have stride m.np, the padded size, which can exceed n. Only the diagonal of
    // each padding row is written.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m.A[i * m.np + j] = A[i * n + j];
    for (int i = n; i < m.np; ++i)
        m.A[i * m.np + i] = 1;
    // The envelope is set before factorisation, in the same order as every test here.
    m.setEnvelope();
    m.factorize();
}

}  // namespace

TEST(KeaLCP, MatchesBruteForceOnSmallRandomProblems)
{
    // A fixed seed makes all 300 random problems reproducible.
    MeRandomSeed(4242);
    PoolMemory memory;
    int solvedWithPivoting = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Sizes range from 1 to 6 rows, which keeps the brute force at 729 assignments or fewer.
        const int n = 1 + MeRandom() % 6;
        // The pool is reset on every trial, so one trial's allocations do not pile up in the next.
        keaPoolInit(memory.block.data(), static_cast<int>(memory.block.size() * sizeof(float)));
        keaLCPMatrix_PcSparse_x86 m;
        ASSERT_TRUE(m.allocate(n));
        m.epsilon = 0.01f;
        // A = G G^T + 0.1 I: symmetric positive definite.
        std::vector<double> G(n * n), A(n * n), b(n), lo(n), hi(n);
        for (double& g : G)
            g = Uniform(-1, 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = i == j ? 0.1 : 0.0;
                for (int k = 0; k < n; ++k)
                    s += G[i * n + k] * G[j * n + k];
                // A is rounded to float and stored back as a double, so the brute force sees the
                // same matrix the solver gets.
                A[i * n + j] = static_cast<float>(s);
            }
        // The right-hand side and bounds are sized to the padded length. Their padding entries
        // stay zero.
        std::vector<float> bf(m.np, 0.0f), lof(m.np, 0.0f), hif(m.np, 0.0f);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                m.A[i * m.np + j] = static_cast<float>(A[i * n + j]);
            // The chained assignment stores the float-rounded value into both the float and the
            // double vector, so the two solvers start from identical data. The same holds for lo
            // and hi below.
            b[i] = bf[i] = Uniform(-3, 3);
            // Kinds 2 and 3 both end in the boxed case, so about half the rows are boxed, with lo
            // in [-1, 0] and hi in [0, 1].
            const int kind = MeRandom() % 4;  // unbounded, one-sided, boxed
            lo[i] = lof[i] = kind == 0 ? -1e20f : (kind == 1 ? 0.0f : Uniform(-1, 0));
            hi[i] = hif[i] = kind == 0 ? 1e20f : (kind == 1 ? 1e20f : Uniform(0, 1));
        }
        for (int i = n; i < m.np; ++i)
            m.A[i * m.np + i] = 1;
        m.setEnvelope();
        m.factorize();
        const int result = keaLCPSolve(&m, bf.data(), lof.data(), hif.data(), 30);
        std::vector<double> ref = BruteForce(A, b, lo, hi, n);
        ASSERT_EQ(static_cast<int>(ref.size()), n) << "trial " << trial;
        // Positive results are counted, and the check at the end needs more than 50 of the 300
        // trials to return one, so many comparisons go beyond cases the solver finishes without a
        // positive return.
        if (result > 0)
            ++solvedWithPivoting;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(m.x[i], ref[i], 2e-3 * (1 + std::fabs(ref[i]))) << "trial " << trial << " row " << i;
        for (int i = n; i < m.np; ++i)
            EXPECT_EQ(m.x[i], 0.0f);  // padding rows carry nothing
    }
    EXPECT_GT(solvedWithPivoting, 50);
}

TEST(KeaLCP, UnconstrainedSolutionInsideBoundsReturnsAtOnce)
{
    PoolMemory memory;
    keaLCPMatrix_PcSparse_x86 m;
    // A size of 2 is padded to 4. That is why entries 10 and 15 are the diagonals of padding rows
    // 2 and 3 with stride 4.
    ASSERT_TRUE(m.allocate(2));
    m.epsilon = 0;
    m.A[0] = 2, m.A[1] = 0, m.A[4] = 0, m.A[5] = 4;
    m.A[10] = m.A[15] = 1;
    m.setEnvelope();
    m.factorize();
    // A = diag(2, 4) with b = (1, 2) gives x = (0.5, 0.5), which lies inside the unbounded box, so
    // the solve must return 0.
    const float b[4] = {1, 2, 0, 0}, lo[4] = {-1e20f, -1e20f, 0, 0}, hi[4] = {1e20f, 1e20f, 0, 0};
    EXPECT_EQ(keaLCPSolve(&m, b, lo, hi, 10), 0);
    EXPECT_FLOAT_EQ(m.x[0], 0.5f);
    EXPECT_FLOAT_EQ(m.x[1], 0.5f);
}

TEST(KeaCholesky, EnvelopeFactorMatchesDenseWithFillIn)
{
    PoolMemory memory;
    MeRandomSeed(9);
    keaLCPMatrix_PcSparse_x86 m;
    // A size of 16 needs no padding, which lets the checks below index Achol with stride n.
    const int n = 16;
    ASSERT_TRUE(m.allocate(n));
    // Arrow pattern: block rows 1..3 touch block 0 only, so L gains fill-in between them.
    std::vector<double> A(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // Row i and column j are coupled when they share a block of 4 or when j falls in block
            // 0. The pattern is mirrored to keep A symmetric.
            const bool sameBlock = i / 4 == j / 4, arrow = j / 4 == 0;
            if (sameBlock || arrow) {
                const double v = i == j ? 6.0 : Uniform(-0.5f, 0.5f);
                A[i * n + j] = A[j * n + i] = v;
            }
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m.A[i * m.np + j] = static_cast<float>(A[i * n + j]);
    m.setEnvelope();
    // Row 12 reaches column 0 through the arrow, so its envelope must start at column 0.
    EXPECT_EQ(m.first[12], 0);
    m.factorize();
    EXPECT_EQ(m.clampedPivots, 0);
    // L L^T reproduces A everywhere, including where L has fill-in (block row 3, block column 1).
    bool fillIn = false;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            // Rebuilds (L L^T)(i, j) from the lower triangle of Achol, diagonal included, and
            // compares it with A.
            for (int k = 0; k <= j; ++k)
                s += static_cast<double>(m.Achol[i * n + k]) * m.Achol[j * n + k];
            EXPECT_NEAR(s, A[i * n + j], 1e-5);
            // Blocks 3 and 1 are zero in A. A nonzero L entry there can only come from both block
            // rows coupling to block 0.
            fillIn |= i / 4 == 3 && j / 4 == 1 && m.Achol[i * n + j] != 0;
        }
    EXPECT_TRUE(fillIn);
    std::vector<double> r(n);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        r[i] = x[i] = Uniform(-1, 1);
    std::vector<double> ref = DenseSolve(A, r, n);
    // The solve works in place. x starts as the right-hand side and must match the dense
    // double-precision answer.
    m.solve(x.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[i], ref[i], 1e-5);
    std::vector<float> column(n);
    // Should equal column 5 of A's inverse, which is checked by solving A y = e5 densely.
    m.solveUnit(column.data(), 5);
    std::vector<double> e(n, 0.0);
    e[5] = 1;
    std::vector<double> refColumn = DenseSolve(A, e, n);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(column[i], refColumn[i], 1e-5);
}

TEST(KeaCholesky, NonPositivePivotIsClampedAndCounted)
{
    PoolMemory memory;
    keaLCPMatrix_PcSparse_x86 m;
    ASSERT_TRUE(m.allocate(4));
    m.epsilon = 0.01f;
    // Rank one: the second pivot is zero (and slightly negative in float).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.A[i * 4 + j] = 1;
    m.setEnvelope();
    const int before = keaClampedPivotCount();
    m.factorize();
    EXPECT_EQ(m.clampedPivots, 3);
    // The clamp is counted twice: on the matrix itself and in a counter shared across matrices
    // that grows by the same 3.
    EXPECT_EQ(keaClampedPivotCount(), before + 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(m.rsD[i]));
}

TEST(KeaVariants, ScalarAndSSEAgreeOnAStack)
{
    Quiet quiet;
    std::vector<MeReal> finalHeights[2];
    for (int variant = 1; variant <= 2; ++variant) {
        // The override is read when the world is created and restored right after. The next
        // assertion confirms the world kept the chosen variant.
        int previous = keaSetCPUOverride(variant);
        MdtWorld* w = MdtWorldCreate(8, 64);
        keaSetCPUOverride(previous);
        ASSERT_EQ(w->solverVariant, variant);
        MdtWorldSetGravity(w, 0, -9.81f, 0);
        std::vector<MdtBody*> boxes;
        std::vector<Ground*> grounds;
        for (int i = 0; i < 3; ++i) {
            MdtBody* b = MdtBodyCreate(w);
            MeReal I[9];
            MdtMakeInertiaTensorBox(1, 1, 1, 1, I);
            MdtBodySetInertiaTensor(b, I);
            // Three unit boxes centred at heights 0.5, 1.5 and 2.5, each shifted 0.1 further in x,
            // so each box rests exactly on the one below.
            SetPosition(b, 0.1f * i, 0.5f + 1.0f * i, 0);
            MdtBodyEnable(b);
            boxes.push_back(b);
        }
        Ground ground(w, boxes[0]);
        // Box-on-box contacts: one group per pair, four corners each.
        std::vector<MdtConstraint*> pairs;
        for (int i = 1; i < 3; ++i) {
            MdtConstraint* g = MdtContactGroupCreate(w);
            MdtConstraintSetBodies(g, boxes[i], boxes[i - 1]);
            MdtConstraintEnable(g);
            pairs.push_back(g);
        }
        for (int step = 0; step < 120; ++step) {
            ground.Box(boxes[0], 0.5f, 0.5f, 0.5f);
            for (int i = 1; i < 3; ++i) {
                MdtConstraint* g = pairs[i - 1];
                // Old contacts are emptied before refilling, so each pair carries only this step's
                // corners.
                while (MdtConstraint* c = MdtContactGroupGetFirst(g))
                    MdtContactGroupDestroyContact(g, c);
                const MeReal top = boxes[i - 1]->comTM[3][1] + 0.5f;
                const MeReal bottom = boxes[i]->comTM[3][1] - 0.5f;
                // Four corner contacts, at plus or minus 0.45 in x and z, are made only while the
                // upper box's bottom is below the lower box's top. The overlap is used as the
                // penetration.
                if (bottom < top)
                    for (int sx = -1; sx <= 1; sx += 2)
                        for (int sz = -1; sz <= 1; sz += 2) {
                            MdtConstraint* c = MdtContactGroupCreateContact(g);
                            MdtContactSetPosition(c, boxes[i]->comTM[3][0] + 0.45f * sx, top, 0.45f * sz);
                            MdtContactSetNormal(c, 0, 1, 0);
                            MdtContactSetPenetration(c, top - bottom);
                        }
            }
            MdtWorldStep(w, 1.0f / 60);
        }
        for (MdtBody* b : boxes)
            finalHeights[variant - 1].push_back(b->comTM[3][1]);
        // After 120 steps, two seconds at 60 Hz, the top box must have settled at 2.5 to within 1
        // cm.
        EXPECT_NEAR(boxes[2]->comTM[3][1], 2.5f, 0.01f);
        MdtWorldDestroy(w);
    }
    // Both variants must reach the same final heights to within 1e-4.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(finalHeights[0][i], finalHeights[1][i], 1e-4f);
}

TEST(KeaVariants, ScalarAndSSEMultipliersAgreeOnRandomJointWorlds)
{
    Quiet quiet;
    for (int seed = 1; seed <= 5; ++seed) {
        std::vector<MeReal> lambdas[2], accel[2];
        for (int variant = 1; variant <= 2; ++variant) {
            // The seed is reset before each variant, so both worlds draw the same random poses,
            // velocities and joint placements.
            MeRandomSeed(static_cast<std::uint32_t>(seed));
            const int previous = keaSetCPUOverride(variant);
            MdtWorld* w = MdtWorldCreate(16, 64);
            keaSetCPUOverride(previous);
            MdtWorldSetGravity(w, 0, -9.81f, 0);
            std::vector<MdtBody*> bodies;
            for (int i = 0; i < 8; ++i) {
                MdtBody* b = MdtBodyCreate(w);
                MeReal q[4];
                RandomUnitQuaternion(q);
                SetPose(b, q, Uniform(-2, 2), Uniform(0, 3), Uniform(-2, 2));
                MdtBodySetLinearVelocity(b, Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
                MdtBodySetAngularVelocity(b, Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
                MdtBodyEnable(b);
                bodies.push_back(b);
            }
            for (int i = 1; i < 8; ++i) {
                // Joints cycle with the index: i % 3 of 0 gives a hinge, 1 a ball joint, 2 a
                // slider.
                MdtConstraint* c = (i % 3 == 0) ? MdtHingeCreate(w) : (i % 3 == 1 ? MdtBallJointCreate(w) : MdtSliderCreate(w));
                MdtConstraintSetBodies(c, bodies[i], bodies[i - 1]);
                MdtConstraintSetPosition(c, Uniform(-1, 1), Uniform(0, 2), Uniform(-1, 1));
                MdtBallJointSetPosition(c, Uniform(-1, 1), Uniform(0, 2), Uniform(-1, 1));
                MdtConstraintSetAxis(c, Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
                MdtConstraintEnable(c);
            }
            Ground ground(w, bodies[0]);
            MdtContactParamsSetType(&ground.params, 2);
            MdtContactParamsSetFriction(&ground.params, 2);
            for (int i = 0; i < 3; ++i) {
                const MeReal p[3] = {Uniform(-1, 1), 0, Uniform(-1, 1)};
                // Three ground contacts with penetrations 0, 0.01 and 0.02.
                ground.Add(p, 0.01f * i);
            }
            MdtWorldStep(w, 1.0f / 60);
            // Only the unpadded rows are compared, and at least 21 of them are required, so the
            // check covers a non-trivial system.
            lambdas[variant - 1].assign(w->rows.lambda, w->rows.lambda + w->rows.num_rows_exc_padding);
            for (MdtBody* b : bodies)
                for (int k = 0; k < 3; ++k)
                    accel[variant - 1].push_back(b->kea.accel[k]);
            MdtWorldDestroy(w);
        }
        ASSERT_EQ(lambdas[0].size(), lambdas[1].size());
        ASSERT_GT(lambdas[0].size(), 20u);
        for (size_t i = 0; i < lambdas[0].size(); ++i)
            EXPECT_NEAR(lambdas[0][i], lambdas[1][i], 1e-3f * (1 + std::fabs(lambdas[0][i]))) << seed << " " << i;
        for (size_t i = 0; i < accel[0].size(); ++i)
            EXPECT_NEAR(accel[0][i], accel[1][i], 1e-3f * (1 + std::fabs(accel[0][i])));
    }
}

// Partitions of 4, 8, 12 and 16 rows take unrolled kernels; the same system with more rows
// of padding (apart from it) goes through the general loops. Both must agree to the bit:
// the factor, a column of the inverse and the pivoting solution.
TEST(KeaLCP, SmallFixedSizesGiveTheGeneralPathsBits)
{
    MeRandomSeed(77);
    PoolMemory memory;
    int pivoted = 0;
    for (int trial = 0; trial < 160; ++trial) {
        // trial % 4 picks 1 to 4 blocks, and (trial / 4) % 2 takes off one or two rows. This gives
        // n in {3, 2, 7, 6, 11, 10, 15, 14}; for example, trial 5 gives 8 - 1 - 1 = 6.
        const int n = 4 * (1 + trial % 4) - 1 - (trial / 4) % 2;  // 2..15 rows, padded to 4..16
        // The wider allocation puts more than 16 rows on the large side, so it leaves the unrolled
        // sizes while holding the same system.
        const int wide = n + 20;
        std::vector<float> A(n * n);
        std::vector<double> G(n * n);
        for (double& g : G)
            g = Uniform(-1, 1);
        // Block rows that skip the first blocks leave a ragged envelope.
        std::vector<int> start(n);
        // Every third trial, rows from 8 on skip the G product against columns below 4. Those
        // entries stay zero, which only changes the pattern when n exceeds 8.
        for (int i = 0; i < n; ++i)
            start[i] = (trial % 3 == 0 && i >= 8) ? 4 : 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = i == j ? 0.2 : 0.0;
                if (j >= start[i] && i >= start[j])
                    for (int k = 0; k < n; ++k)
                        s += G[i * n + k] * G[j * n + k];
                // Adding n to the diagonal on top of 0.2 keeps every pivot well away from zero.
                A[i * n + j] = static_cast<float>(i == j ? s + n : s);
            }
        std::vector<float> b(n), lo(n), hi(n);
        for (int i = 0; i < n; ++i) {
            b[i] = Uniform(-3 * n, 3 * n);
            lo[i] = i % 3 == 0 ? 0.0f : Uniform(-2, 0);
            hi[i] = i % 3 == 0 ? 1e20f : Uniform(0, 2);
        }
        // Both matrices are drawn from the same freshly reset pool.
        keaPoolInit(memory.block.data(), static_cast<int>(memory.block.size() * sizeof(float)));
        keaLCPMatrix_PcSparse_x86 small, large;
        ASSERT_TRUE(small.allocate(n));
        ASSERT_TRUE(large.allocate(wide));
        keaLCPMatrix* both[2] = {&small, &large};
        std::vector<float> x[2], column[2];
        for (int side = 0; side < 2; ++side) {
            keaLCPMatrix& m = *both[side];
            m.epsilon = 0.01f;
            LoadAndFactor(m, A, n);
            std::vector<float> bf(m.np, 0.0f), lof(m.np, 0.0f), hif(m.np, 0.0f);
            std::copy(b.begin(), b.end(), bf.begin());
            std::copy(lo.begin(), lo.end(), lof.begin());
            std::copy(hi.begin(), hi.end(), hif.begin());
            column[side].resize(m.np);
            // The inverse column is taken before the LCP solve, at index trial % n, so each trial
            // checks a different column.
            m.solveUnit(column[side].data(), trial % n);
            const int used = keaLCPSolve(&m, bf.data(), lof.data(), hif.data(), 30);
            // Only the small side is counted. The pivoted bound below needs more than 40 of the
            // 160 trials to report a nonzero count.
            pivoted += side == 0 && used != 0;
            x[side].assign(m.x, m.x + n);
        }
        // These are exact float comparisons. Each matrix is read with its own row stride.
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j <= i; ++j)
                ASSERT_EQ(small.Achol[i * small.np + j], large.Achol[i * large.np + j])
                    << "trial " << trial << " L(" << i << ", " << j << ")";
            ASSERT_EQ(column[0][i], column[1][i]) << "trial " << trial << " row " << i;
            ASSERT_EQ(x[0][i], x[1][i]) << "trial " << trial << " row " << i;
        }
    }
    EXPECT_GT(pivoted, 40);
    // The clamped rows' system: the unrolled L D L^T and solve against the general pair.
    keaPoolInit(memory.block.data(), static_cast<int>(memory.block.size() * sizeof(float)));
    keaLCPMatrix_PcSparse_x86 m;
    ASSERT_TRUE(m.allocate(16));
    for (int size = 1; size <= 14; ++size) {
        std::vector<float> q[2], rhs[2];
        q[0].assign(m.np * m.np, 0.0f);
        rhs[0].assign(m.np, 0.0f);
        for (int j = 0; j < size; ++j) {
            rhs[0][j] = Uniform(-2, 2);
            // Fills the upper triangle row by row, with diagonals in [size, 2 size] and
            // off-diagonals in [-1, 1]. The stride m.np stays 16 while size runs from 1 to 14.
            for (int i = j; i < size; ++i)
                q[0][j * m.np + i] = i == j ? Uniform(size, 2 * size) : Uniform(-1, 1);
        }
        q[1] = q[0];
        rhs[1] = rhs[0];
        // The fused factor-and-solve must give the same factor and solution bits as the two
        // separate calls run in sequence.
        m.factorSolveQ(q[0].data(), rhs[0].data(), size);
        m.factorQ(q[1].data(), size);
        m.solveQ(q[1].data(), rhs[1].data(), size);
        EXPECT_EQ(q[0], q[1]) << "size " << size;
        EXPECT_EQ(rhs[0], rhs[1]) << "size " << size;
    }
}

TEST(KeaLCP, KeptStatesGiveTheColdAnswerOrFallBackToIt)
{
    // Each system is solved cold, then from the states that solved it (which must hold at once
    // and give the same bits), from those states after the right-hand side moved (a held guess
    // satisfies the conditions, so it agrees with the cold answer within the solver's residual;
    // a guess that fails gives the cold answer's bits), and from a wrong guess (which must fall
    // back and pivot exactly as the cold solve).
    MeRandomSeed(901);
    PoolMemory memory;
    int held = 0, moved = 0, fellBack = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // Sizes run from 2 to 15. With two state bits per row, 15 rows use 30 of the 32 bits in a
        // MeU32.
        const int n = 2 + trial % 14;
        std::vector<double> G(n * n);
        for (double& g : G)
            g = Uniform(-1, 1);
        std::vector<float> A(n * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = i == j ? 0.2 + n : 0.0;
                for (int k = 0; k < n; ++k)
                    s += G[i * n + k] * G[j * n + k];
                A[i * n + j] = static_cast<float>(s);
            }
        // Rounds n up to a multiple of 4; for example, n = 5 gives 8. This sizes the vectors
        // passed to the solver.
        const int np = (n + 3) & ~3;
        std::vector<float> b(np, 0.0f), lo(np, 0.0f), hi(np, 0.0f);
        for (int i = 0; i < n; ++i) {
            b[i] = Uniform(-3 * n, 3 * n);
            // A row with i % 3 == 0 is one-sided on [0, inf). Otherwise, i % 5 == 4 makes it
            // unbounded (i = 4, for example), and any other row is boxed.
            lo[i] = i % 3 == 0 ? 0.0f : (i % 5 == 4 ? -1e20f : Uniform(-2, 0));
            hi[i] = i % 3 == 0 || i % 5 == 4 ? 1e20f : Uniform(0, 2);
        }
        // One solve on a freshly factorised matrix (no columns cached); x, states out, result.
        auto solve = [&](const std::vector<float>& rhs, MeU32 guess, std::vector<float>& x, MeU32& out) {
            // Each call resets the pool and builds and factors a fresh matrix, so no solve
            // inherits columns or states from another. out is seeded with the guess and read back
            // afterwards as the final states.
            keaPoolInit(memory.block.data(), static_cast<int>(memory.block.size() * sizeof(float)));
            keaLCPMatrix_PcSparse_x86 m;
            EXPECT_TRUE(m.allocate(n));
            m.epsilon = 0.01f;
            LoadAndFactor(m, A, n);
            out = guess;
            const int used = keaLCPSolve(&m, rhs.data(), lo.data(), hi.data(), 10, &out);
            // Copies np entries, padding included, so the equality checks cover the padding rows
            // too.
            x.assign(m.x, m.x + np);
            return used;
        };
        std::vector<float> cold, warm;
        MeU32 states = 0, out = 0;
        const int coldUsed = solve(b, 0, cold, states);
        // Nothing to warm-start from: the cold solve either ended with every state zero or
        // returned 0.
        if (states == 0 || coldUsed == 0)
            continue;
        // Starting from its own final states, the solve must return 0 and keep those states.
        ASSERT_EQ(solve(b, states, warm, out), 0) << "trial " << trial;
        EXPECT_EQ(out, states);
        ASSERT_EQ(warm, cold) << "trial " << trial;
        ++held;

        std::vector<float> b2 = b;
        // Shifts each right-hand side entry by up to 0.05 n.
        for (int i = 0; i < n; ++i)
            b2[i] += Uniform(-0.05f, 0.05f) * n;
        std::vector<float> cold2;
        MeU32 coldStates2 = 0;
        solve(b2, 0, cold2, coldStates2);
        solve(b2, states, warm, out);
        moved += out == states;
        // A kept guess that differs from the cold states can only agree within the tolerance. If
        // the guess was dropped, or matched the cold states anyway, states and values must be
        // identical.
        if (out == states && coldStates2 != states) {
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(warm[i], cold2[i], 2e-3 * (1 + std::fabs(cold2[i]))) << "trial " << trial << " row " << i;
        } else {
            EXPECT_EQ(out, coldStates2);
            EXPECT_EQ(warm, cold2) << "trial " << trial;
        }

        // Every clamped row at its other bound where it has one, else freed.
        MeU32 wrong = 0;
        for (int i = 0; i < n; ++i) {
            // Row i's state sits in bits 2i and 2i + 1.
            const MeU32 s = (states >> (2 * i)) & 3u;
            // Only state 1 on a row with a finite hi is changed, to 2. Every other row becomes 0.
            // For example, with states 0b0110, row 0 (state 2) becomes 0 and row 1 (state 1)
            // becomes 2 when hi[1] is finite.
            wrong |= (s == 0 ? 0u : (s == 1 && hi[i] < 1e20f ? 2u : 0u)) << (2 * i);
        }
        // An all-zero guess would just repeat the cold start.
        if (wrong == 0)
            continue;
        MeU32 fallbackOut = 0;
        // The wrong guess must fall back and use exactly the cold solve's count, ending at the
        // cold states with the cold values.
        ASSERT_EQ(solve(b, wrong, warm, fallbackOut), coldUsed) << "trial " << trial;
        EXPECT_EQ(fallbackOut, states);
        EXPECT_EQ(warm, cold) << "trial " << trial;
        ++fellBack;
    }
    // Lower bounds on each kind of outcome, so that every branch above was exercised often enough.
    EXPECT_GT(held, 40);
    EXPECT_GT(moved, 10);
    EXPECT_GT(fellBack, 30);
}
