/*
 * Manages one sound's WAV data and its playback path on the platform audio layer. Load exports the
 * medium to a temporary file, decodes it into a shared segment and drops the copy. CreatePath then
 * builds a path for this sound's segment or a source sound's segment, and Play, Stop and the
 * volume act on that path. The 3D setters only fill the parameter block, which reaches the path
 * through CreatePath or Set3DParameters. Each method except Release and the destructor returns at
 * once when no device is open.
 */
#include "engine/sound/qnsound.h"

#include "engine/resource/qndisk.h"
#include "engine/util/qnmath.h"

#include <string>

QNSOUND::~QNSOUND() { Release(); }

void QNSOUND::Load(const QNSTRING& name, std::uint32_t kind, int index, bool useArchive) {
    if (!QNAUDDEV::IsOpen()) return;
    Release();
    kind_ = kind;
    const QNSTRING medium = QNDISK::NumberedName(name, index);
    const QNSTRING path = QNDISK::DiskPath(QNDISK::MakeTempFile(temp_, medium, useArchive));
    // An empty failure text means the archive had no such medium, so the message says that instead
    // of giving a reason.
    if (temp_.Missing()) {
        const QNSTRING failure = temp_.Failure();
        const std::uint32_t code = temp_.FailureCode();
        temp_.Close();
        if (failure.IsEmpty())
            throw EXC(0, "Unable to load sound '%s'. It is not in the archive.", medium.Text());
        throw EXC(code, "Unable to load sound '%s'. %s", medium.Text(), failure.Text());
    }
    const QNSTRING shown = temp_.Shown(path);
    std::uint32_t rc = kAudioOk;
    std::string reason;
    segment_ = PlatformSegment::LoadWav(path.Text(), &rc, &reason);
    // The data is in memory now; the temporary copy is no longer needed.
    temp_.Close();
    QNEXCEPTION::SetLastDeviceResult(rc);
    // A loader reason means the file was read but not accepted as WAV; without one, only the
    // generic message is raised, carrying the device result either way.
    if (!segment_ && !reason.empty())
        throw EXC(rc, "Unable to load sound '%s'. It is not WAV format (%s).", shown.Text(), reason.c_str());
    if (!segment_) throw EXC(rc, "Unable to load sound '%s'.", shown.Text());
}

void QNSOUND::CreatePath(QNSOUND* source) {
    if (!QNAUDDEV::IsOpen()) return;
    Stop();
    path_.reset();
    source_ = source;
    if (source) {
        params_ = source->params_;
        kind_ = source->kind_;
        // Copying the shared_ptr keeps the source's data alive even if the source later releases
        // its own reference.
        segment_ = source->segment_;
    }
    // Kinds above POSITIONAL fall back to a mono path. For example, kind 5 gets MONO and kind 1
    // keeps STEREO.
    const std::uint32_t pathKind = kind_ <= POSITIONAL ? kind_ : MONO;
    path_ = std::make_unique<PlatformAudioPath>(pathKind);
    path_->Download(segment_);
    if (kind_ == POSITIONAL) path_->Set3D(params_);
}

void QNSOUND::Play(std::uint32_t repeats) {
    if (!QNAUDDEV::IsOpen() || !path_ || !path_->Segment()) return;
    Stop();
    path_->Play(repeats);
    playing_ = true;
    // Only the forever count marks the sound as looping; any finite repeat count leaves it at 0.
    looping_ = repeats == kForever ? 1 : 0;
    playTimer_.Restart();
}

void QNSOUND::Stop() {
    if (!QNAUDDEV::IsOpen()) return;
    if (path_) path_->Stop();
    playing_ = false;
    looping_ = 0;
}

bool QNSOUND::IsPlaying() {
    if (!QNAUDDEV::IsOpen() || !playing_) return false;
    // The device may not have started the voice yet.
    if (playTimer_.Elapsed() < kStartGrace) return true;
    if (path_ && path_->IsPlaying()) return true;
    // Once the device reports that the voice has ended, the flag is cleared, so later calls answer
    // false without asking the device.
    playing_ = false;
    return false;
}

void QNSOUND::SetVolume(float fraction, std::uint32_t fadeMs) {
    if (!QNAUDDEV::IsOpen() || !path_) return;
    // For example, fraction 1 gives 0, 0.5 gives -1500 and 0 gives -3000; values outside 0..1 are
    // passed through unclamped.
    path_->SetVolume(static_cast<std::int32_t>(fraction * 3000.0f - 3000.0f), fadeMs);
}

void QNSOUND::SetPositionFromMatrix(const float* m) {
    if (!QNAUDDEV::IsOpen()) return;
    for (int i = 0; i < 3; ++i) {
        params_.position[i] = m[12 + i];
        params_.coneOrientation[i] = m[8 + i];
    }
}

void QNSOUND::SetRange(float minDistance, float maxDistance) {
    if (!QNAUDDEV::IsOpen()) return;
    params_.minDistance = minDistance;
    params_.maxDistance = maxDistance;
}

void QNSOUND::SetCone(float insideAngle, float outsideAngle, float outsideVolume) {
    if (!QNAUDDEV::IsOpen()) return;
    const float toDegrees = 360.0f / 6.2831855f;
    // Negative or non-finite angles would wrap as unsigned: keep them within 0..360.
    auto degrees = [&](float radians) {
        const float d = radians * toDegrees;
        // For example, 1.5708 rad is about 90.0 and becomes 90; -0.1 rad gives 0; 7 rad (about
        // 401) gives 360; NaN fails both comparisons and gives 0.
        return d >= 0.0f && d <= 360.0f ? static_cast<std::uint32_t>(d) : (d > 360.0f ? 360u : 0u);
    };
    params_.insideConeAngle = degrees(insideAngle);
    params_.outsideConeAngle = degrees(outsideAngle);
    // For example, an outside volume of 0.25 gives 25 - 100 = -75.
    params_.coneOutsideVolume = RoundToInt(outsideVolume * 100.0f) - 100;
}

void QNSOUND::Set3DParameters() {
    if (!QNAUDDEV::IsOpen() || kind_ != POSITIONAL || !path_) return;
    path_->Set3D(params_);
}

void QNSOUND::Release() {
    if (path_) {
        path_->Stop();
        path_->Download(nullptr);
    }
    path_.reset();
    segment_.reset();
    playing_ = false;
    looping_ = 0;
    temp_.Close();
    source_ = nullptr;
}
