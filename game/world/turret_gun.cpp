/*
 * Builds a station turret gun node with an optional texture, mesh, pair of muzzle flashes and
 * point light. ShowFlash shows the flashes at a random roll, lights the light and starts the flash
 * timer. Recoil sets the gun to a given transform and starts the recoil timer. Update undoes both
 * once their timers run out.
 */
#include "game/world/turret_gun.h"

namespace {

constexpr float kFlashColour[4] = {1.0f, 0.85f, 0.5f, 1.0f};
constexpr float kFlashScale = 0.5f;   ///< muzzle flashes of station guns are half size

}  // namespace

TURRETGUN::TURRETGUN(QNNODE* parent, const char* name, std::int32_t kind, const QNMATRIX& at, const char* texture,
                     const char* mesh, const QNMATRIX flashAt[2], const QNMATRIX* lightAt)
    : GAMENODE(parent, name, kind, QNCF_LEVEL_PLAIN | QNCF_UPDATE, 0, 1, &at, 0), Home(at)
{
    if (texture)
        SetTexture(texture);
    if (mesh)
        SetMesh(mesh);
    // Both flashes are made only when flashAt is given, and each starts hidden until a shot.
    for (int i = 0; i < 2 && flashAt; ++i) {
        Flashes[i] = new MUZZLEFLASH(this, flashAt[i], kFlashColour, kFlashScale, true);
        Flashes[i]->SetVote(NODE_HIDDEN, 0, true);
    }
    if (lightAt) {
        Light = new GAMENODE(this, "LIGHT", kind, QNCF_LEVEL_PLAIN, 0, 1, lightAt, 0);
        Light->SetPointLight(kLightRange, 1.0f, 0.8f, 0.4f);
    }
}

void TURRETGUN::ShowFlash()
{
    for (MUZZLEFLASH* f : Flashes) {
        if (f) {
            f->RandomRoll();
            f->Show(true);
        }
    }
    if (Light)
        Light->AttachLight(true);
    Flashing = true;
    FlashTimer.Restart();
}

void TURRETGUN::Recoil(const QNMATRIX& to, double seconds)
{
    SetLocalTransform(to);
    RecoilTimer.Init(seconds);
    Recoiling = true;
}

void TURRETGUN::Update()
{
    // A part shown as a whole shows its flashes too: they stay hidden until a shot.
    if (!Flashing)
        for (MUZZLEFLASH* f : Flashes)
            if (f && f->State == 3)
                f->Show(false);
    // A flash lasts kFlashTime from the latest ShowFlash, because a new shot restarts the timer.
    if (Flashing && FlashTimer.Elapsed() >= kFlashTime) {
        Flashing = false;
        for (MUZZLEFLASH* f : Flashes)
            if (f)
                f->Show(false);
        if (Light)
            Light->AttachLight(false);
    }
    // Recoil moves the gun at once. After the period, the gun jumps back to Home, the transform it
    // was built at.
    if (Recoiling && RecoilTimer.Elapsed() >= RecoilTimer.Period()) {
        Recoiling = false;
        SetLocalTransform(Home);
    }
}
