// The collision space against Bullet's incremental sweep and prune (btAxisSweep3) and its
// dynamic-tree broad phase (btDbvtBroadphase), on three kinds of motion of N objects (spheres
// and boxes) in a cube:
//   Resting: nothing moves. Our models are frozen, as the dynamics bridge freezes resting
//     bodies; Bullet is given no box updates, as its world skips inactive objects. A sample is
//     many steps, since one costs little more than a reading of the clock.
//   Moving: every object moves coherently and bounces off the walls; 1 % teleport each step.
//   Churn: half of them frozen, the other half moving, 1 % of the moving ones teleporting,
//     and 5 % of all objects removed and inserted again elsewhere each step.
// A step of each side is its box updates, its broad phase's own pass and a walk over every
// pair that reads both objects (ours: the new and continuing pairs batch by batch, as the
// dynamics bridge takes them; Bullet's: its pair array). The sides take turns at going first,
// and each is timed on the thread's CPU clock. The counters give both times per step and the
// ratio ours / Bullet from the summed times (below 1 = ours faster).
//
// Both answers are checked at every sample against a plain sort along one axis: our pairs
// must be exactly the pairs of overlapping boxes (touching included); Bullet's must include
// all of them, and its others must be pairs whose boxes do not overlap (its axis sweep
// quantises boxes outward, its tree keeps pairs that drifted apart until its incremental
// clean-up reaches them). A case where either side's answer is wrong is invalid: it fails with
// the count of wrong steps instead of giving a ratio.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_timing.h"
#include "physics/collision/collision.h"
#include "physics/dynamics/me_message.h"
#include "physics/dynamics/me_random.h"

namespace {

enum class Motion { Resting, Moving, Churn };

using PairList = std::vector<std::pair<int, int>>;

float Uniform(float lo, float hi)
{
    return lo + (hi - lo) * static_cast<float>(MeRandom()) / static_cast<float>(MeRANDOM_MAX);
}

struct Object {
    MeMatrix4 transform;
    float half[3];
    float velocity[3];
    bool frozen;
    McdModelID model;
    btBroadphaseProxy* proxy;
};

class Scene {
public:
    Scene(int n, bool tree, Motion motion) : n_(n), tree_(tree), motion_(motion), objects_(static_cast<size_t>(n))
    {
        MeRandomSeed(777);
        side_ = 1.2f * std::cbrt(static_cast<float>(n));
        churn_ = motion == Motion::Churn ? n / 20 : 0;
        teleports_ = motion == Motion::Resting ? 0 : (n / 200 > 0 ? n / 200 : 1);

        framework_ = McdInitEngineFramework(n, 0);
        space_ = McdAxisSortCreate(framework_, 7, n + churn_, 40 * n);
        const btVector3 lo(-side_ - 4, -side_ - 4, -side_ - 4), hi(side_ + 4, side_ + 4, side_ + 4);
        if (tree)
            bullet_ = new btDbvtBroadphase();
        else
            bullet_ = new btAxisSweep3(lo, hi, static_cast<unsigned short>(n + 16), nullptr, true);
        config_ = new btDefaultCollisionConfiguration();
        dispatcher_ = new btCollisionDispatcher(config_);

        sphere_ = McdSphereCreate(framework_, 0.6f);
        for (int i = 0; i < 3; ++i)
            boxes_.push_back(McdBoxCreate(framework_, 0.6f + 0.4f * i, 1.0f, 1.4f - 0.3f * i));
        for (int i = 0; i < n; ++i) {
            Object& o = objects_[static_cast<size_t>(i)];
            McdGeometryID g = i % 4 == 0 ? sphere_ : boxes_[static_cast<size_t>(i % 3)];
            o.model = McdModelCreate(g);
            index_[o.model] = i;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    o.transform[r][c] = r == c ? 1.0f : 0.0f;
            McdModelSetTransformPtr(o.model, o.transform);
            o.frozen = motion == Motion::Resting || (motion == Motion::Churn && i % 2 == 0);
            for (int k = 0; k < 3; ++k) {
                o.velocity[k] = o.frozen ? 0.0f : Uniform(-0.05f, 0.05f);
                o.transform[3][k] = Uniform(-side_, side_);
            }
            Extents(o, g);
            McdSpaceInsertModel(space_, o.model);
            o.proxy = bullet_->createProxy(Min(o), Max(o), 0, &o, 1, -1, dispatcher_);
        }
        McdSpaceUpdate(space_);
        for (Object& o : objects_)
            if (o.frozen)
                McdSpaceFreezeModel(o.model);
        // Both sides settle: every pair reported once as new, Bullet's tree moves its resting
        // leaves to its fixed set.
        for (int s = 0; s < 3; ++s) {
            Ours(false);
            Bullet(false);
        }
        ours_.reserve(static_cast<size_t>(40 * n));
        theirs_.reserve(static_cast<size_t>(40 * n));
    }

    ~Scene()
    {
        for (Object& o : objects_) {
            McdSpaceRemoveModel(o.model);
            McdModelDestroy(o.model);
            bullet_->destroyProxy(o.proxy, dispatcher_);
        }
        McdSpaceDestroy(space_);
        McdGeometryDestroy(sphere_);
        for (McdGeometryID g : boxes_)
            McdGeometryDestroy(g);
        McdTerm(framework_);
        delete bullet_;
        delete dispatcher_;
        delete config_;
    }

    /// Steps the scene `steps` times (a resting scene is the same at every step) and adds each
    /// side's thread CPU seconds. Returns false when an answer is wrong.
    bool Sample(int steps, bool oursFirst, double* ours, double* theirs)
    {
        Move();
        for (int side = 0; side < 2; ++side) {
            const bool mine = (side == 0) == oursFirst;
            const double t0 = ThreadCpuSeconds();
            for (int s = 0; s < steps; ++s)
                mine ? Ours(s == 0) : Bullet(s == 0);
            const double t = ThreadCpuSeconds() - t0;
            *(mine ? ours : theirs) += t;
        }
        return Check();
    }

    size_t Pairs() const { return ours_.size(); }
    size_t BulletPairs() const { return theirs_.size(); }

private:
    // The motion itself, shared by both and not timed.
    void Move()
    {
        moved_.clear();
        for (int i = 0; i < n_; ++i) {
            Object& o = objects_[static_cast<size_t>(i)];
            if (o.frozen)
                continue;
            for (int k = 0; k < 3; ++k) {
                float& p = o.transform[3][k];
                p += o.velocity[k];
                if (std::fabs(p) > side_)
                    o.velocity[k] = -o.velocity[k];
            }
            moved_.push_back(i);
        }
        const int moving = motion_ == Motion::Churn ? n_ / 2 : n_;
        for (int t = 0; t < teleports_; ++t) {
            const int pick = MeRandom() % moving;
            Object& o = objects_[static_cast<size_t>(motion_ == Motion::Churn ? 2 * pick + 1 : pick)];
            for (int k = 0; k < 3; ++k)
                o.transform[3][k] = Uniform(-side_, side_);
        }
        churned_.clear();
        for (int c = 0; c < churn_; ++c) {
            const int i = MeRandom() % n_;
            Object& o = objects_[static_cast<size_t>(i)];
            for (int k = 0; k < 3; ++k)
                o.transform[3][k] = Uniform(-side_, side_);
            churned_.push_back(i);
        }
    }

    // One step; only the first of a sample takes the motion (the others see it again).
    void Ours(bool fresh)
    {
        for (int i : fresh ? churned_ : none_) {
            Object& o = objects_[static_cast<size_t>(i)];
            if (McdSpaceRemoveModel(o.model))
                McdSpaceInsertModel(space_, o.model);
        }
        McdSpaceUpdate(space_);
        for (int i : fresh ? churned_ : none_)
            if (objects_[static_cast<size_t>(i)].frozen)
                McdSpaceFreezeModel(objects_[static_cast<size_t>(i)].model);
        McdSpaceEndChanges(space_);
        ours_.clear();
        McdModelPair* batch[256];
        McdPairContainer c;
        McdPairContainerInit(&c, batch, 256);
        McdSpacePairIterator it;
        McdSpacePairIteratorInit(space_, &it);
        int more = 1;
        while (more) {
            more = McdSpaceGetPairs(space_, &it, &c);
            // The batch's bounds in locals, as Bullet's loop below holds its count and array.
            McdModelPair* const* array = c.array;
            const int end = c.continuingEnd;
            for (int i = c.newFirst; i < end; ++i)
                ours_.emplace_back(reinterpret_cast<std::uintptr_t>(array[i]->model1),
                                   reinterpret_cast<std::uintptr_t>(array[i]->model2));
        }
        McdSpaceBeginChanges(space_);
    }

    void Bullet(bool fresh)
    {
        for (int i : fresh ? churned_ : none_) {
            Object& o = objects_[static_cast<size_t>(i)];
            bullet_->destroyProxy(o.proxy, dispatcher_);
            o.proxy = bullet_->createProxy(Min(o), Max(o), 0, &o, 1, -1, dispatcher_);
        }
        for (int i : fresh ? moved_ : none_) {
            Object& o = objects_[static_cast<size_t>(i)];
            bullet_->setAabb(o.proxy, Min(o), Max(o), dispatcher_);
        }
        bullet_->calculateOverlappingPairs(dispatcher_);
        btOverlappingPairCache* cache = bullet_->getOverlappingPairCache();
        const int count = cache->getNumOverlappingPairs();
        const btBroadphasePair* array = count ? cache->getOverlappingPairArrayPtr() : nullptr;
        theirs_.clear();
        for (int p = 0; p < count; ++p)
            theirs_.emplace_back(reinterpret_cast<std::uintptr_t>(array[p].m_pProxy0->m_clientObject),
                                 reinterpret_cast<std::uintptr_t>(array[p].m_pProxy1->m_clientObject));
    }

    bool Overlap(int a, int b) const
    {
        const Object& p = objects_[static_cast<size_t>(a)];
        const Object& q = objects_[static_cast<size_t>(b)];
        for (int k = 0; k < 3; ++k)
            if (p.transform[3][k] - p.half[k] > q.transform[3][k] + q.half[k] ||
                q.transform[3][k] - q.half[k] > p.transform[3][k] + p.half[k])
                return false;
        return true;
    }

    // The overlapping pairs by a sort on x, each (smaller index, larger), sorted.
    PairList Reference() const
    {
        std::vector<int> order(static_cast<size_t>(n_));
        for (int i = 0; i < n_; ++i)
            order[static_cast<size_t>(i)] = i;
        auto lo = [&](int i) {
            const Object& o = objects_[static_cast<size_t>(i)];
            return o.transform[3][0] - o.half[0];
        };
        auto hi = [&](int i) {
            const Object& o = objects_[static_cast<size_t>(i)];
            return o.transform[3][0] + o.half[0];
        };
        std::sort(order.begin(), order.end(), [&](int a, int b) { return lo(a) < lo(b); });
        PairList pairs;
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size() && lo(order[j]) <= hi(order[i]); ++j)
                if (Overlap(order[i], order[j]))
                    pairs.emplace_back(std::min(order[i], order[j]), std::max(order[i], order[j]));
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    bool Check()
    {
        const PairList truth = Reference();
        PairList mine, theirs;
        for (const auto& [a, b] : ours_) {
            const int i = index_.at(reinterpret_cast<McdModelID>(a)), j = index_.at(reinterpret_cast<McdModelID>(b));
            mine.emplace_back(std::min(i, j), std::max(i, j));
        }
        std::sort(mine.begin(), mine.end());
        for (const auto& [a, b] : theirs_) {
            const Object* base = objects_.data();
            const int i = static_cast<int>(reinterpret_cast<const Object*>(a) - base);
            const int j = static_cast<int>(reinterpret_cast<const Object*>(b) - base);
            if (Overlap(i, j))
                theirs.emplace_back(std::min(i, j), std::max(i, j));
        }
        std::sort(theirs.begin(), theirs.end());
        return mine == truth && theirs == truth;
    }

    static void Extents(Object& o, McdGeometryID g)
    {
        if (McdGeometryGetTypeId(g) == kMcdSphereType) {
            o.half[0] = o.half[1] = o.half[2] = McdSphereGetRadius(g);
            return;
        }
        const MeReal* h = McdBoxGetHalfExtents(g);
        for (int k = 0; k < 3; ++k)
            o.half[k] = h[k];
    }
    static btVector3 Min(const Object& o)
    {
        return btVector3(o.transform[3][0] - o.half[0], o.transform[3][1] - o.half[1], o.transform[3][2] - o.half[2]);
    }
    static btVector3 Max(const Object& o)
    {
        return btVector3(o.transform[3][0] + o.half[0], o.transform[3][1] + o.half[1], o.transform[3][2] + o.half[2]);
    }

    int n_;
    bool tree_;
    Motion motion_;
    float side_ = 0;
    int churn_ = 0;
    int teleports_ = 0;
    std::vector<Object> objects_;
    std::unordered_map<McdModelID, int> index_;
    std::vector<int> moved_, churned_;
    const std::vector<int> none_;
    McdFrameworkID framework_ = nullptr;
    McdSpaceID space_ = nullptr;
    McdGeometryID sphere_ = nullptr;
    std::vector<McdGeometryID> boxes_;
    btBroadphaseInterface* bullet_ = nullptr;
    btDefaultCollisionConfiguration* config_ = nullptr;
    btCollisionDispatcher* dispatcher_ = nullptr;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ours_, theirs_;
};

void Run(benchmark::State& state, Motion motion)
{
    MeSetWarningHandler(MeNullMessageHandler);
    const int n = static_cast<int>(state.range(0));
    const bool tree = state.range(1) != 0;
    Scene scene(n, tree, motion);
    state.SetLabel(tree ? "btDbvtBroadphase" : "btAxisSweep3");
    // A resting step costs about as much as reading the clock: a sample is many of them.
    const int steps = motion == Motion::Resting ? std::max(1, 100000 / n) : 1;
    double ours = 0, theirs = 0;
    long long samples = 0, wrong = 0;
    double pairs = 0, bulletPairs = 0;
    for (auto _ : state) {
        const double before = ours;
        wrong += scene.Sample(steps, samples % 2 == 0, &ours, &theirs) ? 0 : 1;
        state.SetIterationTime(ours - before);
        pairs += static_cast<double>(scene.Pairs());
        bulletPairs += static_cast<double>(scene.BulletPairs());
        ++samples;
    }
    if (samples == 0)
        return;
    const double perStep = 1e6 / static_cast<double>(samples * steps);
    state.counters["ours_us"] = ours * perStep;
    state.counters["bullet_us"] = theirs * perStep;
    state.counters["ratio_ours_over_bullet_time"] = theirs > 0 ? ours / theirs : 0;
    state.counters["pairs"] = pairs / static_cast<double>(samples);
    state.counters["bullet_pairs"] = bulletPairs / static_cast<double>(samples);
    if (wrong > 0)
        state.SkipWithError(("invalid: " + std::to_string(wrong) + " of " + std::to_string(samples) +
                             " samples gave a wrong pair set")
                                .c_str());
}

void BM_SpaceResting(benchmark::State& state)
{
    Run(state, Motion::Resting);
}

void BM_SpaceMoving(benchmark::State& state)
{
    Run(state, Motion::Moving);
}

void BM_SpaceChurn(benchmark::State& state)
{
    Run(state, Motion::Churn);
}

// A fixed number of samples: the time Google Benchmark sees is ours alone, per sample.
BENCHMARK(BM_SpaceResting)->ArgsProduct({{100, 500, 2000}, {0, 1}})->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpaceMoving)->ArgsProduct({{100, 500, 2000}, {0, 1}})->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpaceChurn)->ArgsProduct({{100, 500, 2000}, {0, 1}})->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
