// Cost of taking a world apart, per destroyed item, as the world grows (300, 1200, 4800
// bodies). Every fourth body is joined to the next by a ball joint, made first (as a station's
// parts are joined before anything touches). Each body rests on the ground through a contact
// group of four contacts, and every other body touches the next one through a second group of
// four. The groups and contacts are made and some contacts remade in a shuffled order, as
// steps of play leave them. Timed, in the thread's CPU time, one of:
// - groups: every contact group of the world given back at once (the bridge's call when the
//   world has no room for a joint); per group;
// - bodies: every body destroyed, in a shuffled order; per body;
// - unlink: every body unlinked from its collision model (its groups destroyed), in a
//   shuffled order; per body.
// Every run starts with cold caches (a large buffer is written first), so that the smaller
// worlds are not favoured by fitting in them: a flat ns_per_item across the sizes is then the
// mark of a constant cost per item.

#include "bench/bench_timing.h"
#include "physics/collision/collision.h"
#include "physics/collision/dt_bridge.h"
#include "physics/dynamics/dynamics.h"
#include "physics/dynamics/me_message.h"
#include "physics/dynamics/me_random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int ContactsPerGroup = 4;

template <typename T>
void Shuffle(std::vector<T>& v)
{
    for (size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[static_cast<size_t>(MeRandom()) % i]);
}

class Pile {
public:
    Pile(int n, bool withModels)
    {
        MeRandomSeed(4242);
        world = MdtWorldCreate(n, n * 8 + 16);
        if (withModels) {
            framework_ = McdInitEngineFramework(n, 0);
            sphere_ = McdSphereCreate(framework_, 0.5f);
        }
        for (int i = 0; i < n; ++i) {
            MdtBody* b = MdtBodyCreate(world);
            MdtBodyEnable(b);
            bodies.push_back(b);
            if (withModels) {
                McdModelID m = McdModelCreate(sphere_);
                McdModelSetBody(m, b);
                models.push_back(m);
            }
        }
        for (int i = 0; i + 1 < n; i += 4) {
            MdtConstraint* j = MdtBallJointCreate(world);
            MdtConstraintSetBodies(j, bodies[static_cast<size_t>(i)], bodies[static_cast<size_t>(i + 1)]);
            MdtConstraintEnable(j);
        }
        std::vector<std::pair<int, int>> touching;
        for (int i = 0; i < n; ++i) {
            touching.emplace_back(i, -1);
            if (i % 2 == 0 && i + 1 < n)
                touching.emplace_back(i, i + 1);
        }
        Shuffle(touching);
        std::vector<MdtConstraint*> groups;
        for (auto [a, b] : touching) {
            MdtConstraint* g = MdtContactGroupCreate(world);
            MdtConstraintSetBodies(g, bodies[static_cast<size_t>(a)], b < 0 ? nullptr : bodies[static_cast<size_t>(b)]);
            MdtConstraintSetKey(g, -(a * 32768 + b + 1));
            groups.push_back(g);
        }
        std::vector<MdtConstraint*> fill;
        for (MdtConstraint* g : groups)
            for (int k = 0; k < ContactsPerGroup; ++k)
                fill.push_back(g);
        Shuffle(fill);
        for (size_t i = 0; i < fill.size(); ++i) {
            MdtContactGroupCreateContact(fill[i]);
            if (i % 29 == 0)
                MdtBallJointCreate(world);  // a spare record between them, kept
        }
        // A quarter of the contacts end and come back, in another order.
        Shuffle(groups);
        for (size_t i = 0; i < groups.size(); i += 2) {
            MdtConstraint* g = groups[i];
            MdtContactGroupDestroyContact(g, MdtContactGroupGetFirst(g));
            MdtContactGroupDestroyContact(g, MdtContactGroupGetFirst(g));
        }
        for (size_t i = 0; i < groups.size(); i += 2) {
            MdtContactGroupCreateContact(groups[i]);
            MdtContactGroupCreateContact(groups[i]);
        }
        for (MdtConstraint* g : groups)
            MdtConstraintEnable(g);
        groupCount = static_cast<int>(groups.size());
    }
    ~Pile()
    {
        for (McdModelID m : models) {
            McdModelSetBody(m, nullptr);
            McdModelDestroy(m);
        }
        if (sphere_)
            McdGeometryDestroy(sphere_);
        if (framework_)
            McdTerm(framework_);
        MdtWorldDestroy(world);
    }
    Pile(const Pile&) = delete;
    Pile& operator=(const Pile&) = delete;

    MdtWorld* world = nullptr;
    std::vector<MdtBody*> bodies;
    std::vector<McdModelID> models;
    int groupCount = 0;

private:
    McdFrameworkID framework_ = nullptr;
    McdGeometryID sphere_ = nullptr;
};

enum class Undo { Groups, Bodies, Unlink };

// Writes more than the largest world's records, so that none of them is left in a cache.
void EvictCaches()
{
    static std::vector<char> sweep(std::size_t{128} << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64)
        sweep[i] = static_cast<char>(sweep[i] + 1);
    benchmark::ClobberMemory();
}

void BM_TakeApart(benchmark::State& state, Undo what)
{
    const int n = static_cast<int>(state.range(0));
    double seconds = 0;
    double items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pile = std::make_unique<Pile>(n, what == Undo::Unlink);
        std::vector<MdtBody*> bodies = pile->bodies;
        std::vector<McdModelID> models = pile->models;
        Shuffle(bodies);
        Shuffle(models);
        EvictCaches();
        const double start = ThreadCpuSeconds();
        switch (what) {
        case Undo::Groups:
            items += McdDtBridgeDestroyContactGroups(pile->world);
            break;
        case Undo::Bodies:
            for (MdtBody* b : bodies)
                MdtBodyDestroy(b);
            items += n;
            break;
        case Undo::Unlink:
            for (McdModelID m : models)
                McdModelSetBody(m, nullptr);
            items += n;
            break;
        }
        const double spent = ThreadCpuSeconds() - start;
        seconds += spent;
        state.SetIterationTime(spent);
        benchmark::DoNotOptimize(MdtWorldGetConstraintCount(pile->world));
        pile.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_item"] = items > 0 ? seconds / items * 1e9 : 0;
    state.counters["items"] = state.iterations() > 0 ? items / static_cast<double>(state.iterations()) : 0;
}

void Register()
{
    const std::pair<const char*, Undo> cases[] = {
        {"take_apart/groups", Undo::Groups}, {"take_apart/bodies", Undo::Bodies}, {"take_apart/unlink", Undo::Unlink}};
    for (auto [name, what] : cases)
        benchmark::RegisterBenchmark(name, [what = what](benchmark::State& st) { BM_TakeApart(st, what); })
            ->Arg(300)
            ->Arg(1200)
            ->Arg(4800)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv)
{
    MeSetInfoHandler(MeNullMessageHandler);
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
