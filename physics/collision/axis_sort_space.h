#pragma once
/// The sweep-and-prune space: object boxes sorted along up to three axes, a pair record for
/// every enabled pair that overlaps on all active axes, and a disabled bit per pair of ids.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "physics/collision/model_pair.h"
#include "physics/collision/space.h"

/// Largest object capacity: pair keys pack two 16-bit ids.
inline constexpr int kMcdAxisSortMaxObjects = 65536;

class McdAxisSortSpace final : public McdSpace {
public:
    /// A space over `axisMask` (1-7) with `maxObjects` (1 .. 65536) ids and `maxPairs` (>= 1)
    /// pair records, changing; null on bad arguments or allocation failure.
    static McdAxisSortSpace* New(McdFrameworkID framework, unsigned axisMask, int maxObjects, int maxPairs);

    void Destroy() override;
    int GetObjectCapacity() override { return capacity_; }
    int GetPairCapacity() override { return maxPairs_; }
    int GetFreeObjectCount() override { return freeCount_; }
    int InsertObject(void* data) override;
    bool RemoveObject(int id) override;
    std::uintptr_t SetUserWord(std::uintptr_t word) override;
    void* GetObjectData(int id) override;
    std::uintptr_t GetUserWord() override { return userWord_; }
    bool SetObjectFlag(int id, bool flag) override;
    bool GetObjectFlag(int id) override;
    McdSpaceUpdateFn SetUpdateFn(McdSpaceUpdateFn fn) override;
    void SetBSphereFn(McdSpaceBSphereFn) override {}
    bool BeginChanges() override
    {
        // Nothing ended, new or removed since the last report: only the phase changes.
        if (endedList_.next == &endedList_ && newList_.next == &newList_ && pendingCount_ == 0 && !IsReporting()) {
            changing_ = 1;
            return true;
        }
        return BeginChangesFully();
    }
    bool EndChanges() override
    {
        if (IsReporting())
            return !RefuseWhileReporting("McdAxisSortSpace::EndChanges");
        changing_ = 0;
        return true;
    }
    bool UpdateObject(int id, void* argument) override;
    bool UpdateAllObjects(void* argument) override
    {
        // Every object frozen: nothing to refresh.
        if (awake_ == 0 && updateFn_ && !IsReporting())
            return true;
        return UpdateAwakeObjects(argument);
    }
    bool IsValidId(int id) override;
    bool SetPairEnabled(int a, int b, bool enable) override;
    bool IsPairEnabled(int a, int b) override;
    bool IsChanging() override { return changing_ != 0; }

    /// One batch of the report (see `McdSpaceGetPairs`).
    int GetPairs(McdSpacePairIterator* iterator, McdPairContainer* container)
    {
        McdPairContainer* c = container;
        c->endedCount = 0;
        c->reserved = 0;
        c->newFirst = c->continuingFirst = c->continuingEnd = c->size;
        if (c->size <= 0 || !c->array)
            return 0;
        // No pair new or ended, and the report order kept: a copy from it.
        if (newList_.next == &newList_ && endedList_.next == &endedList_ && reportValid_)
            return CopyReportOrder(iterator, c);
        return GetPairsFully(iterator, c);
    }

    void SetOutOfPairsCallback(McdSpaceOutOfPairsFn fn) { outOfPairs_ = fn; }
    /// Pairs that began while the pair pool was empty and so went unreported.
    long long GetPairOverflowCount() const { return pairOverflows_; }
    int GetActiveAxisCount() const { return activeAxes_; }
    /// Pair records in use (new, continuing and ended).
    int GetPairCount() const;
    /// The overlap cell of two distinct ids, for checks: bits 0-1 the number of active axes on
    /// which their current boxes overlap (0 when either is not placed), bit 2 disabled.
    unsigned GetCell(int a, int b) const;
    McdFrameworkID GetFramework() const { return framework_; }
    /// The first of `count` ascending values not below `value` (`count` when none is): the
    /// search of the placement index, tuned for values spread over a world.
    static int SortedLowerBound(const MeReal* values, int count, MeReal value);

    /// One end of an object's interval on one axis. The endpoints of an axis live in one
    /// array (two per id, then the low and the high sentinel), linked by index and laid out
    /// again in list order whenever the placement index is rebuilt, so a sweep mostly reads
    /// neighbouring memory. Each also holds its object's bounds on the two other axes
    /// (k + 1 and k + 2, mod 3), so a sweep tests the overlap beyond its axis from the
    /// endpoint it passes. 32 bytes, aligned: one cache line holds an object's two endpoints.
    struct alignas(32) Endpoint {
        std::uint32_t next;
        std::uint32_t prev;
        MeReal value;
        int tag;          ///< 2 x owner id + kind (0 min, 1 max); -1 for a sentinel
        MeReal other[4];  ///< min and max on axis k + 1, then on axis k + 2
    };
    struct Object {
        int id;      ///< its own index when valid, -1 when free
        void* data;  ///< the model
        MeU8 flag;   ///< copy of the update flag
        MeU8 placed; ///< 0 from insertion until its first update places it
    };
    /// 128 bytes: the models a report's reader takes never straddle a cache line.
    struct PairNode {
        PairNode* next;  ///< in the new or ended list
        PairNode* prev;
        McdModelPair pair;
        PairNode* hashNext;
        /// In the pair lists of its two ids: [0] the smaller id's, [1] the larger's.
        PairNode* idNext[2];
        PairNode* idPrev[2];
        std::uint32_t key;  ///< (smaller id << 16) | larger id
        int reportIndex;    ///< its place in the report order while that is kept
    };
    static PairNode* NodeOf(McdModelPair* pair)
    {
        return reinterpret_cast<PairNode*>(reinterpret_cast<char*>(pair) - offsetof(PairNode, pair));
    }
    /// An object's box as its endpoints hold it.
    struct Box {
        MeReal min[3];
        MeReal max[3];
    };

private:
    McdAxisSortSpace() { axisSort_ = this; }
    ~McdAxisSortSpace() override = default;
    bool BeginChangesFully();
    bool UpdateAwakeObjects(void* argument);
    int GetPairsFully(McdSpacePairIterator* iterator, McdPairContainer* container);
    bool Init(McdFrameworkID framework, unsigned axisMask, int maxObjects, int maxPairs);
    void Release();
    bool RefuseWhileReporting(const char* function);

    std::size_t BitIndex(int a, int b) const;
    bool Disabled(int a, int b) const;
    bool OverlapBeyond(int a, int b, int axis) const;
    void Begin(int a, int b);
    void PairBegins(int a, int b);
    void PairEnds(int a, int b);
    void FreeNode(PairNode* node, PairNode** link);
    void BuildReportOrder();
    int CopyReportOrder(McdSpacePairIterator* iterator, McdPairContainer* container)
    {
        McdSpacePairIterator* it = iterator;
        McdPairContainer* c = container;
        // Where the walk would resume: at the iterator's node, else after its bucket.
        int from = reportCount_;
        if (it->node)
            from = static_cast<const PairNode*>(it->node)->reportIndex;
        else if (it->bucket < 0)
            from = 0;
        else if (it->bucket < static_cast<int>(bucketCount_))
            from = bucketStart_[it->bucket + 1];
        const int left = reportCount_ - from;
        const int take = c->size < left ? c->size : left;
        c->newFirst = c->continuingFirst = c->size - take;
        if (take == 0) {
            it->bucket = static_cast<int>(bucketCount_);
            it->node = nullptr;
            return 0;
        }
        // The walk fills the container from its back: the stored order, read forward.
        McdModelPair* const* in = reportOrder_ + (reportCount_ - from - take);
        CopyPointers(c->array + c->newFirst, in, take);
        // The iterator stops after the last record taken: on its successor in the same bucket.
        const int next = from + take;
        it->bucket = reportBucket_[next - 1];
        it->node = next < reportCount_ && reportBucket_[next] == it->bucket ? NodeOf(in[-1]) : nullptr;
        // A full container may have more to follow, as with the walk.
        return take == c->size ? 1 : 0;
    }
    /// A batch's copy, inline: a few dozen pointers cost less than the call to memcpy.
    static void CopyPointers(McdModelPair** out, McdModelPair* const* in, int count)
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
            std::memcpy(out + i, in + i, 4 * sizeof(McdModelPair*));
        if (i + 2 <= count) {
            std::memcpy(out + i, in + i, 2 * sizeof(McdModelPair*));
            i += 2;
        }
        if (i < count)
            out[i] = in[i];
    }
    int WalkBuckets(McdSpacePairIterator* iterator, McdPairContainer* container);
    /// The pair's id on `side` (0 the smaller, 1 the larger).
    static int IdOf(const PairNode* node, int side)
    {
        return static_cast<int>(side == 0 ? node->key >> 16 : node->key & 0xFFFFu);
    }
    static int Side(const PairNode* node, int id) { return IdOf(node, 0) == id ? 0 : 1; }
    /// The pair's other id than `id`.
    static int Partner(const PairNode* node, int id) { return IdOf(node, 1 - Side(node, id)); }
    void LinkToIds(PairNode* node);
    void UnlinkFromIds(PairNode* node);
    PairNode* Find(std::uint32_t key, PairNode*** link);
    Endpoint* End(int axis, int id, int kind) { return &ends_[axis][slots_[axis][2 * id + kind]]; }
    Endpoint* Low(int axis) { return &ends_[axis][2 * capacity_]; }
    Endpoint* High(int axis) { return &ends_[axis][2 * capacity_ + 1]; }
    Endpoint* Next(int axis, const Endpoint* e) { return &ends_[axis][e->next]; }
    Endpoint* Prev(int axis, const Endpoint* e) { return &ends_[axis][e->prev]; }
    std::uint32_t IndexOf(int axis, const Endpoint* e) const
    {
        return static_cast<std::uint32_t>(e - ends_[axis]);
    }
    static int Owner(const Endpoint* e) { return e->tag >> 1; }
    static int KindOf(const Endpoint* e) { return e->tag & 1; }
    static bool IsSentinel(const Endpoint* e) { return e->tag < 0; }
    /// Sets an object's bounds on one axis: its box, its endpoints' values and the copies in
    /// its endpoints on the other axes.
    void SetBounds(int id, int axis, MeReal min, MeReal max);
    void MoveEndpoints(int id, const MeReal min[3], const MeReal max[3]);
    void PlaceEndpoints(int id, const MeReal min[3], const MeReal max[3]);
    bool LongMove(int id, const MeReal min[3], const MeReal max[3]) const;
    void RebuildIndex();
    /// Lays the list out in array order; returns its length.
    std::uint32_t LayOut(int axis);
    bool DriftedFar() const;
    int IndexLowerBound(int axis, MeReal value) const;
    Endpoint* FirstFrom(int axis, MeReal value, bool above);
    int Overlapping(int id, const MeReal min[3], const MeReal max[3]);
    void MinUp(int axis, Endpoint* e, bool skipStamped);
    void MinDown(int axis, Endpoint* e, const MeReal* skipAbove);
    void MaxUp(int axis, Endpoint* e, const MeReal* skipBelow);
    void MaxDown(int axis, Endpoint* e, bool skipStamped);
    void NextStamp();
    void RefreshObject(Object* object, void* argument);
    void Unlink(int axis, Endpoint* e);
    void InsertBefore(int axis, Endpoint* e, Endpoint* at);
    void InsertAfter(int axis, Endpoint* e, Endpoint* at);
    static void ListUnlink(PairNode* n);
    static void ListPush(PairNode* head, PairNode* n);

    MeU8 activeAxes_ = 0;
    MeU8 axisMask_ = 0;
    McdFramework* framework_ = nullptr;
    Object* objects_ = nullptr;
    Endpoint* ends_[3] = {nullptr, nullptr, nullptr};
    void* endsBlock_[3] = {nullptr, nullptr, nullptr};  ///< as allocated, before alignment
    std::uint32_t* slots_[3] = {nullptr, nullptr, nullptr};  ///< per axis: the place of endpoint 2 x id + kind
    Endpoint* layOut_ = nullptr;  ///< room for one axis's endpoints while they are laid out
    long long movesSinceLayOut_ = 0;
    int* freeIds_ = nullptr;
    int freeCount_ = 0;
    int capacity_ = 0;
    int* pendingIds_ = nullptr;
    int pendingCount_ = 0;
    std::uint32_t* stamps_ = nullptr;  ///< per id: marks of one move or placement
    std::uint32_t stamp_ = 0;
    MeFixedPool pairPool_;
    std::uint32_t* updateBits_ = nullptr;
    int updateWords_ = 0;
    PairNode** buckets_ = nullptr;
    std::uint32_t bucketCount_ = 0;
    // Every pair record in report order (bucket by bucket, each bucket's chain in order),
    // stored last first, as batches fill containers from the back; and per bucket the place in
    // report order of its first record (one entry more than the buckets). Kept until a record
    // joins or leaves a bucket.
    McdModelPair** reportOrder_ = nullptr;
    int* reportBucket_ = nullptr;  ///< per place in report order: its record's bucket
    int* bucketStart_ = nullptr;
    int reportCount_ = 0;
    bool reportValid_ = false;
    int awake_ = 0;  ///< update flags set
    int maxPairs_ = 0;
    Box* boxes_ = nullptr;              ///< per id
    PairNode** idPairs_ = nullptr;      ///< per id: its pair records (any state)
    std::uint32_t* disabledBits_ = nullptr;  ///< one bit per unordered pair of ids
    // A sorted index per axis for placing objects: the endpoints (2 x id + kind) in list order
    // and their values when it was last rebuilt. An object indexed then and moved only a
    // little since lies within `drift_` of its entries; objects placed (or moved far) since
    // are listed in `placedSince_` instead.
    int* indexEntries_[3] = {nullptr, nullptr, nullptr};
    MeReal* indexValues_[3] = {nullptr, nullptr, nullptr};
    int indexCount_[3] = {0, 0, 0};
    /// Per axis the min entries alone, with their object's bounds on the two other axes as
    /// they were at the rebuild, so a placement's query reads them in one sweep of memory.
    struct Start {
        MeReal value;
        int id;
        MeReal other[4];  ///< min and max on axis k + 1, then on axis k + 2
    };
    Start* starts_[3] = {nullptr, nullptr, nullptr};
    MeReal* startValues_[3] = {nullptr, nullptr, nullptr};
    int startCount_[3] = {0, 0, 0};
    Box* indexedBoxes_ = nullptr;      ///< per id: its box when indexed
    MeU8* indexStates_ = nullptr;      ///< per id: 1 its entries hold, 2 listed as placed since, 0 neither
    MeReal drift_[3] = {0, 0, 0};      ///< bound on how far indexed endpoints moved since
    int* placedSince_ = nullptr;       ///< ids placed or moved far since the rebuild
    Box* sinceBoxes_ = nullptr;        ///< their boxes, kept with `boxes_`, so a query reads them in order
    int* sinceSlots_ = nullptr;        ///< per id listed: its place in `placedSince_`
    int placedSinceCount_ = 0;
    int indexed_ = 0;  ///< endpoints an index covers
    MeReal maxLength_[3] = {0, 0, 0};  ///< bound on every placed object's interval length
    int* found_ = nullptr;              ///< ids found by a query
    int* disabledCounts_ = nullptr;     ///< per id: its pairs with the disabled bit set
    McdSpaceUpdateFn updateFn_ = nullptr;
    int changing_ = 0;
    std::uintptr_t userWord_ = 0;
    PairNode newList_;
    PairNode endedList_;
    McdSpaceOutOfPairsFn outOfPairs_ = nullptr;
    long long pairOverflows_ = 0;
};

/// `McdAxisSortSpace::New` as a plain function.
McdSpaceID McdAxisSortSpaceNew(McdFrameworkID framework, unsigned axisMask, int maxObjects, int maxPairs);

// The step calls of space.h: an axis-sort space's methods run directly (the class is final).

inline int McdSpaceBeginChanges(McdSpaceID space)
{
    McdAxisSortSpace* s = space->AxisSort();
    return (s ? s->BeginChanges() : space->BeginChanges()) ? 1 : 0;
}

inline int McdSpaceEndChanges(McdSpaceID space)
{
    McdAxisSortSpace* s = space->AxisSort();
    return (s ? s->EndChanges() : space->EndChanges()) ? 1 : 0;
}

inline int McdSpaceUpdate(McdSpaceID space)
{
    McdAxisSortSpace* s = space->AxisSort();
    return (s ? s->UpdateAllObjects(nullptr) : space->UpdateAllObjects(nullptr)) ? 1 : 0;
}

inline int McdSpaceGetPairs(McdSpaceID space, McdSpacePairIterator* iterator, McdPairContainer* container)
{
    if (McdAxisSortSpace* s = space ? space->AxisSort() : nullptr)
        return s->GetPairs(iterator, container);
    return McdAxisSortGetPairs(space, iterator, container);
}
