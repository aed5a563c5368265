/*
 * Keeps the stack of active scenes and walks it each frame. The Request functions only record
 * Request and RequestKind, and ApplyRequest acts on them later, so a change takes effect only when
 * ApplyRequest runs. The stack is a chain from Current down through each scene's Beneath pointer.
 * EnterScene and LeaveScene set up and tear down a scene's views, resources and hooks, recursing
 * into child scenes. UpdateScene, PostUpdateScene and RenderScene walk a scene and its children,
 * and every renderer call goes through QNHOOKS::Renderer, which falls back to an idle renderer
 * when none is installed.
 */
#include "engine/scene/scene.h"

#include "engine/render/qnmaterial.h"
#include "engine/scene/node_chain.h"
#include "engine/scene/scene_hooks.h"
#include "engine/util/qnapp_state.h"

namespace {

void FlushKeyboard()
{
    // Each hook may be unset, so every call through QNHOOKS::Scene checks it first.
    if (QNHOOKS::Scene.FlushKeyboard)
        QNHOOKS::Scene.FlushKeyboard();
}

void FlushInput()
{
    FlushKeyboard();
    if (QNHOOKS::Scene.DrainMouse)
        QNHOOKS::Scene.DrainMouse();
}

void SendRollOff(const QNSCENE& scene)
{
    if (QNHOOKS::Scene.SetRollOff)
        QNHOOKS::Scene.SetRollOff(scene.RollOff);
}

// Vote 3 of the root of `scene`'s active view: 2 hides the scene, 3 shows it again.
void SetActiveRootVote(QNSCENE* scene, std::int32_t state)
{
    if (QNVIEW* view = scene ? scene->ActiveViewPtr() : nullptr)
        view->Root->SetState(state, 3, false, false);
}

// Clears only the depth buffer.
void ClearDepth(QNSCENERENDERER& r, const QNSCENE& scene)
{
    // A red below -1 keeps the colour buffer, so this Clear touches only depth and uses the
    // scene's depth value.
    const float depthOnly[4] = {-2.0f, 0.0f, 0.0f, 0.0f};
    r.Clear(depthOnly, scene.DepthClear, -1);
}

} // namespace

// ---- construction --------------------------------------------------------------------------

QNSCENE::QNSCENE(QNITEM* parent, const char* name, std::uint32_t viewCount)
    : QNITEM(name), ViewCount(viewCount), FieldOfView(DefaultFieldOfView),
      NearPlane(DefaultNearPlane), FarPlane(DefaultFarPlane)
{
    // The render material overrides nothing until a keep mask is set (the wireframe tint).
    RenderMaterial = new QNMATERIAL;
    // The scene owns one view per viewCount; views_.clear() in the destructor frees them.
    views_.reserve(viewCount);
    for (std::uint32_t i = 0; i < viewCount; ++i)
        views_.push_back(std::make_unique<QNVIEW>(this));
    if (parent)
        parent->AddChild(this);
}

QNSCENE::QNSCENE(ROOTTAG)
    : Background{-1.0f, 0.0f, 0.0f, 1.0f}, Ambient{0.0f, 0.0f, 0.0f, 1.0f}, DepthClear(-1.0f),
      ViewMask(0)
{
}

QNSCENE::~QNSCENE()
{
    // A scene destroyed while on the stack or requested must not stay reachable from there.
    if (Request == this) {
        Request = nullptr;
        // A pending pop does not depend on Request, so it survives; a pending switch or push to
        // this scene is cancelled.
        if (RequestKind != REQUEST_POP)
            RequestKind = REQUEST_NONE;
    }
    if (Current == this)
        Current = Beneath;
    // This runs after Current may have moved, and relinks any scene above this one straight to the
    // scene beneath it, keeping the chain whole.
    for (QNSCENE* s = Current; s; s = s->Beneath) {
        if (s->Beneath == this)
            s->Beneath = Beneath;
    }
    Beneath = nullptr;
    DeleteChildren();
    Hotspot.DeleteChildren();
    views_.clear();
    // The renderer hears of the destruction only after the children, hotspots and views are gone.
    QNHOOKS::Renderer().DestroyScene(*this);
    delete RenderMaterial;
    RenderMaterial = nullptr;
}

void QNSCENE::Register(QNRESOURCES&)
{
}

void QNSCENE::SetBackgroundColour(float r, float g, float b)
{
    Background[0] = r;
    Background[1] = g;
    Background[2] = b;
    Background[3] = 1.0f;
}

QNSCENE& QNSCENE::SceneRoot()
{
    // Never destroyed at exit: the engine's cleanup deletes the scenes, and an exit() from
    // inside a frame must not delete the live game under the frame.
    static QNSCENE& root = *new QNSCENE{ROOTTAG{}};
    return root;
}

// ---- requests ------------------------------------------------------------------------------

namespace {

QNSCENE* FindScene(const char* name)
{
    QNITEM* item = QNSCENE::SceneRoot().FindChild(name, true);
    auto* scene = dynamic_cast<QNSCENE*>(item);
    // A name that exists but is not a scene throws the same way as a missing name.
    if (!scene)
        throw QNNODE_EXC(0, "Node '%s' not found.", name ? name : "");
    return scene;
}

} // namespace

void QNSCENE::RequestSwitch(const char* name)
{
    // FindScene throws before Request changes, so a failed lookup leaves an earlier request in
    // place.
    Request = FindScene(name);
    RequestKind = REQUEST_SWITCH;
}

void QNSCENE::RequestPush(const char* name)
{
    Request = FindScene(name);
    RequestKind = REQUEST_PUSH;
}

void QNSCENE::RequestPop()
{
    // Request is left untouched; ApplyRequest ignores it for a pop.
    RequestKind = REQUEST_POP;
}

void QNSCENE::RequestFirst()
{
    // If the root has no child, or its first child is not a scene, Request is null and this
    // behaves like RequestQuit.
    Request = dynamic_cast<QNSCENE*>(SceneRoot().FirstChild());
    RequestKind = REQUEST_SWITCH;
}

void QNSCENE::RequestQuit()
{
    // A switch to null leaves the whole stack and leaves Current null.
    Request = nullptr;
    RequestKind = REQUEST_SWITCH;
}

bool QNSCENE::IsOnStack(const QNSCENE* scene)
{
    for (QNSCENE* s = Current; s && scene; s = s->Beneath) {
        if (s == scene)
            return true;
    }
    return false;
}

void QNSCENE::LeaveStack()
{
    // Each scene is unlinked before LeaveScene runs, top first, so its Leave hook sees it already
    // off the stack.
    while (QNSCENE* s = Current) {
        Current = s->Beneath;
        s->Beneath = nullptr;
        LeaveScene(s);
    }
}

void QNSCENE::MarkSceneChanged()
{
    QNFRAMESTATS::SceneChanged = 1;
    // PostUpdateScene skips StepWorld while dt is 0.
    QNAPP::dt = 0.0f;
    QNAPP::Rate = 0.0f;
    FlushInput();
}

void QNSCENE::ApplyRequest()
{
    const std::uint32_t kind = RequestKind;
    // The kind is cleared before acting, so a request made by an Enter or Leave hook during this
    // call is kept for the next ApplyRequest.
    RequestKind = REQUEST_NONE;
    QNSCENE* const requested = Request;

    switch (kind) {
    case REQUEST_SWITCH:
        LeaveStack();
        // Shared pools are kept across a device reset.
        if (!DeviceResetPending && QNHOOKS::Scene.DeleteSharedPools)
            QNHOOKS::Scene.DeleteSharedPools();
        Current = requested;
        if (!Current) {
            // Quitting flushes input and returns before MarkSceneChanged, so dt and Rate are left
            // as they were.
            FlushInput();
            return;
        }
        EnterScene(Current);
        break;

    case REQUEST_PUSH:
        // A scene already on the stack would end up beneath itself.
        if (!requested || IsOnStack(requested))
            return;
        SetActiveRootVote(Current, 2);
        requested->Beneath = Current;
        Current = requested;
        EnterScene(requested);
        break;

    case REQUEST_POP: {
        QNSCENE* const top = Current;
        // Popping the bottom scene does nothing; a pop needs at least two scenes on the stack.
        if (!top || !top->Beneath)
            return;
        QNSCENE* const below = top->Beneath;
        top->Beneath = nullptr;
        LeaveScene(top);
        Current = below;
        SetActiveRootVote(below, 3);
        break;
    }

    default:
        return;
    }
    MarkSceneChanged();
}

// ---- entering and leaving ------------------------------------------------------------------

void QNSCENE::RegisterResources(QNSCENE* scene)
{
    if (!scene)
        return;
    if (QNHOOKS::Scene.RegisterDefaults)
        QNHOOKS::Scene.RegisterDefaults(scene);
    scene->Register(scene->Resources);
}

void QNSCENE::EnterScene(QNSCENE* scene)
{
    if (!scene)
        return;
    FlushKeyboard();
    for (std::uint32_t i = 0; i < scene->ViewCount; ++i) {
        QNVIEW* view = scene->GetView(i);
        // Cameras are reset and roots shown before Register and Enter run, so Enter works on ready
        // views.
        QNHOOKS::Renderer().ResetCamera(*view);
        view->Root->SetState(NODE_SHOWN, 3, false, false);
    }
    scene->Entered = 1;
    scene->FramesRendered = 0;
    if (!DeviceResetPending)
        RegisterResources(scene);
    scene->Enter();
    scene->NeedsRedraw = 1;
    ForEachChildScene(scene, [](QNSCENE* child) { EnterScene(child); });
    // The flag is cleared only after the child scenes were entered, so they also skip
    // RegisterResources during a device reset.
    DeviceResetPending = false;
}

void QNSCENE::LeaveScene(QNSCENE* scene)
{
    if (!scene)
        return;
    // Children are left first, even when this scene was never entered; the Entered check guards
    // only this scene's own teardown.
    ForEachChildScene(scene, [](QNSCENE* child) { LeaveScene(child); });
    if (!scene->Entered)
        return;
    scene->NeedsRedraw = 0;
    scene->Entered = 0;
    scene->Leave();
    scene->Hotspot.DeleteChildren();
    for (std::uint32_t i = 0; i < scene->ViewCount; ++i) {
        QNVIEW* view = scene->GetView(i);
        view->Root->DeleteChildren();
        if (QNHOOKS::Scene.ResetWorld)
            QNHOOKS::Scene.ResetWorld(view);
        QNHOOKS::Renderer().ClearCamera(*view);
    }
    // Media survive a device reset; only the renderer's copies are dropped.
    if (!DeviceResetPending)
        scene->Resources.FreeMedia();
    QNHOOKS::Renderer().ForgetResources(*scene);
}

void QNSCENE::PopAll()
{
    LeaveStack();
    // This also leaves child scenes of the root that were not on the stack. Scenes already left
    // return at their Entered check.
    ForEachChildScene(&SceneRoot(), [](QNSCENE* scene) { LeaveScene(scene); });
    Request = nullptr;
    Current = nullptr;
    RequestKind = REQUEST_NONE;
}

// ---- per-frame walks -----------------------------------------------------------------------

void QNSCENE::UpdateScene(QNSCENE* scene)
{
    if (!scene)
        return;
    // Children update before their parent, while PostUpdateScene steps the parent before its
    // children.
    ForEachChildScene(scene, [](QNSCENE* child) { UpdateScene(child); });
    scene->Update();
    for (std::uint32_t i = 0; i < scene->ViewCount; ++i) {
        if (scene->IsViewEnabled(i))
            scene->GetView(i)->RunLists();
    }
}

void QNSCENE::PostUpdateScene(QNSCENE* scene)
{
    if (!scene)
        return;
    const float dt = QNAPP::dt;
    for (std::uint32_t i = 0; i < scene->ViewCount; ++i) {
        // StepWorld runs only for dt in (0, 0.25]. A 0.3 s stall and the zero dt after a scene
        // change both skip the step.
        if (scene->IsViewEnabled(i) && QNHOOKS::Scene.StepWorld && dt > 0.0f && dt <= 0.25f)
            QNHOOKS::Scene.StepWorld(scene->GetView(i), dt);
    }
    ForEachChildScene(scene, [](QNSCENE* child) { PostUpdateScene(child); });
}

void QNSCENE::RenderScene(QNSCENE* scene)
{
    if (!scene)
        return;
    QNSCENERENDERER& r = QNHOOKS::Renderer();

    r.SetViewport(scene->ViewRect);
    // A red between -1 and 0 clears the colour buffer (to red 0) only during the first 8
    // frames after the scene was entered; a negative red keeps the colour buffer.
    float clear[4] = {scene->Background[0], scene->Background[1], scene->Background[2],
                      scene->Background[3]};
    // FramesRendered is reset to 0 by EnterScene and counted up at the end of each render.
    if (clear[0] < -1.0f)
        clear[0] = -1.0f;
    else if (clear[0] < 0.0f)
        clear[0] = scene->FramesRendered > 8 ? -1.0f : 0.0f;
    r.Clear(clear, scene->DepthClear, scene->StencilClear);
    scene->DrawStats.Clear();

    bool hadChildren = false;
    // Each child scene draws first, under the parent's material and roll-off and with only its own
    // lights on. Depth is cleared after each child, so whatever draws next is not hidden by it.
    ForEachChildScene(scene, [&](QNSCENE* child) {
        hadChildren = true;
        r.SetRenderMaterial(*scene);
        SendRollOff(*scene);
        r.SetSceneLights(*scene, false);
        r.SetSceneLights(*child, true);
        RenderScene(child);
        r.SetSceneLights(*child, false);
        ClearDepth(r, *scene);
        scene->DrawStats.Add(child->DrawStats);
    });
    if (hadChildren) {
        // The loop left the parent's lights off and the viewport set by the last child, so both
        // are restored before the parent draws.
        r.SetSceneLights(*scene, true);
        r.SetViewport(scene->ViewRect);
    }

    r.SetProjection(scene->FieldOfView, scene->NearPlane, scene->FarPlane);
    r.SetAmbient(scene->Ambient);
    QNVIEW* view = scene->ActiveViewPtr();
    QNDRAWSTATS viewStats;
    if (view) {
        r.SetViewMatrix(*view, view->CurrentNode.Get());
        r.PlaceListener(*view, view->CurrentNode.Get());
        r.SetRenderMaterial(*scene);
        SendRollOff(*scene);
        r.DrawView(*view, scene->RenderFlag, viewStats);

        if (scene->Hotspot.FirstChild()) {
            // Each hotspot whose Animate returns true redraws the same view from its own node into
            // its own viewport. Depth is cleared after every hotspot, drawn or not, and spot draws
            // are not added to DrawStats.
            for (QNCHILDWALK walk(&scene->Hotspot); QNITEM* x = walk.Advance();) {
                auto* spot = dynamic_cast<HOTSPOT*>(x);
                if (spot && spot->Animate()) {
                    r.SetViewport(spot->Viewport);
                    r.SetProjection(spot->FieldOfView, scene->NearPlane, scene->FarPlane);
                    r.Clear(spot->ClearColour, spot->ClearDepth, spot->ClearStencil);
                    r.SetViewMatrix(*view, spot->Node.Get());
                    QNDRAWSTATS spotStats;
                    r.DrawView(*view, scene->RenderFlag, spotStats);
                }
                ClearDepth(r, *scene);
            }
            r.SetViewport(scene->ViewRect);
        }
    }
    scene->DrawStats.Add(viewStats);
    ++scene->FramesRendered;
}

void QNSCENE::ReleaseDevice(QNSCENE* scene)
{
    if (!scene)
        return;
    for (std::uint32_t i = 0; i < scene->ViewCount; ++i)
        QNHOOKS::Renderer().ReleaseCamera(*scene->GetView(i));
    // The scene's own cameras are released before its children's; RestoreDevice only recurses.
    ForEachChildScene(scene, [](QNSCENE* child) { ReleaseDevice(child); });
}

void QNSCENE::RestoreDevice(QNSCENE* scene)
{
    if (!scene)
        return;
    ForEachChildScene(scene, [](QNSCENE* child) { RestoreDevice(child); });
}

// ---- hooks and shared state ----------------------------------------------------------------

namespace QNHOOKS {

QNNODEHOOKS Node;
QNSCENEHOOKS Scene;

QNSCENERENDERER& Renderer()
{
    // Never destroyed: the static scene root may still draw on it while statics are torn down.
    static QNSCENERENDERER& idle = *new QNSCENERENDERER;
    // The installed renderer wins when set, so the idle one only absorbs calls made before or
    // after one exists.
    return Scene.Renderer ? *Scene.Renderer : idle;
}

} // namespace QNHOOKS

