/*
 * Builds a station power part from three nodes (the base, a spinning reactor child, and a fusion
 * child of the reactor) and animates them while the part is active. Update turns the reactor and
 * steps the fusion node's texture cells. SetActive shows or stops the fusion display and sound,
 * and reports the change to the owning station unless the part is leaving it.
 */
#include "game/world/generator.h"

#include "engine/scene/resources.h"
#include "engine/scene/resources.h"
#include "engine/util/qnapp_state.h"
#include "game/world/station.h"
#include "game/world/station_media.h"

namespace {

constexpr float kReactorHeight = 0.402f;
// Offset relative to the reactor, so the fusion node sits 0.402 + 0.298 = 0.7 above the
// generator's origin.
constexpr float kFusionHeight = 0.7f - 0.402f;

// Turn about Y at height y; a rotation about Y and a translation along Y commute, so the product
// order does not move the point.
QNMATRIX At(float y, float turn = 0.0f)
{
    QNMATRIX r, t;
    r.SetRotationY(turn);
    t.SetTranslation(0, y, 0);
    return r * t;
}

}  // namespace

GENERATOR::GENERATOR(STATIONPART* parent, std::int32_t connector, std::uint32_t view, bool indestructible)
    : STATIONPART(parent, "GENERATOR", KIND_GENERATOR, 0, indestructible, 0, view)
{
    SetTexture("generator");
    SetMesh("generator");
    SetSound("generator");
    AddConnector(FACE_BOTTOM);
    AttachTo(parent, connector, 0);
    const QNMATRIX reactorAt = At(kReactorHeight);
    Reactor = new GAMENODE(this, "REACTOR", KIND_GENERATOR, QNCF_LEVEL_PLAIN, 0, 1, &reactorAt, 0);
    Reactor->SetTexture("generator");
    Reactor->SetMesh("generator_reactors");
    const QNMATRIX fusionAt = At(kFusionHeight);
    Fusion = new GAMENODE(Reactor, "FUSION", KIND_GENERATOR, QNCF_LEVEL_PLAIN, 0, 1, &fusionAt, 0);
    Fusion->SetMaterial("fusion");
    Fusion->SetTexture("generator_fusion");
    Fusion->SetMesh("generator_fusion");
    // The fusion node starts hidden; SetActive switches it.
    Fusion->SetState(NODE_HIDDEN, 1, false, false);
    // Always powered: a generator does not draw power.
    Powered = true;
}

void GENERATOR::Update()
{
    STATIONPART::Update();
    if (!Active || Delete)
        return;
    // The reactor transform is rebuilt from the accumulated angle each frame rather than rotated
    // step by step.
    reactorAngle_ += kReactorSpin * QNAPP::dt;
    Reactor->SetLocalTransform(At(kReactorHeight, reactorAngle_));
    // A negative frame means no new cell is due this frame.
    const std::int32_t frame = fusionFrames_.Advance();
    if (frame >= 0)
        stationmedia::ShowCell(Fusion, std::uint32_t(frame));
}

void GENERATOR::SetHighlight(bool on)
{
    STATIONPART::SetHighlight(on);
    SetTexture("generator", on ? 1 : 0);
    Reactor->SetTexture("generator", on ? 1 : 0);
}

void GENERATOR::SetActive(bool on)
{
    // Without this, repeating the current state would restart the sound and report to the station
    // again.
    if (on == Active)
        return;
    STATIONPART::SetActive(on);
    Fusion->SetState(on ? 3 : 2, 1, false, false);
    if (on) {
        fusionFrames_.Start();
        PlaySound(-1);
    } else {
        StopSound();
    }
    // A generator that has left the station is no longer counted there.
    if (Removal != REMOVALSTATE::NONE || RemovalNotified)
        return;
    if (STATION* station = Station())
        station->GeneratorChanged(on);
}

void GENERATOR::RegisterMedia(QNRESOURCES& r)
{
    // Two texture variants: SetHighlight picks 1 while highlighted and 0 otherwise, on both base
    // and reactor.
    stationmedia::Texture(r, "generator", 2);
    stationmedia::Mesh(r, "generator");
    stationmedia::Mesh(r, "generator_reactors", 1, 0);
    stationmedia::Texture(r, "generator_fusion", 1, 4, 4);
    stationmedia::Mesh(r, "generator_fusion", 1, 0);
    stationmedia::Sound(r, "generator", 1, 5.0f, 100.0f);
    r.AddMaterial("fusion", "alpha");
}
