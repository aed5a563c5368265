/*
 * Implements the helpers the screens share: registering sprite pictures, textures and interface
 * sounds, dressing and making picture sprites, reading a picture button's hover, disable and press
 * messages, waiting for a sound while pumping events, and CLICKEDEXIT, which puts off a scene pop
 * until a click has played. Each sound registration resets the shared parameter block before
 * filling it and calling the matching add. CLICKEDEXIT::Begin starts its timer and calls Step
 * once, so a screen with no click pops in that same call. Later Step calls come from the screen's
 * per-frame update.
 */
#include "game/screens/screen_media.h"

#include <algorithm>

#include "engine/app/qnapp.h"
#include "engine/mesh/qnmesh.h"
#include "engine/scene/scene.h"
#include "engine/util/qnsystem.h"
#include "engine/util/qntimer.h"
#include "game/vehicles/one_shot_sound.h"
#include "game/world/media_util.h"
#include "platform/audio_device.h"

namespace {

// Pause between two reads of the counter while waiting for a sound (seconds).
constexpr float kWaitPoll = 0.001f;

}  // namespace

void RegisterTexture(QNRESOURCES& resources, const char* name, const char* file, int count,
                     std::uint32_t columns, std::uint32_t rows)
{
    RegisterTextures(resources, name, file, count, columns, rows);
}

void RegisterSprite(QNRESOURCES& resources, const char* name, const char* file, int count, float width,
                    float height, std::uint32_t columns, std::uint32_t rows)
{
    RegisterTextures(resources, name, file, count, columns, rows);
    // The quad gets the sprite's size and the cell grid. The last two arguments are the share of
    // the texture that one cell covers, so a 2 x 2 grid gives 0.5 by 0.5.
    RegisterQuad(resources, name, width, height, float(columns), float(rows), 1.0f / float(columns),
                 1.0f / float(rows));
}

void RegisterScreenSound(QNRESOURCES& resources, const char* name, const char* file)
{
    QNSOUNDPARAMS& s = QNRESOURCES::SoundParams;
    // Resetting the shared block first keeps fields from an earlier registration out of this
    // sound.
    s = QNSOUNDPARAMS();
    s.Name = name;
    s.File = file;
    s.LoadMode = QNSOUND::MONO;
    s.OwnPath = 1;
    resources.AddSound();
}

QNSOUND* PlayScreenSound(QNNODE* node, const char* name, std::uint32_t repeats)
{
    // With no node or no resources nothing plays, and the caller gets null.
    if (!node || !node->Resources)
        return nullptr;
    QNSOUND* sound = node->Resources->FindSound(name);
    // A registered sound that has no data or no path is skipped in the same way, returning null.
    if (!sound->HasData() || !sound->HasPath())
        return nullptr;
    sound->Play(repeats);
    return sound;
}

void DressSprite(SPRITENODE* sprite, const char* picture, const char* material, float x, float y, float z)
{
    sprite->SetMaterial(material);
    sprite->SetColour("fullbright");
    sprite->SetTexture(picture);
    sprite->SetMesh(picture);
    sprite->SetTranslation(QNVEC3(x, y, z));
    sprite->UpdateSphereBounds(true);
}

SPRITENODE* MakePictureSprite(QNNODE* parent, const char* name, const char* picture, const char* material,
                              float x, float y)
{
    auto* sprite = new SPRITENODE(parent, name, 0, 0, 0, nullptr, 0);
    DressSprite(sprite, picture, material, x, y);
    return sprite;
}

// Shows cell 1 while the pointer is over the button and cell 0 when it leaves. A disable message
// with a nonzero argument shows `disabledCell`; re-enabling shows `enabledCell`, or leaves the
// cell alone when that is negative. Only a press with argument 1 counts as a click. A press with
// any other argument, such as the 2 that product buttons read as a removal, returns false.
bool PictureButtonClicked(SPRITENODE* button, std::uint32_t id, std::uintptr_t a, int disabledCell, int enabledCell)
{
    switch (id) {
    case QNMSG_ENTER:
        ShowTextureCell(button, 1);
        break;
    case QNMSG_LEAVE:
        ShowTextureCell(button, 0);
        break;
    case QNMSG_DISABLED:
        if (a)
            ShowTextureCell(button, std::uint32_t(disabledCell));
        else if (enabledCell >= 0)
            ShowTextureCell(button, std::uint32_t(enabledCell));
        break;
    case QNMSG_PRESS:
        return a == 1;
    default:
        break;
    }
    return false;
}

bool WaitForSound(QNSOUND* sound, double minimum)
{
    // The cap is the sound's length plus one second, or `minimum` if that is larger: a 2.5-second
    // sound with minimum 1 is cut off at 3.5 seconds. With no sound or no segment the length
    // counts as 0 and nothing is playing, so the wait ends at the first poll past `minimum`.
    const double length = (sound && sound->Segment()) ? sound->Segment()->Seconds() : 0.0;
    const double limit = std::max(minimum, length + 1.0);
    // The counter is read before the timer restarts and again on each pass before Elapsed is
    // checked.
    QNTIMER::ReadCounter();
    QNTIMER waited;
    waited.Restart();
    for (;;) {
        // A false pump means a quit arrived, so the wait ends at once with false.
        if (!QNAPP::PumpWhileWaiting())
            return false;
        QNTIMER::ReadCounter();
        const double t = waited.Elapsed();
        if (t >= limit || (t >= minimum && !(sound && sound->IsPlaying())))
            return true;
        // Sleeping a millisecond between polls keeps the loop from spinning flat out.
        QNSYSTEM::Sleep(kWaitPoll);
    }
}

void CLICKEDEXIT::Begin(QNSOUND* click)
{
    // A second Begin while already leaving is ignored, so a repeated click cannot restart the
    // delay.
    if (leaving_)
        return;
    leaving_ = true;
    // The delay is the click's length in seconds. With no click or no segment it is 0, which makes
    // the Step call below request the pop at once.
    delay_ = click && click->Segment() ? click->Segment()->Seconds() : 0.0;
    timer_.Restart();
    popRequested_ = false;
    Step();
}

void CLICKEDEXIT::Step()
{
    // popRequested_ lets the pop be requested only once, even though Step runs every frame.
    if (leaving_ && !popRequested_ && timer_.Elapsed() >= delay_) {
        popRequested_ = true;
        QNSCENE::RequestPop();
    }
}
