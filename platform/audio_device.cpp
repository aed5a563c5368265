/*
 * Drives a single OpenAL device for the whole process through global state. Open creates the
 * device and context (a loopback device when a recording rate is set), sets up an optional reverb
 * slot and pushes the listener. Close tears these down and raises the generation counter. Segments
 * load WAV files through SDL after WavCheck, convert them to 8- or 16-bit PCM and keep it
 * alongside an AL buffer. Paths each own one AL source and register in gPaths. Setters store
 * values and mark them pending, and Commit pushes the listener, each path's pending 3D parameters
 * and its fade to OpenAL.
 */
#include "platform/audio_device.h"
#include "platform/wav_check.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The one open device and context, both null while closed. Most calls below check `gDevice` before
// touching OpenAL.
ALCdevice* gDevice = nullptr;
ALCcontext* gContext = nullptr;
// Raised at every open: AL names made under an earlier device are never touched again.
uint64_t gGeneration = 0;
// Used by Open when it is given no name. `gHaveDeviceName` separates an empty saved name from none
// at all.
std::string gDeviceName;
bool gHaveDeviceName = false;
// Commit sends the listener to OpenAL only while the pending flag is set, then clears the flag.
PlatformAudioListener gListener;
bool gListenerPending = false;
// When null, Now falls back to SDL's millisecond tick count.
uint64_t (*gClock)() = nullptr;
// Each path adds itself in its constructor and removes itself in its destructor. Close and Commit
// walk this list.
std::vector<PlatformAudioPath*> gPaths;
// Read only when Open builds the reverb, so a change applies at the next Open.
bool gEffectsAllowed = true;
// Pre-incremented, so the first path gets serial 1.
uint64_t gPathSerial = 0;
// Kept clamped to -10000..0 and reapplied at each Open.
int32_t gMasterVolume = 0;  // hundredths of a decibel

// Recording: a loopback device mixed on request, with the log of plays and stops.
int gRecordRate = 0;
bool gRecording = false;
// Frames mixed since the recording device was opened. Each logged event is stamped with this
// count.
uint64_t gRendered = 0;
std::vector<PlatformAudioEvent> gEvents;
// Set when the recording device is opened and used by Render.
LPALCRENDERSAMPLESSOFT gRenderSamples = nullptr;

void Log(const PlatformAudioPath& path, bool stop, bool looping, uint32_t repeats) {
  // Nothing is logged unless the open device is the recording one.
  if (!gRecording) return;
  PlatformAudioEvent e;
  e.frame = gRendered;
  e.path = path.Serial();
  e.kind = path.Kind();
  e.stop = stop;
  e.looping = looping;
  e.repeats = repeats;
  // Only a play records the segment; a stop leaves that field at its default.
  if (!stop) e.segment = path.Segment();
  gEvents.push_back(std::move(e));
}

// A loopback device at the recording rate, stereo float, no head-related filters (their
// delays and colouring would hide what plays from a comparison with the source's samples).
ALCdevice* OpenRecordingDevice() {
  // The loopback entry points are looked up with a null device, as extension functions of the
  // library.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  gRenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  // Without both entry points Open gets null and reports no driver.
  if (!open || !gRenderSamples) return nullptr;
  return open(nullptr);
}

// The reverb of stereo paths: one reverb effect in one auxiliary slot, through the effects
// extension. Entry points come from the context, so a library without them still loads.
struct Reverb {
  // Every entry point must be found before any reverb object is made.
  LPALGENEFFECTS genEffects = nullptr;
  LPALDELETEEFFECTS deleteEffects = nullptr;
  LPALEFFECTI effecti = nullptr;
  LPALEFFECTF effectf = nullptr;
  LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
  LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
  LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
  ALuint effect = 0;
  ALuint slot = 0;  // 0 when there is no reverb: stereo paths then play dry
};
Reverb gReverb;

// Converts hundredths of a decibel to linear gain: 0 gives 1, -2000 gives 0.1, and -10000 gives
// 0.00001.
float GainOf(int32_t hundredthsDb) { return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f); }

// OpenAL keeps one error flag until it is read: one call's error would fail every later check.
// The scope reads it on entry and on exit, so each call sees only its own errors.
class AlScope {
 public:
  // The flag is read at construction so errors from earlier calls are not blamed on this scope.
  AlScope() { Clear(); }
  ~AlScope() { Clear(); }
  AlScope(const AlScope&) = delete;
  AlScope& operator=(const AlScope&) = delete;
  /// True when a call since the last check raised an error (the flag is cleared).
  bool Failed() const { return gContext && alGetError() != AL_NO_ERROR; }

 private:
  static void Clear() {
    if (gContext) alGetError();
  }
};

void ToAl(const float in[3], ALfloat out[3]) {
  // Vectors keep x and y and flip the sign of z. Positions, velocities, directions and orientation
  // all go through this same flip.
  out[0] = in[0];
  out[1] = in[1];
  out[2] = -in[2];
}

template <typename F>
bool Entry(F* f, const char* name) {
  *f = reinterpret_cast<F>(alGetProcAddress(name));
  // False when the library does not export `name`.
  return *f != nullptr;
}

// Makes the reverb slot when the device has the effects extension; any failure leaves none.
void OpenReverb() {
  // Cleared first, so any early return leaves no slot and stereo paths play dry.
  gReverb = Reverb{};
  if (!gEffectsAllowed || alcIsExtensionPresent(gDevice, "ALC_EXT_EFX") != ALC_TRUE) return;
  // Built in a local copy and published at the end only after every step succeeded.
  Reverb r;
  if (!Entry(&r.genEffects, "alGenEffects") || !Entry(&r.deleteEffects, "alDeleteEffects") ||
      !Entry(&r.effecti, "alEffecti") || !Entry(&r.effectf, "alEffectf") ||
      !Entry(&r.genSlots, "alGenAuxiliaryEffectSlots") ||
      !Entry(&r.deleteSlots, "alDeleteAuxiliaryEffectSlots") || !Entry(&r.sloti, "alAuxiliaryEffectSloti"))
    return;
  const AlScope scope;
  r.genEffects(1, &r.effect);
  if (scope.Failed()) return;
  r.effecti(r.effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
  // The generic preset's values are copied field by field into the reverb effect.
  const EFXEAXREVERBPROPERTIES p = EFX_REVERB_PRESET_GENERIC;
  r.effectf(r.effect, AL_REVERB_DENSITY, p.flDensity);
  r.effectf(r.effect, AL_REVERB_DIFFUSION, p.flDiffusion);
  r.effectf(r.effect, AL_REVERB_GAIN, p.flGain);
  r.effectf(r.effect, AL_REVERB_GAINHF, p.flGainHF);
  r.effectf(r.effect, AL_REVERB_DECAY_TIME, p.flDecayTime);
  r.effectf(r.effect, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
  r.effectf(r.effect, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
  r.effectf(r.effect, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
  r.effectf(r.effect, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
  r.effectf(r.effect, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
  r.effectf(r.effect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
  r.effectf(r.effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
  r.effecti(r.effect, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
  // One check covers every property call above. On failure the effect is deleted and nothing is
  // published.
  if (scope.Failed()) {
    r.deleteEffects(1, &r.effect);
    return;
  }
  r.genSlots(1, &r.slot);
  // The effect is attached only if the slot was generated; the next check catches either failure.
  if (!scope.Failed()) r.sloti(r.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(r.effect));
  if (scope.Failed()) {
    // The slot name is nonzero only when generation succeeded, so only then is it deleted.
    if (r.slot != 0) r.deleteSlots(1, &r.slot);
    r.deleteEffects(1, &r.effect);
    return;
  }
  gReverb = r;
}

// After every source is gone: a slot still fed by a source cannot be deleted.
void CloseReverb() {
  // A nonzero slot means an effect exists too, because the slot is published only together with
  // it.
  if (gReverb.slot != 0) {
    const AlScope scope;
    gReverb.deleteSlots(1, &gReverb.slot);
    gReverb.deleteEffects(1, &gReverb.effect);
  }
  gReverb = Reverb{};
}

}  // namespace

uint32_t PlatformAudio::Open(const char* deviceName) {
  // Any device already open is closed first, which silences paths made under it.
  Close();
  if (!deviceName && gHaveDeviceName) deviceName = gDeviceName.c_str();
  const bool recording = gRecordRate > 0;
  // A recording rate above 0 switches Open to the loopback device and ignores the name.
  gDevice = recording ? OpenRecordingDevice() : alcOpenDevice(deviceName);
  if (!gDevice) return kAudioErrNoDriver;
  // The loopback context renders stereo float at the recording rate with HRTF off. The list ends
  // with a 0 and is used only when recording.
  const ALCint loopback[] = {ALC_FREQUENCY, gRecordRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                             ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE, 0};
  gContext = alcCreateContext(gDevice, recording ? loopback : nullptr);
  // On failure the device is closed again and both globals return to null, so IsOpen stays false.
  if (!gContext || alcMakeContextCurrent(gContext) != ALC_TRUE) {
    if (gContext) alcDestroyContext(gContext);
    alcCloseDevice(gDevice);
    gContext = nullptr;
    gDevice = nullptr;
    return kAudioErrFail;
  }
  // Raised only once the context is current, so names made from now on carry a new generation.
  ++gGeneration;
  gRecording = recording;
  gRendered = 0;
  gEvents.clear();
  OpenReverb();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Each Open starts from the default listener, and the Commit below pushes it.
  gListener = PlatformAudioListener{};
  gListenerPending = true;
  // Applies the master volume that was stored while the device was closed.
  SetMasterVolume(gMasterVolume);
  Commit();
  return kAudioOk;
}

void PlatformAudio::SetMasterVolume(int32_t volume) {
  // Clamped and stored even while closed, so the value applies at the next Open.
  gMasterVolume = std::clamp<int32_t>(volume, -10000, 0);
  if (!gDevice) return;
  const AlScope scope;
  alListenerf(AL_GAIN, GainOf(gMasterVolume));
}

int32_t PlatformAudio::MasterVolume() { return gMasterVolume; }

void PlatformAudio::Close() {
  if (!gDevice) return;
  // Paths still alive become silent shells: stop and detach their sources first.
  for (PlatformAudioPath* path : gPaths) {
    // Only sources made under the current device are deleted. The buffer is detached first.
    if (path->source_ != 0 && path->generation_ == gGeneration) {
      alSourceStop(path->source_);
      alSourcei(path->source_, AL_BUFFER, 0);
      alDeleteSources(1, &path->source_);
    }
    // Every path keeps existing with no source, so Live reports false until a new path is made.
    path->source_ = 0;
    path->reverbSend_ = false;
  }
  // Runs after every source has been deleted, as CloseReverb requires.
  CloseReverb();
  // The context stops being current before it is destroyed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(gContext);
  alcCloseDevice(gDevice);
  gContext = nullptr;
  gDevice = nullptr;
  gRecording = false;
  // Raised again so segments and paths from this device never delete names under a later one.
  ++gGeneration;
}

// A negative rate is treated as 0, meaning no recording. The rate is read at the next Open.
void PlatformAudio::SetRecording(int frequency) { gRecordRate = std::max(0, frequency); }

bool PlatformAudio::IsRecording() { return gRecording; }

void PlatformAudio::Render(size_t frames, std::vector<float>* out) {
  const size_t at = out->size();
  // Always appends two floats per frame, left and right interleaved, zeroed. Example: 480 frames
  // grow `out` by 960 floats, rendered or not.
  out->resize(at + 2 * frames, 0.0f);
  if (!gRecording || frames == 0) return;
  // The mixer writes straight into the appended tail of the vector.
  gRenderSamples(gDevice, out->data() + at, static_cast<ALCsizei>(frames));
  gRendered += frames;
}

uint64_t PlatformAudio::RenderedFrames() { return gRendered; }

const std::vector<PlatformAudioEvent>& PlatformAudio::Events() { return gEvents; }

bool PlatformAudio::IsOpen() { return gDevice != nullptr; }

bool PlatformAudio::HasReverb() { return gReverb.slot != 0; }

void PlatformAudio::SetEffectsAllowed(bool allowed) { gEffectsAllowed = allowed; }

void PlatformAudio::SetDeviceName(const char* name) {
  gHaveDeviceName = name != nullptr;
  gDeviceName = name ? name : "";
}

void PlatformAudio::SetListener(const PlatformAudioListener& listener) {
  gListener = listener;
  gListenerPending = true;
}

const PlatformAudioListener& PlatformAudio::Listener() { return gListener; }

void PlatformAudio::SetClock(uint64_t (*clock)()) { gClock = clock; }

// Milliseconds, from the injected clock when one is set.
uint64_t PlatformAudio::Now() { return gClock ? gClock() : SDL_GetTicks64(); }

void PlatformAudio::Commit() {
  if (!gDevice) return;
  const AlScope scope;
  // The flag is cleared before the listener calls, so a failed call is not retried on every
  // Commit.
  if (gListenerPending) {
    gListenerPending = false;
    ALfloat v[3];
    ToAl(gListener.position, v);
    alListenerfv(AL_POSITION, v);
    ToAl(gListener.velocity, v);
    alListenerfv(AL_VELOCITY, v);
    ALfloat orientation[6];
    // OpenAL takes the orientation as front then up, three floats each.
    ToAl(gListener.front, orientation);
    ToAl(gListener.top, orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
    // A negative doppler factor is sent as 0.
    alDopplerFactor(std::max(0.0f, gListener.dopplerFactor));
    // Scales the speed of sound so the distance factor sets units per metre: a factor of 2 gives
    // 171.65. A factor of zero or below leaves the speed unchanged.
    if (gListener.distanceFactor > 0.0f) alSpeedOfSound(343.3f / gListener.distanceFactor);
    // A rolloff change applies to every path, because each 3D source keeps its own copy.
    for (PlatformAudioPath* path : gPaths) path->ApplyRolloff(gListener.rolloffFactor);
  }
  // One time value is read for every path, so fades in the same Commit advance together.
  const uint64_t now = Now();
  for (PlatformAudioPath* path : gPaths) {
    path->ApplyPending();
    path->AdvanceFade(now);
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The whole file, at most kWavMaxFileBytes. False with `out` empty when it can't be opened, with
// `out` holding one byte when it is too large or can't be read.
bool ReadSoundFile(const char* path, std::vector<uint8_t>* out) {
  // LoadWav tells the error apart by size: an empty `out` means the file could not be opened, and
  // one byte means it is bad.
  out->clear();
  SDL_RWops* rw = path ? SDL_RWFromFile(path, "rb") : nullptr;
  if (!rw) return false;
  const Sint64 size = SDL_RWsize(rw);
  // An empty file or one over the limit fails before anything is read.
  bool ok = size > 0 && static_cast<uint64_t>(size) <= kWavMaxFileBytes;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = SDL_RWread(rw, out->data(), 1, out->size()) == out->size();
  }
  SDL_RWclose(rw);
  if (!ok) out->assign(1, 0);
  return ok;
}

// Any channel count other than 1 maps to stereo, and any bit depth other than 8 maps to 16.
ALenum FormatOf(int channels, int bits) {
  if (channels == 1) return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace

std::shared_ptr<PlatformSegment> PlatformSegment::LoadWav(const char* path, uint32_t* result) {
  *result = kAudioOk;
  std::vector<uint8_t> file;
  if (!ReadSoundFile(path, &file)) {
    *result = file.empty() ? kAudioErrFileNotFound : kAudioErrBadFile;
    return nullptr;
  }
  // The chunks are checked against the file before the decoder sees them: it would otherwise
  // allocate whatever a chunk declares.
  if (!WavCheck(file.data(), file.size(), nullptr)) {
    *result = kAudioErrBadFile;
    return nullptr;
  }
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 length = 0;
  // SDL_LoadWAV_RW is passed 1 to free its source, so `rw` is closed even when loading fails.
  SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) {
    *result = kAudioErrBadFile;
    return nullptr;
  }
  // A decoded file with no sample data is rejected like a bad file.
  if (length == 0 || !data) {
    SDL_FreeWAV(data);
    *result = kAudioErrBadFile;
    return nullptr;
  }
  // Convert to what OpenAL takes everywhere: unsigned 8 or signed 16 bit, one or two channels.
  const int channels = spec.channels == 1 ? 1 : 2;
  // Unsigned 8-bit is kept as it is, and every other sample format becomes native-endian signed
  // 16-bit. The rate stays the same.
  const SDL_AudioFormat target = spec.format == AUDIO_U8 ? AUDIO_U8 : AUDIO_S16SYS;
  SDL_AudioCVT cvt;
  // SDL returns 0 when no conversion is needed, 1 when one is, and a negative value on error.
  const int build = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, target,
                                      static_cast<Uint8>(channels), spec.freq);
  if (build < 0 || spec.freq <= 0) {
    SDL_FreeWAV(data);
    *result = kAudioErrBadFile;
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> pcm;
  size_t bytes = length;
  // Without a conversion the decoded bytes are copied unchanged.
  if (build == 0) {
    pcm.reset(new uint8_t[bytes]);
    std::memcpy(pcm.get(), data, bytes);
  } else {
    cvt.len = static_cast<int>(length);
    // SDL converts in place and needs room for `len_mult` times the input.
    pcm.reset(new uint8_t[static_cast<size_t>(length) * cvt.len_mult]);
    std::memcpy(pcm.get(), data, length);
    cvt.buf = pcm.get();
    if (SDL_ConvertAudio(&cvt) != 0) {
      SDL_FreeWAV(data);
      *result = kAudioErrBadFile;
      return nullptr;
    }
    // The byte count after conversion, which SDL stores in `len_cvt`.
    bytes = static_cast<size_t>(cvt.len_cvt);
  }
  SDL_FreeWAV(data);

  std::shared_ptr<PlatformSegment> segment(new PlatformSegment());
  segment->channels_ = channels;
  segment->bits_ = target == AUDIO_U8 ? 8 : 16;
  segment->frequency_ = spec.freq;
  // Trims any partial trailing frame: stereo 16-bit has 4-byte frames, so 10 bytes give 2 frames
  // and 8 bytes of buffer data.
  const size_t frameBytes = static_cast<size_t>(channels) * (segment->bits_ / 8);
  segment->frames_ = bytes / frameBytes;
  bytes = segment->frames_ * frameBytes;
  segment->pcm_ = std::move(pcm);
  // With no device open the segment keeps only its PCM and its buffer stays 0.
  if (gDevice) {
    const AlScope scope;
    // Stamped before the buffer is made, so the destructor knows which device owns it.
    segment->generation_ = gGeneration;
    alGenBuffers(1, &segment->buffer_);
    if (scope.Failed()) {
      // Zeroed so the destructor does not delete a buffer that was never made.
      segment->buffer_ = 0;
      *result = kAudioErrFail;
      return nullptr;
    }
    alBufferData(segment->buffer_, FormatOf(channels, segment->bits_), segment->pcm_.get(),
                 static_cast<ALsizei>(bytes), spec.freq);
    if (scope.Failed()) {
      *result = kAudioErrBadFile;
      return nullptr;  // the destructor deletes the buffer
    }
  }
  return segment;
}

PlatformSegment::~PlatformSegment() {
  // Names from an earlier device are left untouched. The mono buffer is deleted only when it is a
  // separate name.
  if (gDevice && generation_ == gGeneration) {
    const AlScope scope;
    if (buffer_) alDeleteBuffers(1, &buffer_);
    if (mono_ && mono_ != buffer_) alDeleteBuffers(1, &mono_);
  }
}

float PlatformSegment::Sample(size_t frame, int channel) const {
  if (frame >= frames_ || channels_ <= 0) return 0.0f;
  // The channel is capped at the last one, so asking for channel 5 of a stereo segment reads
  // channel 1.
  const size_t at = frame * static_cast<size_t>(channels_) + static_cast<size_t>(std::min(channel, channels_ - 1));
  // Unsigned 8-bit is centred on 128: 0 gives -1 and 128 gives 0.
  if (bits_ == 8) return (static_cast<int>(pcm_[at]) - 128) / 128.0f;
  int16_t v;
  std::memcpy(&v, pcm_.get() + 2 * at, sizeof v);
  return static_cast<float>(v) / 32768.0f;
}

double PlatformSegment::Seconds() const {
  return frequency_ > 0 ? static_cast<double>(frames_) / frequency_ : 0.0;
}

uint32_t PlatformSegment::MonoBuffer() {
  // A mono segment or one without an AL buffer returns its own buffer unchanged.
  if (channels_ == 1 || buffer_ == 0) return buffer_;
  // Built once and cached, only for a segment made under the open device. Play hands this buffer
  // to 3D paths.
  if (mono_ == 0 && gDevice && generation_ == gGeneration) {
    std::vector<int16_t> mono(frames_);
    // Two 8-bit samples are centred, summed and scaled to 16 bits: 255 and 255 give (127 + 127) ×
    // 128 = 32512.
    if (bits_ == 8) {
      const uint8_t* s = pcm_.get();
      for (size_t i = 0; i < frames_; ++i)
        mono[i] = static_cast<int16_t>(((s[2 * i] - 128) + (s[2 * i + 1] - 128)) * 128);
    } else {
      int16_t sample[2];
      for (size_t i = 0; i < frames_; ++i) {
        std::memcpy(sample, pcm_.get() + 4 * i, sizeof sample);
        // 16-bit channels are averaged, so the result stays in range.
        mono[i] = static_cast<int16_t>((sample[0] + sample[1]) / 2);
      }
    }
    const AlScope scope;
    alGenBuffers(1, &mono_);
    if (scope.Failed()) {
      mono_ = 0;
      return 0;
    }
    alBufferData(mono_, AL_FORMAT_MONO16, mono.data(),
                 static_cast<ALsizei>(mono.size() * sizeof(int16_t)), frequency_);
    // A buffer that could not take the data is deleted, and 0 is returned.
    if (scope.Failed()) {
      alDeleteBuffers(1, &mono_);
      mono_ = 0;
    }
  }
  return mono_;
}

// ---------------------------------------------------------------------------------------------

PlatformAudioPath::PlatformAudioPath(uint32_t kind) : kind_(kind), serial_(++gPathSerial) {
  // The path registers even without a device, so Close and Commit still reach it.
  gPaths.push_back(this);
  if (!gDevice) return;
  generation_ = gGeneration;
  const AlScope scope;
  alGenSources(1, &source_);
  // A failed source leaves `source_` at 0, so Live is false and every later call returns early.
  if (scope.Failed()) {
    // Out of sources: the path stays silent rather than failing the sound.
    source_ = 0;
    return;
  }
  if (kind_ != kAudioPath3D) {
    // Unpositioned: at the listener, no attenuation.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    // Placed relative at the listener's origin with rolloff 0, so distance never attenuates it.
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
    // Only stereo paths feed the reverb. `reverbSend_` records whether attaching the send
    // succeeded.
    if (kind_ == kAudioPathStereo && gReverb.slot != 0) {
      alSource3i(source_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(gReverb.slot), 0, AL_FILTER_NULL);
      reverbSend_ = !scope.Failed();
    }
  } else {
    // Marked pending so the default 3D parameters are pushed at once, and the listener's rolloff
    // is applied.
    pending3D_ = true;
    ApplyPending();
    ApplyRolloff(gListener.rolloffFactor);
  }
}

PlatformAudioPath::~PlatformAudioPath() {
  // The path is unregistered first, so no later Commit reaches it.
  gPaths.erase(std::remove(gPaths.begin(), gPaths.end(), this), gPaths.end());
  if (Live()) {
    // While recording, a path destroyed mid-play logs its stop.
    if (gRecording && IsPlaying()) Log(*this, true, false, 0);
    const AlScope scope;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
  }
}

bool PlatformAudioPath::Live() const {
  // True only for a source made under the device that is open now.
  return source_ != 0 && gDevice && generation_ == gGeneration;
}

void PlatformAudioPath::Download(std::shared_ptr<PlatformSegment> segment) {
  // The current play stops before the segment is replaced. The old segment is released once no one
  // else holds it.
  Stop();
  segment_ = std::move(segment);
}

uint32_t PlatformAudioPath::Play(uint32_t repeats) {
  Stop();
  if (!segment_) return kAudioErrFail;
  // Stored before the Live check, so it is set even on a path with no source.
  looping_ = repeats == kAudioRepeatForever;
  if (!Live()) return kAudioErrNotOpen;
  // 3D paths play the mono downmix; other paths play the segment as loaded.
  const ALuint buffer = kind_ == kAudioPath3D ? segment_->MonoBuffer() : segment_->Buffer();
  if (buffer == 0) return kAudioErrFail;
  const AlScope scope;
  // Detaching first clears any buffers still queued from an earlier play.
  alSourcei(source_, AL_BUFFER, 0);
  if (looping_ || repeats == 0) {
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
  } else {
    // Repeats: the same buffer queued once per play.
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    // A repeat count of n queues n + 1 copies, capped at kMaxQueuedPlays: 2 repeats give 3 plays.
    const uint32_t plays = std::min<uint64_t>(uint64_t{repeats} + 1, kMaxQueuedPlays);
    const std::vector<ALuint> queue(plays, buffer);
    alSourceQueueBuffers(source_, static_cast<ALsizei>(plays), queue.data());
  }
  ApplyGain();
  alSourcePlay(source_);
  // Logged even if an OpenAL call above failed. The single check at the end covers every call.
  Log(*this, false, looping_, repeats);
  return scope.Failed() ? kAudioErrFail : kAudioOk;
}

void PlatformAudioPath::Stop() {
  // Cleared even on a path with no live source.
  looping_ = false;
  if (!Live()) return;
  // The stop is logged before the source is stopped, because IsPlaying reads the source state.
  if (gRecording && IsPlaying()) Log(*this, true, false, 0);
  const AlScope scope;
  alSourceStop(source_);
  alSourcei(source_, AL_LOOPING, AL_FALSE);
  alSourcei(source_, AL_BUFFER, 0);
}

bool PlatformAudioPath::IsPlaying() const {
  if (!Live()) return false;
  const AlScope scope;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void PlatformAudioPath::SetVolume(int32_t volume, uint32_t fadeMs) {
  // Volumes are hundredths of a decibel, clamped to -10000..0 like the master volume.
  volume = std::clamp<int32_t>(volume, -10000, 0);
  if (fadeMs == 0) {
    fading_ = false;
    volume_ = volume;
  } else {
    fading_ = true;
    // A fade starts from the current volume, which may be partway through an earlier fade.
    fadeFrom_ = volume_;
    fadeTo_ = volume;
    fadeStart_ = PlatformAudio::Now();
    fadeLength_ = fadeMs;
  }
  // An immediate change takes effect now. A fade moves only as Commit calls AdvanceFade.
  ApplyGain();
}

void PlatformAudioPath::AdvanceFade(uint64_t now) {
  if (!fading_) return;
  // A clock reading earlier than the start counts as no time passed.
  const uint64_t t = now > fadeStart_ ? now - fadeStart_ : 0;
  if (t >= fadeLength_) {
    volume_ = fadeTo_;
    fading_ = false;
  } else {
    // Linear in hundredths of a decibel: from -10000 to 0 over 1000 ms, 250 ms in gives -7500.
    volume_ = fadeFrom_ + static_cast<int32_t>(std::lround(
                              (fadeTo_ - fadeFrom_) * static_cast<double>(t) / fadeLength_));
  }
  ApplyGain();
}

void PlatformAudioPath::ApplyGain() {
  if (!Live()) return;
  const AlScope scope;
  // Each path's gain stacks with the master volume, which is set as the listener gain.
  alSourcef(source_, AL_GAIN, GainOf(volume_));
}

void PlatformAudioPath::Set3D(const PlatformAudio3D& params) {
  // Ignored on non-3D paths. The values wait for the next Commit.
  if (kind_ != kAudioPath3D) return;
  params_ = params;
  pending3D_ = true;
}

void PlatformAudioPath::ApplyRolloff(float rolloff) {
  // A negative rolloff is sent as 0.
  if (Live() && kind_ == kAudioPath3D) alSourcef(source_, AL_ROLLOFF_FACTOR, std::max(0.0f, rolloff));
}

void PlatformAudioPath::ApplyPending() {
  // The flag stays set while the path is not live, so the parameters are pushed once it is.
  if (!pending3D_ || !Live()) return;
  pending3D_ = false;
  const PlatformAudio3D& p = params_;
  ALfloat v[3];
  if (p.mode == 2) {
    // Positioning off: plays at the listener.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    // Mode 1 keeps the given position but relative to the listener; any other mode except 2 places
    // it in world space.
    alSource3f(source_, AL_POSITION, 0, 0, 0);
  } else {
    alSourcei(source_, AL_SOURCE_RELATIVE, p.mode == 1 ? AL_TRUE : AL_FALSE);
    ToAl(p.position, v);
    alSourcefv(source_, AL_POSITION, v);
  }
  ToAl(p.velocity, v);
  alSourcefv(source_, AL_VELOCITY, v);
  ToAl(p.coneOrientation, v);
  alSourcefv(source_, AL_DIRECTION, v);
  // Cone angles are capped at 360 degrees.
  alSourcef(source_, AL_CONE_INNER_ANGLE, static_cast<float>(std::min<uint32_t>(p.insideConeAngle, 360)));
  alSourcef(source_, AL_CONE_OUTER_ANGLE, static_cast<float>(std::min<uint32_t>(p.outsideConeAngle, 360)));
  // The outside-cone volume uses the same hundredths-of-a-decibel scale and clamp as SetVolume.
  alSourcef(source_, AL_CONE_OUTER_GAIN, GainOf(std::clamp<int32_t>(p.coneOutsideVolume, -10000, 0)));
  // A zero or negative minimum distance becomes 0. The maximum is raised to at least the minimum.
  const float minDistance = p.minDistance > 0.0f ? p.minDistance : 0.0f;
  alSourcef(source_, AL_REFERENCE_DISTANCE, minDistance);
  alSourcef(source_, AL_MAX_DISTANCE, std::max(p.maxDistance, minDistance));
}
