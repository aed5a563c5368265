/*
 * Gives models a link to a space: each model stores its space and id, and insertion, removal and
 * destruction keep that link in step with the space. Freezing and pair enabling go through the
 * space's per-object flag and pair calls, and each returns 1 or 0. The report loop pulls pairs
 * from the space in stack-sized batches and passes the ended, new and continuing sections to
 * optional handlers while the reporting flag is raised. The line-segment query walks ids directly
 * and uses each model's own geometry test.
 */
#include "physics/collision/space.h"

#include "physics/collision/axis_sort_space.h"
#include "physics/collision/geometry.h"
#include "physics/collision/model.h"
#include "physics/collision/model_pair.h"

namespace {

// The model's space, or null when the model is in none.
McdSpace* SpaceOf(McdModelID model)
{
    return model ? model->space : nullptr;
}

// Installed at creation, so running out of pairs calls a no-op.
void DoNothingOutOfPairs(McdModelID, McdModelID) {}

// Pair pointers held per report batch, in a stack array.
constexpr int kReportBatch = 64;

}  // namespace

McdSpaceID McdAxisSortCreate(McdFrameworkID framework, unsigned axisMask, int maxModels, int maxPairs)
{
    McdAxisSortSpace* space = McdAxisSortSpace::New(framework, axisMask, maxModels, maxPairs);
    if (!space)
        return nullptr;
    space->SetUpdateFn(McdModelUpdateFn);
    space->SetBSphereFn(McdModelGetBSphere);
    space->SetOutOfPairsCallback(DoNothingOutOfPairs);
    // Returns the space already changing, so models can be inserted before the first step.
    space->BeginChanges();
    return space;
}

void McdSpaceDestroy(McdSpaceID space)
{
    if (!space)
        return;
    const int capacity = space->GetObjectCapacity();
    for (int id = 0; id < capacity; ++id) {
        if (!space->IsValidId(id))
            continue;
        auto* model = static_cast<McdModelID>(space->GetObjectData(id));
        // Clearing the back-link makes later calls see the model as in no space, rather than in a
        // freed one.
        if (model && model->space == space) {
            model->space = nullptr;
            model->spaceId = -1;
        }
    }
    space->Destroy();
}

int McdSpaceIsChanging(McdSpaceID space)
{
    return space->IsChanging() ? 1 : 0;
}

int McdSpaceInsertModel(McdSpaceID space, McdModelID model)
{
    if (!space || !model)
        return 0;
    // Inserting twice into the same space succeeds without a second id.
    if (model->space)
        return model->space == space ? 1 : 0;
    const int id = space->InsertObject(model);
    // InsertObject gives -1 when no id is free, which IsValidId rejects.
    if (!space->IsValidId(id))
        return 0;
    model->space = space;
    model->spaceId = id;
    return 1;
}

int McdSpaceRemoveModel(McdModelID model)
{
    McdSpace* space = SpaceOf(model);
    if (!space)
        return 0;
    // On failure the model keeps its space and id.
    if (!space->RemoveObject(model->spaceId))
        return 0;
    model->space = nullptr;
    model->spaceId = -1;
    return 1;
}

int McdSpaceUpdateModel(McdModelID model)
{
    McdSpace* space = SpaceOf(model);
    return space && space->UpdateObject(model->spaceId, nullptr) ? 1 : 0;
}

int McdSpaceFreezeModel(McdModelID model)
{
    McdSpace* space = SpaceOf(model);
    return space && space->SetObjectFlag(model->spaceId, false) ? 1 : 0;
}

int McdSpaceUnfreezeModel(McdModelID model)
{
    McdSpace* space = SpaceOf(model);
    return space && space->SetObjectFlag(model->spaceId, true) ? 1 : 0;
}

int McdSpaceModelIsFrozen(McdModelID model)
{
    McdSpace* space = SpaceOf(model);
    // A clear flag means frozen, so the result is inverted.
    return space && !space->GetObjectFlag(model->spaceId) ? 1 : 0;
}

int McdSpaceEnablePair(McdModelID model1, McdModelID model2)
{
    McdSpace* space = SpaceOf(model1);
    // Both models must be in the same space.
    if (!space || SpaceOf(model2) != space)
        return 0;
    return space->SetPairEnabled(model1->spaceId, model2->spaceId, true) ? 1 : 0;
}

int McdSpaceDisablePair(McdModelID model1, McdModelID model2)
{
    McdSpace* space = SpaceOf(model1);
    if (!space || SpaceOf(model2) != space)
        return 0;
    return space->SetPairEnabled(model1->spaceId, model2->spaceId, false) ? 1 : 0;
}

int McdSpacePairIsEnabled(McdModelID model1, McdModelID model2)
{
    McdSpace* space = SpaceOf(model1);
    if (!space || SpaceOf(model2) != space)
        return 0;
    return space->IsPairEnabled(model1->spaceId, model2->spaceId) ? 1 : 0;
}

int McdSpaceGetModelCount(McdSpaceID space)
{
    // Removed ids count as used until the next BeginChanges, so they are counted here: capacity
    // 100, 90 free after 2 of 12 models were removed this phase, gives 10.
    return space->GetObjectCapacity() - space->GetFreeObjectCount();
}

void McdGoodbyeEach(McdPairContainer* container)
{
    for (int i = 0; i < container->endedCount; ++i)
        McdGoodbye(container->array[i]);
}

int McdSpaceReportPairs(McdSpace* space, const McdSpacePairHandlers* h, void* data)
{
    McdModelPair* batch[kReportBatch];
    McdPairContainer c;
    McdPairContainerInit(&c, batch, kReportBatch);
    McdSpacePairIterator it;
    McdSpacePairIteratorInit(space, &it);
    int reported = 0;
    // Raised before the first batch so the space refuses changes from handlers; the catch lowers
    // it again before rethrowing.
    space->reporting_ = true;
    try {
        int more = 1;
        while (more) {
            more = McdSpaceGetPairs(space, &it, &c);
            for (int i = 0; i < c.endedCount; ++i)
                if (h->ended)
                    h->ended(c.array[i], data);
            for (int i = c.newFirst; i < c.continuingFirst; ++i)
                if (h->added)
                    h->added(c.array[i], data);
            for (int i = c.continuingFirst; i < c.continuingEnd; ++i)
                if (h->continuing)
                    h->continuing(c.array[i], data);
            // [newFirst, continuingEnd) covers both new and continuing pairs: endedCount 3,
            // newFirst 60, continuingEnd 64 adds 7.
            reported += c.endedCount + (c.continuingEnd - c.newFirst);
        }
    } catch (...) {
        space->reporting_ = false;
        throw;
    }
    space->reporting_ = false;
    return reported;
}

int McdSpaceGetLineSegIntersections(McdSpaceID space, const MeReal p1[3], const MeReal p2[3],
                                    McdLineSegIntersectResult* hits, int maxHits)
{
    if (!space || maxHits < 1 || !hits)
        return 0;
    const int capacity = space->GetObjectCapacity();
    const int used = capacity - space->GetFreeObjectCount();
    int seen = 0;
    int count = 0;
    // Bounded by the capacity as well: ids removed in this phase count as used but are no
    // longer valid, so `used` valid objects may never be seen.
    for (int id = 0; id < capacity && seen < used && count < maxHits; ++id) {
        if (!space->IsValidId(id))
            continue;
        ++seen;
        auto* model = static_cast<McdModelID>(space->GetObjectData(id));
        // A model whose id was cleared is skipped.
        if (!model || model->spaceId == -1)
            continue;
        McdLineSegIntersectFn test = McdGeometryGetLineSegFn(model->instance.geometry);
        // The test writes position, normal and distance; the model is filled in only on a hit.
        if (test && test(model, p1, p2, &hits[count])) {
            hits[count].model = model;
            ++count;
        }
    }
    return count;
}
