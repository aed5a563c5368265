// Pools of shared vertex and index buffers.
//
// Allocation. A request walks the pools of its layout (format and dynamic
// flag; index pools match on the flag only). In each pool the best fit among
// the free ranges is the one with the smallest excess below 65536; an exact
// fit ends the walk. A pool with no fitting free range but enough tail space
// is the fallback when nothing better was found. A free range that is too
// large is split and its rest stays free; a tail request takes a new range at
// the pool's used count. No pool at all makes a new one.
//
// Invariants: a pool's ranges are its children in buffer order, they tile
// [0, used) without gaps, no two free ranges are neighbours after a free, and
// the pool's used count never falls (the tail is handed out once).

#include "engine/render/qnvertex_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/render/qndisplay.h"

namespace {

// Element capacities of new pools: a dynamic vertex pool holds 10000 vertices, and a static vertex
// pool or any index pool holds 65536, each raised to the request when the request is larger.
// kMaxPoolElements caps one request, and kFitBound is the excess at or above which a free range is
// not taken.
constexpr std::uint32_t kDynamicVertexCapacity = 10000;
constexpr std::uint32_t kStaticVertexCapacity = 65536;
constexpr std::uint32_t kIndexCapacity = 65536;
constexpr std::uint32_t kMaxPoolElements = 65536;
constexpr std::uint32_t kFitBound = 65536;

// Every buffer is write-only. Dynamic buffers add the dynamic flag, and when the display mode
// lacks hardware vertex processing every buffer is also marked for software processing.
std::uint32_t BufferUsage(bool dynamic) {
    std::uint32_t usage = D3DUSAGE_WRITEONLY;
    if (dynamic) usage |= D3DUSAGE_DYNAMIC;
    if (!QNGRFDEV::CurrentMode->Granted.HardwareVertexProcessing) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

// Static buffers lock with no flags. A dynamic lock that starts at 0 and covers at least the used
// count discards the whole buffer, and any other dynamic lock uses no-overwrite. Example: with 300
// used, a lock of 0 for 300 discards, while a lock at 100 for 50 does not.
std::uint32_t LockFlags(bool dynamic, std::uint32_t first, std::uint32_t count, std::uint32_t used) {
    if (!dynamic) return 0;
    return (first == 0 && count >= used) ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
}

// Ranges are a pool's children, so sibling links give the neighbouring ranges in buffer order.
QNVBUF* NextRange(QNVBUF* r) { return static_cast<QNVBUF*>(r->Next()); }
QNVBUF* PrevRange(QNVBUF* r) { return static_cast<QNVBUF*>(r->Prev()); }

// Merges the run of free ranges that r belongs to into its earliest member.
void MergeFreeRun(QNVBUF* r) {
    while (PrevRange(r) && PrevRange(r)->IsFree) r = PrevRange(r);
    // Counts add because neighbouring ranges are contiguous. The loop stops at the first range in
    // use or at the end of the pool.
    while (QNVBUF* next = NextRange(r)) {
        if (!next->IsFree) break;
        r->First = std::min(r->First, next->First);
        r->Count += next->Count;
        QNITEM::Destroy(next);
    }
}

// Gives the range a zero-filled CPU copy of Count × ElementSize bytes, for example 3200 bytes for
// 100 vertices of stride 32. Used restarts at 0, so nothing of it is drawn, uploaded or rebuilt
// until it is written.
void HandOut(QNVBUF* r, std::uint32_t base) {
    r->Copy.reset(new std::uint8_t[std::size_t(r->Count) * r->ElementSize]());
    r->IsFree = 0;
    r->Used = 0;
    r->BaseVertex = base;
}

// Shrinks a free range to count elements and leaves the rest free behind it.
void Split(QNVBUF* r, std::uint32_t count) {
    // Example: a free range at 40 with 100 elements, split for 30, leaves r covering 40 to 70 and
    // a free rest at 70 with 70 elements.
    auto* rest = new QNVBUF;
    rest->First = r->First + count;
    rest->Count = r->Count - count;
    rest->ElementSize = r->ElementSize;
    rest->IsFree = 1;
    r->Count = count;
    r->IsFree = 0;  // r is being handed out, so the rest merges only with what follows
    r->InsertAfter(rest);
    MergeFreeRun(rest);
}

// A tail range starts at the pool's used count and is appended last, which keeps the children in
// buffer order because the tail lies past every existing range.
QNVBUF* NewTailRange(QNITEM& pool, std::uint32_t first, std::uint32_t count, std::uint32_t size) {
    auto* r = new QNVBUF;
    r->First = first;
    r->Count = count;
    r->ElementSize = size;
    pool.AddChild(r);
    return r;
}

// A request of zero or of more than 65536 elements throws before any pool is searched or created.
void CheckRequest(std::uint32_t count) {
    if (count == 0 || count > kMaxPoolElements)
        throw QNDISPLAY::EXC(D3DERR_INVALIDCALL, "Buffer request of %u elements does not fit a pool.", count);
}

}  // namespace

// Elements needed to draw n primitives. Example: 5 triangles need 15 list elements but 7 strip or
// fan elements. An unknown type needs 0.
std::uint32_t ElementsForPrimitives(std::uint32_t type, std::uint32_t n) {
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return n == 0 ? 0 : n + 2;
    default: return 0;
    }
}

// The inverse of ElementsForPrimitives, dropping partial primitives. Example: 8 list elements make
// 2 triangles and 8 strip elements make 6. Too few elements give 0.
std::uint32_t PrimitivesForElements(std::uint32_t type, std::uint32_t n) {
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n > 1 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST: return n / 3;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return n >= 3 ? n - 2 : 0;
    default: return 0;
    }
}

// Index of corner k (0 to 2) of primitive i. Odd strip triangles take their corners in reverse: i
// = 1 gives idx[3], idx[2], idx[1]. Fan triangles always start at idx[0]. Point lists return i
// without reading idx.
std::uint32_t PrimitiveVertex(std::uint32_t type, std::uint32_t i, std::uint32_t k, const std::uint16_t* idx) {
    switch (type) {
    case D3DPT_POINTLIST: return i;
    case D3DPT_LINELIST: return idx[2 * i + k];
    case D3DPT_LINESTRIP: return idx[i + k];
    case D3DPT_TRIANGLELIST: return idx[3 * i + k];
    case D3DPT_TRIANGLESTRIP: return (i % 2 == 0) ? idx[i + k] : idx[i - k + 2];
    case D3DPT_TRIANGLEFAN: return k == 0 ? idx[0] : idx[i + k];
    default: return 0;
    }
}

// Byte size of each vertex kind before its texture coordinates. Kinds 5 and above give 0.
std::uint32_t VertexKindSize(std::uint32_t kind) {
    static const std::uint32_t sizes[5] = {20, 24, 16, 24, 40};
    return kind < 5 ? sizes[kind] : 0;
}

std::uint32_t VertexKindFlags(std::uint32_t kind) {
    static const std::uint32_t flags[5] = {
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE, D3DFVF_XYZ | D3DFVF_DIFFUSE,
        D3DFVF_XYZ | D3DFVF_NORMAL, D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL};
    return kind < 5 ? flags[kind] : 0;
}

// Each set adds 256, the texture-count field of the flexible vertex format. With one coordinate
// per set, every set is also marked one-dimensional; other coordinate counts leave the size bits
// unset. Example: kind 3 with 2 sets is its flags plus 512.
std::uint32_t VertexFormat(std::uint32_t kind, std::uint32_t sets, std::uint32_t coords) {
    std::uint32_t fvf = VertexKindFlags(kind) + sets * 256;
    if (coords == 1)
        for (std::uint32_t s = 0; s < sets; ++s) fvf |= D3DFVF_TEXCOORDSIZE1(int(s));
    return fvf;
}

// ---- device buffers ----

void QNVERTEXBUFFER::Create(std::uint32_t capacity, std::uint32_t kind, std::uint32_t sets, std::uint32_t coords,
                            bool dynamic) {
    Release();
    Used = 0;
    Capacity = capacity;
    Kind = kind;
    Sets = sets;
    Coords = coords;
    Dynamic = dynamic ? 1 : 0;
    // The stride is the kind's size plus 4 bytes per coordinate per set. Example: kind 2 (16
    // bytes) with 2 sets of 2 coordinates gives 32 bytes, so a 10000-vertex pool is 320000 bytes.
    Stride = VertexKindSize(kind) + sets * coords * 4;
    Size = capacity * Stride;
    Usage = BufferUsage(dynamic);
    Fvf = VertexFormat(kind, sets, coords);
    // Dynamic buffers go to the default pool and static ones to the managed pool.
    // ReleaseDynamicBuffers and RebuildDynamicBuffers act only on the dynamic ones.
    Pool = dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    Recreate();
}

void QNVERTEXBUFFER::Recreate() {
    // Recreate keeps every setting from Create, so calling it again remakes the buffer at the same
    // size and format.
    Release();
    // A failed create leaves no buffer: locks then fail and nothing is drawn from it.
    if (QNDISPLAY::Device) QNDISPLAY::Device->CreateVertexBuffer(Size, Usage, Fvf, Pool, &Buffer);
}

std::uint8_t* QNVERTEXBUFFER::Lock(std::uint32_t first, std::uint32_t count) {
    // The test is written as count > Capacity - first so that first + count cannot overflow. An
    // out-of-range or failed lock returns null.
    if (!Buffer || first > Capacity || count > Capacity - first) return nullptr;
    std::uint8_t* data = nullptr;
    if (Buffer->Lock(first * Stride, count * Stride, &data, LockFlags(Dynamic, first, count, Used)) != D3D_OK)
        return nullptr;
    return data;
}

void QNVERTEXBUFFER::Unlock() {
    if (Buffer) Buffer->Unlock();
}

// A count of 0 means through the end of the buffer. Example: with capacity 100, a write at 40 with
// count 0 copies 60 elements. Used only grows, and LockFlags reads it to decide when a dynamic
// lock may discard.
bool QNVERTEXBUFFER::Write(const void* source, std::uint32_t first, std::uint32_t count) {
    if (first > Capacity) return false;
    if (count == 0) count = Capacity - first;
    if (count == 0 || !source) return false;
    std::uint8_t* data = Lock(first, count);
    if (!data) return false;
    std::memcpy(data, source, std::size_t(count) * Stride);
    Unlock();
    Used = std::max(Used, first + count);
    return true;
}

void QNVERTEXBUFFER::Release() {
    if (Buffer) Buffer->Release();
    Buffer = nullptr;
}

void QNVERTEXBUFFER::SetStream(std::uint32_t stream) const {
    if (QNDISPLAY::Device) QNDISPLAY::Device->SetStreamSource(stream, Buffer, Stride);
}

void QNVERTEXBUFFER::SetShader() const {
    if (QNDISPLAY::Device) QNDISPLAY::Device->SetVertexShader(Fvf);
}

void QNINDEXBUFFER::Create(std::uint32_t capacity, bool dynamic) {
    Release();
    Used = 0;
    Capacity = capacity;
    Dynamic = dynamic ? 1 : 0;
    Size = capacity * 2;
    Usage = BufferUsage(dynamic);
    Pool = dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    Recreate();
}

void QNINDEXBUFFER::Recreate() {
    Release();
    if (QNDISPLAY::Device) QNDISPLAY::Device->CreateIndexBuffer(Size, Usage, D3DFMT_INDEX16, Pool, &Buffer);
}

std::uint8_t* QNINDEXBUFFER::Lock(std::uint32_t first, std::uint32_t count) {
    if (!Buffer || first > Capacity || count > Capacity - first) return nullptr;
    std::uint8_t* data = nullptr;
    if (Buffer->Lock(first * 2, count * 2, &data, LockFlags(Dynamic, first, count, Used)) != D3D_OK) return nullptr;
    return data;
}

void QNINDEXBUFFER::Unlock() {
    if (Buffer) Buffer->Unlock();
}

bool QNINDEXBUFFER::Write(const std::uint16_t* source, std::uint32_t first, std::uint32_t count,
                          std::uint32_t base) {
    if (first > Capacity) return false;
    if (count == 0) count = Capacity - first;
    if (count == 0 || !source) return false;
    std::uint8_t* data = Lock(first, count);
    if (!data) return false;
    // A nonzero base is added to each index as it is copied, truncated to 16 bits. Example: index
    // 5 with base 1000 is stored as 1005. This lets a mesh keep indices relative to its own first
    // vertex inside a shared pool.
    if (base == 0) {
        std::memcpy(data, source, std::size_t(count) * 2);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t v = static_cast<std::uint16_t>(source[i] + base);
            std::memcpy(data + 2 * std::size_t(i), &v, 2);
        }
    }
    Unlock();
    Used = std::max(Used, first + count);
    return true;
}

void QNINDEXBUFFER::Release() {
    if (Buffer) Buffer->Release();
    Buffer = nullptr;
}

void QNINDEXBUFFER::SetIndices() const {
    if (QNDISPLAY::Device) QNDISPLAY::Device->SetIndices(Buffer, 0);
}

// ---- ranges and pools ----

void QNVBUF::Free() {
    // A second Free does nothing. The copy is dropped and the range merges with its free
    // neighbours, but the pool's used count stays, so the space comes back only through BestFit.
    if (IsFree) return;
    Copy.reset();
    IsFree = 1;
    Used = 0;
    MergeFreeRun(this);
}

// Every range of the pool is scanned. Because the excess starts at kFitBound, a range is taken
// only when it leaves fewer than 65536 elements over. Example: for 30 elements, free ranges of 50
// and 31 give 31 with excess 1, and a free range of exactly 30 would end the scan.
QNVBUF* BestFit(QNITEM& pool, std::uint32_t count, std::uint32_t& excess) {
    QNVBUF* best = nullptr;
    excess = kFitBound;
    for (QNITEM* it = pool.FirstChild(); it; it = it->Next()) {
        auto* r = static_cast<QNVBUF*>(it);
        if (!r->IsFree || r->Count < count) continue;
        std::uint32_t e = r->Count - count;
        if (e < excess) {
            excess = e;
            best = r;
            if (e == 0) break;
        }
    }
    return best;
}

// The pool lists, like the light lists, are never destroyed at exit: the shutdown deletes
// their children, and an exit() from inside a frame must not free buffers the scenes still use.
QNITEM& QNVERTEXPOOL::Pools() {
    static QNITEM& root = *new QNITEM("vertex pools");
    return root;
}

QNITEM& QNINDEXPOOL::Pools() {
    static QNITEM& root = *new QNITEM("index pools");
    return root;
}

namespace {

// The allocation both kinds of pool share. Over the pools `accepts` takes: the best fitting
// free range (an exact fit ends the search); else the tail of the first pool with room; else a
// new pool that `create` sizes to hold at least the request, so a range never overruns its
// buffer. The range is handed out with `baseVertex` and its copy sized by the pool's stride.
template <class POOL, class ACCEPTS, class CREATE>
POOL* AllocateRange(std::uint32_t count, std::uint32_t baseVertex, QNVBUF*& range, ACCEPTS accepts, CREATE create) {
    CheckRequest(count);
    POOL* pool = nullptr;
    QNVBUF* chosen = nullptr;
    std::uint32_t bestExcess = kFitBound;
    for (QNITEM* it = POOL::Pools().FirstChild(); it; it = it->Next()) {
        auto* p = static_cast<POOL*>(it);
        if (!accepts(*p)) continue;
        std::uint32_t excess;
        QNVBUF* r = BestFit(*p, count, excess);
        if (r) {
            if (excess < bestExcess) {
                bestExcess = excess;
                pool = p;
                chosen = r;
                if (excess == 0) break;
            }
        } else if (!pool && p->Buffer.Capacity - p->Buffer.Used >= count) {
            pool = p;
        }
    }
    if (chosen) {
        if (chosen->Count > count) Split(chosen, count);
        HandOut(chosen, baseVertex);
        range = chosen;
        return pool;
    }
    // When there is neither a fit nor tail room, a new pool is made and appended, so later
    // searches see it last.
    if (!pool) {
        pool = new POOL;
        POOL::Pools().AddChild(pool);
        create(*pool);
    }
    range = NewTailRange(*pool, pool->Buffer.Used, count, pool->Buffer.Stride);
    HandOut(range, baseVertex);
    pool->Buffer.Used += count;
    return pool;
}

}  // namespace

QNVERTEXPOOL* QNVERTEXPOOL::Allocate(std::uint32_t count, std::uint32_t kind, std::uint32_t sets,
                                     std::uint32_t coords, bool dynamic, QNVBUF*& range) {
    // Vertex pools match on the full vertex format and the dynamic flag, so layouts that differ
    // only in texture sets or coordinates use separate pools. Vertex ranges always get base 0.
    const std::uint32_t fvf = VertexFormat(kind, sets, coords);
    return AllocateRange<QNVERTEXPOOL>(
        count, 0, range,
        [&](const QNVERTEXPOOL& p) { return p.Buffer.Fvf == fvf && bool(p.Buffer.Dynamic) == dynamic; },
        [&](QNVERTEXPOOL& p) {
            p.Buffer.Create(std::max(count, dynamic ? kDynamicVertexCapacity : kStaticVertexCapacity), kind, sets,
                            coords, dynamic);
        });
}

// baseVertex is stored on the range so that Rebuild can add it to every index it writes back.
QNINDEXPOOL* QNINDEXPOOL::Allocate(std::uint32_t count, bool dynamic, QNVBUF*& range, std::uint32_t baseVertex) {
    return AllocateRange<QNINDEXPOOL>(
        count, baseVertex, range, [&](const QNINDEXPOOL& p) { return bool(p.Buffer.Dynamic) == dynamic; },
        [&](QNINDEXPOOL& p) { p.Buffer.Create(std::max(count, kIndexCapacity), dynamic); });
}

// Recreate drops and remakes the device buffer. Each range in use is then written back from its
// copy for its Used elements only; free ranges and ranges never written are skipped.
void QNVERTEXPOOL::Rebuild() {
    Buffer.Recreate();
    for (QNITEM* it = FirstChild(); it; it = it->Next()) {
        auto* r = static_cast<QNVBUF*>(it);
        if (!r->IsFree && r->Used) Buffer.Write(r->Data(), r->First, r->Used);
    }
}

// Like the vertex rebuild, except that each range's stored base is added to its indices again,
// matching the base UploadIndices passes.
void QNINDEXPOOL::Rebuild() {
    Buffer.Recreate();
    for (QNITEM* it = FirstChild(); it; it = it->Next()) {
        auto* r = static_cast<QNVBUF*>(it);
        if (!r->IsFree && r->Used)
            Buffer.Write(reinterpret_cast<const std::uint16_t*>(r->Data()), r->First, r->Used, r->BaseVertex);
    }
}

// Only the device buffers of dynamic pools are released. The ranges and their copies stay, so
// RebuildDynamicBuffers can refill them. Until then, locks and writes on those pools return
// failure.
void ReleaseDynamicBuffers() {
    for (QNITEM* it = QNVERTEXPOOL::Pools().FirstChild(); it; it = it->Next()) {
        auto* p = static_cast<QNVERTEXPOOL*>(it);
        if (p->Buffer.Dynamic) p->Buffer.Release();
    }
    for (QNITEM* it = QNINDEXPOOL::Pools().FirstChild(); it; it = it->Next()) {
        auto* p = static_cast<QNINDEXPOOL*>(it);
        if (p->Buffer.Dynamic) p->Buffer.Release();
    }
}

void RebuildDynamicBuffers() {
    for (QNITEM* it = QNVERTEXPOOL::Pools().FirstChild(); it; it = it->Next()) {
        auto* p = static_cast<QNVERTEXPOOL*>(it);
        if (p->Buffer.Dynamic) p->Rebuild();
    }
    for (QNITEM* it = QNINDEXPOOL::Pools().FirstChild(); it; it = it->Next()) {
        auto* p = static_cast<QNINDEXPOOL*>(it);
        if (p->Buffer.Dynamic) p->Rebuild();
    }
}

// The mesh pointers are cleared first so that no live mesh keeps a range or pool that the next
// lines delete. Those meshes then have nothing to free on Release.
void DeleteAllPools() {
    QNMESHBUFFERS::ForgetAllRanges();
    QNVERTEXPOOL::Pools().DeleteChildren();
    QNINDEXPOOL::Pools().DeleteChildren();
}

// ---- typed vertex access ----

namespace {

// Byte offsets of each vertex component by kind, -1 where the kind lacks that component. The
// position always sits at offset 0.
struct KindOffsets {
    int rhw, weights, indices, normal, psize, diffuse;
};

const KindOffsets& Offsets(std::uint32_t kind) {
    static const KindOffsets table[5] = {
        {12, -1, -1, -1, -1, 16},  // screen position, rhw, diffuse
        {12, -1, -1, -1, 16, 20},  // + point size
        {-1, -1, -1, -1, -1, 12},  // position, diffuse
        {-1, -1, -1, 12, -1, -1},  // position, normal
        {-1, 12, 24, 28, -1, -1},  // position, weights, indices, normal
    };
    static const KindOffsets none{-1, -1, -1, -1, -1, -1};
    return kind < 5 ? table[kind] : none;
}

}  // namespace

// Every kind begins with three floats of position, so no offset lookup is needed. When At gives
// null, the call does nothing.
void QNVERTEXARRAY::SetPosition(std::uint32_t i, const QNVEC3& p) {
    if (std::uint8_t* v = At(i)) std::memcpy(v, &p.x, 12);
}

QNVEC3 QNVERTEXARRAY::GetPosition(std::uint32_t i) const {
    QNVEC3 p;
    if (const std::uint8_t* v = At(i)) std::memcpy(&p.x, v, 12);
    return p;
}

void QNVERTEXARRAY::SetRhw(std::uint32_t i, float rhw) {
    std::uint8_t* v = At(i);
    if (v && Offsets(Kind).rhw >= 0) std::memcpy(v + Offsets(Kind).rhw, &rhw, 4);
}

void QNVERTEXARRAY::SetNormal(std::uint32_t i, const QNVEC3& n) {
    std::uint8_t* v = At(i);
    if (v && Offsets(Kind).normal >= 0) std::memcpy(v + Offsets(Kind).normal, &n.x, 12);
}

void QNVERTEXARRAY::SetDiffuse(std::uint32_t i, std::uint32_t argb) {
    std::uint8_t* v = At(i);
    if (v && Offsets(Kind).diffuse >= 0) std::memcpy(v + Offsets(Kind).diffuse, &argb, 4);
}

// Texture sets follow the kind's fixed part, each Coords floats long, and only the first Coords
// values are read. A negative set writes the same values to every set, and a set past Sets is
// ignored.
void QNVERTEXARRAY::SetTexCoord(std::uint32_t i, int set, const float values[4]) {
    std::uint8_t* v = At(i);
    if (!v) return;
    std::uint8_t* sets = v + VertexKindSize(Kind);
    const std::size_t bytes = std::size_t(Coords) * 4;
    if (set < 0) {
        for (std::uint32_t s = 0; s < Sets; ++s) std::memcpy(sets + s * bytes, values, bytes);
    } else if (std::uint32_t(set) < Sets) {
        std::memcpy(sets + std::size_t(set) * bytes, values, bytes);
    }
}

const float* QNVERTEXARRAY::TexCoord(std::uint32_t i, std::uint32_t set) const {
    const std::uint8_t* v = At(i);
    if (!v || set >= Sets) return nullptr;
    return reinterpret_cast<const float*>(v + VertexKindSize(Kind) + std::size_t(set) * Coords * 4);
}

void QNVERTEXARRAY::Clear(std::uint32_t i) {
    if (std::uint8_t* v = At(i)) std::memset(v, 0, Stride);
}

// Components the kind lacks are skipped. With SetCount 0 the texture coordinates are left as they
// were; otherwise sets beyond the given count (at most 8) repeat the last given set. Example: 3
// sets with SetCount 1 copy TexSets[0] into all three.
void QNVERTEXARRAY::SetVertex(std::uint32_t i, const VERTEX& in) {
    std::uint8_t* v = At(i);
    if (!v) return;
    const KindOffsets& o = Offsets(Kind);
    std::memcpy(v, in.Position, 12);
    if (o.rhw >= 0) std::memcpy(v + o.rhw, &in.Rhw, 4);
    if (o.weights >= 0) std::memcpy(v + o.weights, in.Weights, 12);
    if (o.indices >= 0) std::memcpy(v + o.indices, &in.BlendIndices, 4);
    if (o.normal >= 0) std::memcpy(v + o.normal, in.Normal, 12);
    if (o.psize >= 0) std::memcpy(v + o.psize, &in.PointSize, 4);
    if (o.diffuse >= 0) std::memcpy(v + o.diffuse, &in.Diffuse, 4);
    if (in.SetCount == 0) return;
    const std::uint32_t given = std::min<std::uint32_t>(in.SetCount, 8);
    for (std::uint32_t s = 0; s < Sets; ++s) SetTexCoord(i, int(s), in.TexSets[std::min(s, given - 1)]);
}

// ---- mesh buffers ----

namespace {
// The constructor links each mesh at the head and the destructor unlinks it, so ForgetAllRanges
// can reach every mesh still alive without any owner list.
QNMESHBUFFERS* g_liveMeshes = nullptr;  // every mesh, newest first
}

QNMESHBUFFERS::QNMESHBUFFERS() {
    nextLive_ = g_liveMeshes;
    if (nextLive_) nextLive_->prevLive_ = this;
    g_liveMeshes = this;
}

QNMESHBUFFERS::~QNMESHBUFFERS() {
    Release();
    if (prevLive_) prevLive_->nextLive_ = nextLive_;
    else g_liveMeshes = nextLive_;
    if (nextLive_) nextLive_->prevLive_ = prevLive_;
}

void QNMESHBUFFERS::ForgetAllRanges() {
    for (QNMESHBUFFERS* m = g_liveMeshes; m; m = m->nextLive_) {
        m->VertexRange = m->IndexRange = nullptr;
        m->VertexPool = nullptr;
        m->IndexPool = nullptr;
    }
}

void QNMESHBUFFERS::Create(std::uint32_t vertexCount, std::uint32_t indexCount, std::uint32_t kind,
                           std::uint32_t sets, std::uint32_t coords, std::uint32_t vertexUsage,
                           std::uint32_t indexUsage, std::uint32_t type) {
    Release();
    VertexUsage = vertexUsage;
    IndexUsage = indexUsage;
    PrimitiveType = type;
    VertexPool = QNVERTEXPOOL::Allocate(vertexCount, kind, sets, coords, vertexUsage == 2, VertexRange);
    // The index range's base is the vertex range's first element, so indices relative to the
    // mesh's own vertices land on them inside the shared pool. Only usage 2 counts as dynamic.
    // Nothing is uploaded here: the copies start zeroed with Used 0.
    if (indexCount != 0) IndexPool = QNINDEXPOOL::Allocate(indexCount, indexUsage == 2, IndexRange, VertexRange->First);
}

// Copies part of the CPU copy into the pool buffer at the range's offset. A first past the end
// does nothing, and a count of 0 or one running past the end is cut to the end. Example: a
// 100-vertex range at pool offset 400, with first 10 and count 0, writes 90 vertices at 410 and
// sets Used to 100.
void QNMESHBUFFERS::UploadVertices(std::uint32_t first, std::uint32_t count) {
    if (!VertexRange || first >= VertexRange->Count) return;
    if (count == 0 || count > VertexRange->Count - first) count = VertexRange->Count - first;
    VertexPool->Buffer.Write(VertexRange->Data() + std::size_t(first) * VertexRange->ElementSize,
                             VertexRange->First + first, count);
    VertexRange->Used = std::max(VertexRange->Used, first + count);
}

void QNMESHBUFFERS::UploadIndices(std::uint32_t first, std::uint32_t count) {
    // A vertex range is also required, because its first element is the base added to every index.
    if (!IndexRange || !VertexRange || first >= IndexRange->Count) return;
    if (count == 0 || count > IndexRange->Count - first) count = IndexRange->Count - first;
    IndexPool->Buffer.Write(Indices() + first, IndexRange->First + first, count, VertexRange->First);
    IndexRange->Used = std::max(IndexRange->Used, first + count);
}

void QNMESHBUFFERS::Release() {
    if (VertexRange) VertexRange->Free();
    if (IndexRange) IndexRange->Free();
    VertexRange = IndexRange = nullptr;
    VertexPool = nullptr;
    IndexPool = nullptr;
}

std::uint32_t QNMESHBUFFERS::PrimitiveCount() const {
    // Indexed meshes count primitives from the indices written so far, and others from the
    // vertices written, so a mesh with nothing written draws nothing.
    if (IndexRange) return PrimitivesForElements(PrimitiveType, IndexRange->Used);
    return VertexRange ? PrimitivesForElements(PrimitiveType, VertexRange->Used) : 0;
}

void QNMESHBUFFERS::Draw() const {
    GfxDevice* d = QNDISPLAY::Device;
    if (!d || !VertexRange) return;
    const std::uint32_t prims = PrimitiveCount();
    if (prims == 0) return;
    // The vertex range's first element is passed as the minimum index and its used count as the
    // vertex count, matching the base added to the indices at upload. IndexRange->First is the
    // start index.
    if (IndexRange)
        d->DrawIndexedPrimitive(D3DPRIMITIVETYPE(PrimitiveType), VertexRange->First, VertexRange->Used,
                                IndexRange->First, prims);
    else
        d->DrawPrimitive(D3DPRIMITIVETYPE(PrimitiveType), VertexRange->First, prims);
}

// The array points into the range's CPU copy, so edits reach the device only after UploadVertices.
// Without a range or pool, a default array is returned.
QNVERTEXARRAY QNMESHBUFFERS::Vertices() const {
    QNVERTEXARRAY a;
    if (!VertexRange || !VertexPool) return a;
    a.Data = VertexRange->Data();
    a.Count = VertexRange->Count;
    a.Stride = VertexPool->Buffer.Stride;
    a.Kind = VertexPool->Buffer.Kind;
    a.Sets = VertexPool->Buffer.Sets;
    a.Coords = VertexPool->Buffer.Coords;
    return a;
}

std::uint16_t* QNMESHBUFFERS::Indices() const {
    return IndexRange ? reinterpret_cast<std::uint16_t*>(IndexRange->Data()) : nullptr;
}
