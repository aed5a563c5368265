/*
 * Tests the platform audio layer against OpenAL's null backend, driven by a virtual clock, so
 * fades and commits are deterministic. The fixture opens the device, installs the clock and writes
 * short mono and stereo tone files, then closes everything in reverse. Each test makes paths,
 * downloads segments into them and checks the resulting OpenAL source, listener and buffer state.
 * Positional, listener and faded values reach OpenAL only at PlatformAudio::Commit. The recording
 * tests render the device mix frame by frame and compare it with the per-segment play log from the
 * recorded helpers.
 */
#include "platform/audio_device.h"
#include "recorded_level.h"
#include "wav_writer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// No sound card is needed: OpenAL's null backend, unless the caller chose another.
const bool kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

// Current time of the virtual clock, advanced by hand in the tests; the fade test treats its units
// as milliseconds.
uint64_t gNow = 0;
uint64_t VirtualClock() { return gNow; }

// The process id in the name keeps test processes that share the temp directory from overwriting
// each other's files.
std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_" + name;
}

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    // kNullDriver is set during static initialisation, before any Open, so the null backend is
    // already chosen here.
    ASSERT_TRUE(kNullDriver);
    ASSERT_EQ(PlatformAudio::Open(), kAudioOk) << "null OpenAL driver expected";
    // The clock is installed before any path exists, and gNow starts at a nonzero value.
    PlatformAudio::SetClock(&VirtualClock);
    gNow = 1000;
    mono_ = TempPath("mono.wav");
    stereo_ = TempPath("stereo.wav");
    ASSERT_TRUE(testwav::WriteTone(mono_, 1, 0.2));
    ASSERT_TRUE(testwav::WriteTone(stereo_, 2, 0.2));
  }
  void TearDown() override {
    PlatformAudio::Close();
    // Passing nullptr removes the virtual clock, so no later test inherits a function that reads
    // gNow.
    PlatformAudio::SetClock(nullptr);
    std::remove(mono_.c_str());
    std::remove(stereo_.c_str());
  }
  std::shared_ptr<PlatformSegment> Load(const std::string& path) {
    // Starting at 1 makes the check below fail if LoadWav never writes rc, as long as kAudioOk is
    // not 1.
    uint32_t rc = 1;
    auto segment = PlatformSegment::LoadWav(path.c_str(), &rc);
    EXPECT_EQ(rc, kAudioOk);
    return segment;
  }
  static float SourceF(const PlatformAudioPath& p, ALenum param) {
    // -1 stays in v if OpenAL rejects the query, which makes a failed read visible in the
    // comparison.
    ALfloat v = -1;
    alGetSourcef(p.Source(), param, &v);
    return v;
  }
  static std::vector<float> SourceV(const PlatformAudioPath& p, ALenum param) {
    std::vector<float> v(3, 0.0f);
    alGetSourcefv(p.Source(), param, v.data());
    return v;
  }
  std::string mono_, stereo_;
};

// The positional values are stored by Set3D but applied only at Commit. The z axis is negated:
// position (1,2,3) becomes (1,2,-3), velocity z -4 becomes 4, and cone direction z 1 becomes -1. A
// cone outside volume of -1000 hundredths of a decibel gives a gain of 10^(-1000/2000) = 10^-0.5,
// about 0.316. minDistance maps to the reference distance, and roll-off defaults to 1 under the
// inverse-distance-clamped model.
TEST_F(Audio, PositionalParametersReachOpenAlAtCommit) {
  PlatformAudioPath path(kAudioPath3D);
  path.Download(Load(mono_));
  PlatformAudio3D p;
  p.position[0] = 1;
  p.position[1] = 2;
  p.position[2] = 3;
  p.velocity[2] = -4;
  p.coneOrientation[0] = 0;
  p.coneOrientation[2] = 1;
  p.insideConeAngle = 90;
  p.outsideConeAngle = 180;
  p.coneOutsideVolume = -1000;
  p.minDistance = 2;
  p.maxDistance = 50;
  path.Set3D(p);
  EXPECT_EQ(SourceV(path, AL_POSITION), (std::vector<float>{0, 0, 0}));  // deferred
  PlatformAudio::Commit();
  EXPECT_EQ(SourceV(path, AL_POSITION), (std::vector<float>{1, 2, -3}));
  EXPECT_EQ(SourceV(path, AL_VELOCITY), (std::vector<float>{0, 0, 4}));
  EXPECT_EQ(SourceV(path, AL_DIRECTION), (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(SourceF(path, AL_CONE_INNER_ANGLE), 90.0f);
  EXPECT_EQ(SourceF(path, AL_CONE_OUTER_ANGLE), 180.0f);
  EXPECT_NEAR(SourceF(path, AL_CONE_OUTER_GAIN), std::pow(10.0f, -0.5f), 1e-5);
  EXPECT_EQ(SourceF(path, AL_REFERENCE_DISTANCE), 2.0f);
  EXPECT_EQ(SourceF(path, AL_MAX_DISTANCE), 50.0f);
  EXPECT_EQ(SourceF(path, AL_ROLLOFF_FACTOR), 1.0f);
  ALint relative = -1;
  alGetSourcei(path.Source(), AL_SOURCE_RELATIVE, &relative);
  EXPECT_EQ(relative, AL_FALSE);
  ALint model = alGetInteger(AL_DISTANCE_MODEL);
  EXPECT_EQ(model, AL_INVERSE_DISTANCE_CLAMPED);

  // Mode 1 switches the source to listener-relative coordinates, again only once committed.
  p.mode = 1;  // head-relative
  path.Set3D(p);
  PlatformAudio::Commit();
  alGetSourcei(path.Source(), AL_SOURCE_RELATIVE, &relative);
  EXPECT_EQ(relative, AL_TRUE);
}

// The listener's z is negated like a source's (7 becomes -7). Its roll-off factor reaches every
// positional path: one made before SetListener, one made between SetListener and Commit, and one
// made after Commit. A mono path gets roll-off 0 and is head-relative, so distance never
// attenuates it.
TEST_F(Audio, ListenerConvertsAndItsRolloffReachesEveryPositionalPath) {
  PlatformAudioPath positional(kAudioPath3D);
  PlatformAudioPath flat(kAudioPathMono);
  PlatformAudioListener l;
  l.position[0] = 5;
  l.position[2] = 7;
  l.front[0] = 1;
  l.front[2] = 0;
  l.rolloffFactor = 2.5f;
  PlatformAudio::SetListener(l);
  PlatformAudioPath later(kAudioPath3D);
  PlatformAudio::Commit();
  ALfloat pos[3], orientation[6];
  alGetListenerfv(AL_POSITION, pos);
  alGetListenerfv(AL_ORIENTATION, orientation);
  EXPECT_EQ(pos[0], 5.0f);
  EXPECT_EQ(pos[2], -7.0f);
  EXPECT_EQ(orientation[0], 1.0f);
  // orientation[3..5] is the up vector; with none given, its y component reads 1.
  EXPECT_EQ(orientation[4], 1.0f);
  EXPECT_EQ(SourceF(positional, AL_ROLLOFF_FACTOR), 2.5f);
  EXPECT_EQ(SourceF(later, AL_ROLLOFF_FACTOR), 2.5f);
  EXPECT_EQ(SourceF(flat, AL_ROLLOFF_FACTOR), 0.0f);
  PlatformAudioPath afterCommit(kAudioPath3D);  // a new path takes the current roll-off
  EXPECT_EQ(SourceF(afterCommit, AL_ROLLOFF_FACTOR), 2.5f);
  ALint relative = -1;
  alGetSourcei(flat.Source(), AL_SOURCE_RELATIVE, &relative);
  EXPECT_EQ(relative, AL_TRUE);
}

// Volumes are in hundredths of a decibel: -1500 gives a gain of 10^(-1500/2000) = 10^-0.75. Values
// below -10000 clamp to -10000.
TEST_F(Audio, VolumeInHundredthsOfDecibelWithFades) {
  PlatformAudioPath path(kAudioPathStereo);
  path.SetVolume(-1500, 0);
  EXPECT_NEAR(SourceF(path, AL_GAIN), std::pow(10.0f, -0.75f), 1e-5);
  path.SetVolume(-20000, 0);
  EXPECT_EQ(path.Volume(), -10000);
  path.SetVolume(-2000, 0);
  path.SetVolume(0, 1000);  // from -2000 to 0 over one second
  // The fade runs linearly from -2000 to 0 over 1000 ticks, so after 250 ticks the volume is -2000
  // + 2000*250/1000 = -1500. The fade is sampled only at Commit.
  gNow += 250;
  PlatformAudio::Commit();
  EXPECT_EQ(path.Volume(), -1500);
  gNow += 750;
  PlatformAudio::Commit();
  EXPECT_EQ(path.Volume(), 0);
  EXPECT_NEAR(SourceF(path, AL_GAIN), 1.0f, 1e-6);
}

// A finite repeat count queues the buffer once per play, so Play(2) leaves three buffers and no
// looping. kAudioRepeatForever uses AL_LOOPING instead. Both paths reference the segment's single
// OpenAL buffer.
TEST_F(Audio, RepeatsLoopingAndSharedSegments) {
  auto segment = Load(mono_);
  ASSERT_TRUE(segment);
  EXPECT_NEAR(segment->Seconds(), 0.2, 1e-3);
  PlatformAudioPath a(kAudioPathMono), b(kAudioPath3D);
  a.Download(segment);
  b.Download(segment);
  ASSERT_EQ(a.Play(2), kAudioOk);
  ALint queued = 0, looping = -1, buffer = 0;
  alGetSourcei(a.Source(), AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(a.Source(), AL_LOOPING, &looping);
  EXPECT_EQ(queued, 3);  // the first play and two repeats
  EXPECT_EQ(looping, AL_FALSE);
  EXPECT_TRUE(a.IsPlaying());
  EXPECT_FALSE(a.Looping());

  ASSERT_EQ(b.Play(kAudioRepeatForever), kAudioOk);
  alGetSourcei(b.Source(), AL_LOOPING, &looping);
  alGetSourcei(b.Source(), AL_BUFFER, &buffer);
  EXPECT_EQ(looping, AL_TRUE);
  EXPECT_EQ(static_cast<ALuint>(buffer), segment->Buffer());  // the same data on both paths
  EXPECT_TRUE(b.Looping());
  EXPECT_TRUE(b.IsPlaying());

  segment.reset();  // the paths keep the data alive
  a.Stop();
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_TRUE(b.IsPlaying());
  b.Stop();
  EXPECT_FALSE(b.Looping());
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// A stereo segment on a positional path is played from a separate mono buffer, because OpenAL
// spatialises only mono data.
TEST_F(Audio, StereoDataPlaysDownmixedOnPositionalPaths) {
  auto segment = Load(stereo_);
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->Channels(), 2);
  PlatformAudioPath path(kAudioPath3D);
  path.Download(segment);
  ASSERT_EQ(path.Play(0), kAudioOk);
  ALint buffer = 0, channels = 0;
  alGetSourcei(path.Source(), AL_BUFFER, &buffer);
  alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(static_cast<ALuint>(buffer), segment->MonoBuffer());
}

// A path that does not exist reports kAudioErrFileNotFound, while a RIFF file with a broken header
// reports kAudioErrBadFile. Both return nullptr.
TEST_F(Audio, BadFilesAreRefused) {
  uint32_t rc = 0;
  EXPECT_EQ(PlatformSegment::LoadWav(TempPath("missing.wav").c_str(), &rc), nullptr);
  EXPECT_EQ(rc, kAudioErrFileNotFound);
  const std::string junk = TempPath("junk.wav");
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("RIFF\x10\0\0\0WAVEfmt garbage", f);
  std::fclose(f);
  EXPECT_EQ(PlatformSegment::LoadWav(junk.c_str(), &rc), nullptr);
  EXPECT_EQ(rc, kAudioErrBadFile);
  std::remove(junk.c_str());
}

TEST_F(Audio, AnEarlierErrorOrRunningOutOfSourcesNeverFailsALaterSound) {
  // An error some other call left pending.
  alSourcei(0x7FFFFFFF, AL_LOOPING, AL_TRUE);
  auto segment = Load(mono_);
  ASSERT_TRUE(segment);
  EXPECT_NE(segment->Buffer(), 0u);

  // Paths beyond the device's sources are silent; sounds made after them still load and play.
  std::vector<std::unique_ptr<PlatformAudioPath>> paths;
  // Paths are created until one gets no source (Source() of 0). The 2048 cap stops the loop if the
  // device never runs out.
  while (paths.size() < 2048 && (paths.empty() || paths.back()->Source() != 0))
    paths.push_back(std::make_unique<PlatformAudioPath>(kAudioPath3D));
  ASSERT_EQ(paths.back()->Source(), 0u) << "no source limit reached";
  PlatformAudioPath& silent = *paths.back();
  silent.Download(segment);
  // A path without a source accepts a download, but Play reports failure and nothing plays.
  EXPECT_NE(silent.Play(0), kAudioOk);
  EXPECT_FALSE(silent.IsPlaying());
  auto later = Load(stereo_);
  ASSERT_TRUE(later);
  // The first path got a real source, so a segment loaded after the exhaustion still plays on it.
  PlatformAudioPath& voiced = *paths.front();
  voiced.Download(later);
  EXPECT_EQ(voiced.Play(kAudioRepeatForever), kAudioOk);
  EXPECT_TRUE(voiced.IsPlaying());
  PlatformAudio::Commit();
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Audio, StereoPathsFeedTheReverbOrPlayDryWithoutIt) {
  // Reverb depends on the device exposing the EFX extension, and only stereo paths get a reverb
  // send.
  const bool efx = alcIsExtensionPresent(alcGetContextsDevice(alcGetCurrentContext()), "ALC_EXT_EFX") == ALC_TRUE;
  EXPECT_EQ(PlatformAudio::HasReverb(), efx);
  auto segment = Load(stereo_);
  PlatformAudioPath stereo(kAudioPathStereo), mono(kAudioPathMono), positional(kAudioPath3D);
  EXPECT_EQ(stereo.ReverbSend(), efx);
  EXPECT_FALSE(mono.ReverbSend());
  EXPECT_FALSE(positional.ReverbSend());
  stereo.Download(segment);
  EXPECT_EQ(stereo.Play(kAudioRepeatForever), kAudioOk);
  EXPECT_TRUE(stereo.IsPlaying());
  EXPECT_EQ(alGetError(), AL_NO_ERROR);

  // A device without effects: the same kind plays as plain stereo.
  PlatformAudio::SetEffectsAllowed(false);
  ASSERT_EQ(PlatformAudio::Open(), kAudioOk);
  PlatformAudio::SetEffectsAllowed(true);
  EXPECT_FALSE(PlatformAudio::HasReverb());
  EXPECT_FALSE(stereo.ReverbSend());  // its source died with the old device
  PlatformAudioPath dry(kAudioPathStereo);
  EXPECT_FALSE(dry.ReverbSend());
  // The segment is reloaded after the reopen, before the dry path uses it.
  dry.Download(segment = Load(stereo_));
  EXPECT_EQ(dry.Play(0), kAudioOk);
  EXPECT_TRUE(dry.IsPlaying());
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// After Close, paths keep their objects. Play reports kAudioErrNotOpen, and volume, 3D and commit
// calls do nothing.
TEST_F(Audio, ClosingTheDeviceLeavesHarmlessShells) {
  auto segment = Load(mono_);
  PlatformAudioPath path(kAudioPath3D);
  path.Download(segment);
  path.Play(kAudioRepeatForever);
  PlatformAudio::Close();
  EXPECT_FALSE(path.IsPlaying());
  EXPECT_EQ(path.Play(0), kAudioErrNotOpen);
  path.SetVolume(-100, 50);
  path.Set3D(PlatformAudio3D{});
  PlatformAudio::Commit();
  ASSERT_EQ(PlatformAudio::Open(), kAudioOk);  // the old names are never touched again
  PlatformAudioPath fresh(kAudioPathMono);
  // A path made after reopening gets a fresh, valid source.
  EXPECT_NE(fresh.Source(), 0u);
}

// Opening an unknown device fails with kAudioErrNoDriver. SetDeviceName(nullptr) restores the
// default for later opens. Without a device, LoadWav still parses and validates the file, but the
// segment has no buffer, paths have no source, and every call is a no-op.
TEST(AudioWithoutDevice, EveryCallIsHarmless) {
  PlatformAudio::SetDeviceName("no such device");
  EXPECT_EQ(PlatformAudio::Open(), kAudioErrNoDriver);
  EXPECT_FALSE(PlatformAudio::IsOpen());
  PlatformAudio::SetDeviceName(nullptr);
  const std::string wav = TempPath("silent.wav");
  ASSERT_TRUE(testwav::WriteTone(wav, 1, 0.1));
  uint32_t rc = 1;
  auto segment = PlatformSegment::LoadWav(wav.c_str(), &rc);
  EXPECT_EQ(rc, kAudioOk);  // the file is still checked
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->Buffer(), 0u);
  PlatformAudioPath path(kAudioPath3D);
  EXPECT_EQ(path.Source(), 0u);
  path.Download(segment);
  EXPECT_EQ(path.Play(3), kAudioErrNotOpen);
  EXPECT_FALSE(path.IsPlaying());
  path.SetVolume(-1500, 100);
  path.Set3D(PlatformAudio3D{});
  PlatformAudio::SetListener(PlatformAudioListener{});
  PlatformAudio::Commit();
  path.Stop();
  std::remove(wav.c_str());
}

}  // namespace

namespace {

// The recording device: the mix lines up with the log of plays, an unpositioned play is heard
// at full level, a positional one by the distance law, and a stopped one no more.
TEST_F(Audio, RecordingMixesOnRequestAndLogsEachPlay) {
  // The recording rate is read at Open. Clearing it afterwards still leaves this device recording,
  // as IsRecording confirms.
  PlatformAudio::Close();
  PlatformAudio::SetRecording(22050);
  ASSERT_EQ(PlatformAudio::Open(), kAudioOk);
  PlatformAudio::SetRecording(0);
  ASSERT_TRUE(PlatformAudio::IsRecording());
  const std::string noise = TempPath("noise.wav");
  ASSERT_TRUE(testwav::WriteNoise(noise, 0.5));
  auto segment = Load(noise);
  ASSERT_TRUE(segment);
  // 0.5 s at 22050 Hz is 11025 frames.
  ASSERT_EQ(segment->Frames(), 11025u);

  recorded::RECORDING rec;
  // 441 frames of silence go first, so the first play is logged at frame 441.
  rec.Render(441);
  PlatformAudioPath flat(kAudioPathMono);
  flat.Download(segment);
  flat.Play(0);
  // Rendering twice the segment's length lets the one-shot play end on its own before the
  // positional play starts.
  rec.Render(2 * 11025);
  PlatformAudioPath placed(kAudioPath3D);
  placed.Download(segment);
  PlatformAudio3D p;
  // Under the inverse-distance-clamped model, gain = 10 / (10 + 1 * (40 - 10)) = 0.25.
  p.position[2] = 40.0f;  // 40 ahead, minimum distance 10: a quarter
  p.minDistance = 10.0f;
  p.maxDistance = 100.0f;
  placed.Set3D(p);
  PlatformAudio::Commit();
  placed.Play(kAudioRepeatForever);
  rec.Render(11025);
  placed.Stop();
  rec.Render(11025);

  const auto plays = recorded::Plays(segment);
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].frame, 441u);
  EXPECT_FALSE(plays[0].looping);
  EXPECT_EQ(plays[1].frame, 441u + 2 * 11025u);
  EXPECT_TRUE(plays[1].looping);
  // Judging by the two expectations here, EndedAt gives the frame of an explicit Stop, and
  // UINT64_MAX for a play that ended on its own.
  EXPECT_EQ(recorded::EndedAt(plays[0]), UINT64_MAX);
  EXPECT_EQ(recorded::EndedAt(plays[1]), 441u + 3 * 11025u);

  EXPECT_NEAR(recorded::Level(rec, plays[0], 0, rec.Frames()), 1.0, 0.01);
  // Nothing of it before it played, nor after it ended.
  EXPECT_LT(recorded::Level(rec, plays[0], 0, 441), 1e-3);
  EXPECT_NEAR(recorded::Level(rec, plays[1], plays[1].frame, plays[1].frame + 11025), 0.25, 0.01);
  // The 64-frame margin skips the short ramp after Stop, before silence is required.
  EXPECT_LT(recorded::Level(rec, plays[1], plays[1].frame + 11025 + 64, rec.Frames()), 1e-3);
  std::remove(noise.c_str());
}

}  // namespace

namespace {

// A second noise, from another seed than testwav::WriteNoise's.
bool WriteOtherNoise(const std::string& path, double seconds) {
  // 0.7 s at 22050 Hz gives 15435 samples. Each sample takes 15 bits of the generator state,
  // centred and halved into the range -8192..8191.
  std::vector<int16_t> pcm(static_cast<size_t>(seconds * 22050));
  uint32_t x = 777;
  for (int16_t& s : pcm) {
    x = x * 214013u + 2531011u;
    s = static_cast<int16_t>((static_cast<int>((x >> 16) & 0x7FFF) - 16384) / 2);
  }
  return testwav::WritePcm(path, pcm, 1, 22050);
}

// The mix is interleaved stereo, two samples per frame, so frames [from, to) cover samples
// [2*from, 2*to). to must exceed from, or the division is by zero.
double Rms(const recorded::RECORDING& rec, uint64_t from, uint64_t to) {
  double sum = 0.0;
  for (uint64_t n = 2 * from; n < 2 * to; ++n) sum += double(rec.Mix[n]) * rec.Mix[n];
  return std::sqrt(sum / double(2 * (to - from)));
}

// The master volume lowers the whole mix alike (the levels read with it taken out stay the
// plays' own); a play that stopped reads silent among the plays still going, far below what a
// fit against the busy mix alone reads, while one still going reads as loud as alone.
TEST_F(Audio, MasterVolumeLowersTheMixAlikeAndAStoppedPlayReadsSilentAmongOthers) {
  PlatformAudio::Close();
  PlatformAudio::SetRecording(22050);
  ASSERT_EQ(PlatformAudio::Open(), kAudioOk);
  PlatformAudio::SetRecording(0);
  const std::string noise = TempPath("noise.wav"), other = TempPath("other.wav");
  ASSERT_TRUE(testwav::WriteNoise(noise, 0.5));
  ASSERT_TRUE(WriteOtherNoise(other, 0.7));
  auto a = Load(noise), b = Load(other), tone = Load(mono_);
  ASSERT_TRUE(a && b && tone);

  recorded::RECORDING rec;
  PlatformAudioPath pa(kAudioPathMono), pb(kAudioPathMono), pt(kAudioPathMono);
  pa.Download(a);
  pb.Download(b);
  pt.Download(tone);
  rec.Render(441);
  pa.Play(kAudioRepeatForever);
  rec.Render(11025);
  // The baseline RMS covers the 11025 frames of play a at full master volume.
  const double full = Rms(rec, 441, 441 + 11025);
  // -600 hundredths of a decibel is -6 dB, checked below as 20*log10 of the RMS ratio.
  PlatformAudio::SetMasterVolume(-600);
  EXPECT_EQ(PlatformAudio::MasterVolume(), -600);
  // The mixer glides to a new gain over its first few milliseconds.
  rec.Render(441);
  const uint64_t lowered = rec.Frames();
  rec.Render(11025);
  EXPECT_NEAR(20.0 * std::log10(Rms(rec, lowered, rec.Frames()) / full), -6.0, 0.2);
  const auto playsA = recorded::Plays(a);
  ASSERT_EQ(playsA.size(), 1u);
  // Level removes the master gain, so play a still reads its own unit level.
  EXPECT_NEAR(recorded::Level(rec, playsA[0], lowered, rec.Frames()), 1.0, 0.02);

  // A path volume of -600 gives an amplitude of 10^(-600/2000) = 10^-0.3, about 0.5. This is the
  // level read for b below.
  pb.SetVolume(-600, 0);
  pb.Play(kAudioRepeatForever);
  pt.Play(kAudioRepeatForever);
  PlatformAudio::Commit();
  rec.Render(11025);
  pa.Stop();
  const uint64_t stopped = rec.Frames();
  rec.Render(4 * 11025);
  const auto playsB = recorded::Plays(b);
  ASSERT_EQ(playsB.size(), 1u);
  // After a's Stop at frame stopped, fitting a against the mix alone can pick up b and the tone.
  // Fitting it among the other plays isolates it, which is why among must read far lower.
  const double alone = recorded::Level(rec, playsA[0], stopped + 64, rec.Frames());
  const double among = recorded::LevelAmong(rec, playsA[0], stopped + 64, rec.Frames());
  EXPECT_LT(recorded::Decibels(among), -60.0) << "alone it reads " << recorded::Decibels(alone) << " dB";
  EXPECT_LT(among, alone);
  EXPECT_NEAR(recorded::LevelAmong(rec, playsB[0], stopped + 64, rec.Frames()), 0.5, 0.02);
  EXPECT_NEAR(recorded::Level(rec, playsB[0], stopped + 64, rec.Frames()), 0.5, 0.02);

  // The master volume is returned to 0 dB before the temporary files are removed.
  PlatformAudio::SetMasterVolume(0);
  std::remove(noise.c_str());
  std::remove(other.c_str());
}

}  // namespace
