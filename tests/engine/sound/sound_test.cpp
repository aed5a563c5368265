/*
 * Exercises the engine's sound wrapper against OpenAL's null backend, checking what reached the
 * device by reading values back from each voice's AL source. The fixture opens the audio device,
 * writes two short WAV tones to temporary files and sets the clock to 10 seconds; teardown resets
 * the listener, closes the device and deletes the files. A sound is loaded first, then given a
 * path (its voice), and only after that do volume, play and positional settings reach OpenAL, with
 * positions applied at the device's Update. Other tests cover sounds that share one loaded sound's
 * data, load and archive failures, and a run without any device.
 */
#include "engine/sound/qnsound.h"
#include "tests/engine/resource/archive_damage.h"
#include "tests/platform/audio_device/wav_writer.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// OpenAL's null backend unless the caller chose another.
const bool kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

constexpr float kPi = 3.14159265f;

// The process id keeps concurrent runs of this binary from writing over each other's WAV files.
std::string TempPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "/snd" + std::to_string(getpid()) + "_" + name;
}

// Converts seconds to timer ticks, e.g. 10.0 s at frequency F gives a frame counter of 10F, so
// tests can place the clock exactly.
void SetClockSeconds(double s) {
  QNTIMER::SetFrameCounter(static_cast<std::int64_t>(s * static_cast<double>(QNTIMER::Frequency())));
}

// Preset to -1 so a query that leaves the value unwritten shows up as a mismatch rather than as a
// plausible zero.
float SourceF(const QNSOUND& s, ALenum param) {
  ALfloat v = -1;
  alGetSourcef(s.Path()->Source(), param, &v);
  return v;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kNullDriver);
    QNAUDDEV::Open(false);
    ASSERT_TRUE(QNAUDDEV::IsOpen()) << "null OpenAL driver expected";
    wav_ = TempPath("beep.wav");
    wav2_ = TempPath("beep2.wav");
    ASSERT_TRUE(testwav::WriteTone(wav_, 1, 0.3));
    ASSERT_TRUE(testwav::WriteTone(wav2_, 2, 0.1));
    // The fixed start at 10 s lets the IsPlaying test step to 10.1 and 10.2 and then back to 10.0.
    SetClockSeconds(10.0);
  }
  void TearDown() override {
    // Resetting the listener keeps a rolloff factor set by one test from leaking into the next.
    QNAUDDEV::Listener = QNLISTENER{};
    QNAUDDEV::Close();
    std::remove(wav_.c_str());
    std::remove(wav2_.c_str());
  }
  std::string wav_, wav2_;
};

TEST_F(Sound, PositionalParametersReachTheDeviceAtUpdate) {
  QNSOUND s;
  s.Load(QNSTRING(wav_), QNSOUND::POSITIONAL, 0, false);
  s.SetRange(2.0f, 40.0f);
  s.Set3DParameters();  // no path yet: nothing happens
  s.SetCone(kPi / 2, 2 * kPi, 0.5f);
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  s.SetPositionFromMatrix(m);
  // The cone angles are given in radians and stored in whole degrees: pi/2 becomes 90 and 2*pi
  // becomes 360; the outside volume 0.5 is stored as -50.
  EXPECT_EQ(s.Params().insideConeAngle, 90u);
  EXPECT_EQ(s.Params().outsideConeAngle, 360u);
  EXPECT_EQ(s.Params().coneOutsideVolume, -50);
  s.CreatePath();
  QNAUDDEV::Listener.rolloffFactor = 3.0f;
  QNAUDDEV::SetListener();
  QNAUDDEV::Update();
  ALfloat pos[3], dir[3];
  alGetSourcefv(s.Path()->Source(), AL_POSITION, pos);
  alGetSourcefv(s.Path()->Source(), AL_DIRECTION, dir);
  // x and y pass through unchanged but z is negated (5 becomes -5, direction -1), converting the
  // engine's coordinate handedness to OpenAL's.
  EXPECT_EQ(pos[0], 3.0f);
  EXPECT_EQ(pos[1], 4.0f);
  EXPECT_EQ(pos[2], -5.0f);
  EXPECT_EQ(dir[2], -1.0f);
  EXPECT_EQ(SourceF(s, AL_CONE_INNER_ANGLE), 90.0f);
  // The stored -50 is turned into a linear gain as 10^(-50/2000), about 0.944.
  EXPECT_NEAR(SourceF(s, AL_CONE_OUTER_GAIN), std::pow(10.0f, -50.0f / 2000.0f), 1e-6);
  EXPECT_EQ(SourceF(s, AL_REFERENCE_DISTANCE), 2.0f);
  EXPECT_EQ(SourceF(s, AL_MAX_DISTANCE), 40.0f);
  EXPECT_EQ(SourceF(s, AL_ROLLOFF_FACTOR), 3.0f);

  // Moving: the new position waits for the next update.
  QNMATRIX moved;
  moved.SetTranslation(-1, 0, 2);
  s.SetPositionFromMatrix(moved);
  s.Set3DParameters();
  alGetSourcefv(s.Path()->Source(), AL_POSITION, pos);
  // Set3DParameters alone leaves the source at the old x of 3; the moved position lands only at
  // QNAUDDEV::Update.
  EXPECT_EQ(pos[0], 3.0f);
  QNAUDDEV::Update();
  alGetSourcefv(s.Path()->Source(), AL_POSITION, pos);
  EXPECT_EQ(pos[0], -1.0f);
  EXPECT_EQ(pos[2], -2.0f);
}

TEST_F(Sound, VolumeLoopingAndRepeats) {
  QNSOUND s;
  s.Load(QNSTRING(wav_), QNSOUND::MONO, 0, false);
  s.CreatePath();
  s.SetVolume(0.5f);
  // Volume 0.5 maps to -1500, which becomes gain 10^(-1500/2000) = 10^(-0.75); volume 0 maps to
  // -3000.
  EXPECT_EQ(s.Path()->Volume(), -1500);
  EXPECT_NEAR(SourceF(s, AL_GAIN), std::pow(10.0f, -0.75f), 1e-6);
  s.SetVolume(0.0f);
  EXPECT_EQ(s.Path()->Volume(), -3000);

  s.Play(QNSOUND::kForever);
  EXPECT_EQ(s.Looping(), 1u);
  ALint looping = 0, queued = 0;
  alGetSourcei(s.Path()->Source(), AL_LOOPING, &looping);
  EXPECT_EQ(looping, AL_TRUE);
  // A finite count plays the buffer once plus that many repeats, so 3 queues four buffers and
  // clears looping.
  s.Play(3);
  EXPECT_EQ(s.Looping(), 0u);
  alGetSourcei(s.Path()->Source(), AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 4);
  s.Stop();
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(Sound, IsPlayingTrustsThePlayForItsFirstMoments) {
  QNSOUND s;
  s.Load(QNSTRING(wav_), QNSOUND::STEREO, 0, false);
  EXPECT_FALSE(s.IsPlaying());
  s.CreatePath();
  EXPECT_EQ(s.Path()->Kind(), kAudioPathStereo);
  EXPECT_EQ(s.Path()->ReverbSend(), PlatformAudio::HasReverb());  // stereo with reverb
  s.Play(0);
  EXPECT_TRUE(s.Path()->IsPlaying());
  // Stopping the voice directly mimics a device that has not started it yet; IsPlaying still
  // reports true within a short window after the Play at 10.0 s.
  s.Path()->Stop();  // as if the device had not started the voice yet
  EXPECT_TRUE(s.IsPlaying());
  SetClockSeconds(10.1);
  EXPECT_TRUE(s.IsPlaying());
  SetClockSeconds(10.2);
  EXPECT_FALSE(s.IsPlaying());
  SetClockSeconds(10.0);
  // After the window has been seen to expire, moving the clock back does not revive the play.
  EXPECT_FALSE(s.IsPlaying());  // the ended play was forgotten

  s.Play(QNSOUND::kForever);
  SetClockSeconds(30.0);
  EXPECT_TRUE(s.IsPlaying());  // a looping voice keeps playing
}

TEST_F(Sound, SoundsShareOneSourcesData) {
  auto a = std::make_unique<QNSOUND>();
  a->Load(QNSTRING(wav_), QNSOUND::POSITIONAL, 0, false);
  a->SetRange(5.0f, 6.0f);
  a->CreatePath();
  QNSOUND b, c;
  // Both sharers copy the kind and range of a and reuse its segment, but each gets its own AL
  // source bound to the same buffer.
  b.CreatePath(a.get());
  c.CreatePath(a.get());
  EXPECT_EQ(b.Source(), a.get());
  EXPECT_EQ(b.Kind(), QNSOUND::POSITIONAL);
  EXPECT_EQ(b.Params().minDistance, 5.0f);
  EXPECT_EQ(b.Segment(), a->Segment());
  EXPECT_NE(b.Path()->Source(), c.Path()->Source());
  b.Play(QNSOUND::kForever);
  c.Play(QNSOUND::kForever);
  ALint bufB = 0, bufC = 0;
  alGetSourcei(b.Path()->Source(), AL_BUFFER, &bufB);
  alGetSourcei(c.Path()->Source(), AL_BUFFER, &bufC);
  EXPECT_NE(bufB, 0);
  EXPECT_EQ(bufB, bufC);
  // Destroying the owner first must not stop the sharers or raise an AL error.
  a.reset();  // the source goes first; the sharers keep playing its data
  SetClockSeconds(20.0);
  EXPECT_TRUE(b.IsPlaying());
  EXPECT_TRUE(c.IsPlaying());
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Sound, NumberedMembersAndLoadFailures) {
  QNSOUND s;
  // Member index 1 of beep.wav resolves to beep2.wav, the two-channel tone.
  s.Load(QNSTRING(wav_), QNSOUND::STEREO, 1, false);  // beep.wav member 1 is beep2.wav
  ASSERT_TRUE(s.HasData());
  EXPECT_EQ(s.Segment()->Channels(), 2);
  const std::string missing = TempPath("nothere.wav");
  try {
    s.Load(QNSTRING(missing), QNSOUND::MONO, 0, false);
    FAIL() << "no exception";
  } catch (const QNDEVICES::EXC&) {
    EXPECT_EQ(std::string(QNEXCEPTION::Message()), "Unable to load sound '" + missing + "'.");
  }
  // A failed load clears the data that the previous load had kept.
  EXPECT_FALSE(s.HasData());
  s.Play(0);  // no data, no path: nothing
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(Sound, ArchiveFailuresNameTheMediumAndTheArchivesReason) {
  std::FILE* f = std::fopen(wav_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> wav(1 << 16);
  wav.resize(std::fread(wav.data(), 1, wav.size(), f));
  std::fclose(f);
  const std::string archive = TempPath("sounds.qns");
  QNSOUND s;
  auto load = [&](const char* name) {
    return archivetest::FailureOf([&] { s.Load(QNSTRING(name), QNSOUND::MONO, 0, true); });
  };
  archivetest::ExpectArchiveFailuresNamed(
      archive, ".wav", wav, archivetest::Bytes("RIFF and nothing else"), load,
      {"Unable to load sound '%'. ", "Unable to load sound '%'. It is not in the archive.",
       "Unable to load sound '%'. It is not WAV format (not a RIFF WAVE file)."});
  EXPECT_TRUE(s.HasData());
  s.Release();

  // Records that export whole but hold no playable WAV: a texture's bytes, and the sound cut in
  // half. The message gives the file check's reason.
  std::vector<std::uint8_t> texture = archivetest::Bytes("DDS |");
  texture.resize(200, 0);
  const std::vector<std::uint8_t> half(wav.begin(), wav.begin() + std::ptrdiff_t(wav.size() / 2));
  archivetest::Pack(archive, {{"media\\texture.wav", texture}, {"media\\half.wav", half}});
  EXPECT_EQ(load("media\\texture.wav"),
            "Unable to load sound 'media\\texture.wav'. It is not WAV format (not a RIFF WAVE file).");
  EXPECT_EQ(load("media\\half.wav"),
            "Unable to load sound 'media\\half.wav'. It is not WAV format (RIFF size larger than the file).");
  EXPECT_FALSE(s.HasData());
  // Clearing the archive and its temp folder keeps later tests reading from disk.
  QNSTORAGE::SetArchive("");
  QNDISK::RemoveTempFolder();
  std::remove(archive.c_str());
}

TEST(SoundWithoutDevice, SilentRunAndRequiredDevice) {
  ASSERT_TRUE(kNullDriver);
  // An unknown device name makes an optional open succeed silently, after which every sound call
  // below does nothing and no path is created.
  PlatformAudio::SetDeviceName("no such device");
  EXPECT_NO_THROW(QNAUDDEV::Open(false));
  EXPECT_FALSE(QNAUDDEV::IsOpen());
  QNSOUND s, shared;
  EXPECT_NO_THROW(s.Load(QNSTRING("media\\general\\sounds\\missing.wav"), 2, 0, true));
  s.CreatePath();
  shared.CreatePath(&s);
  s.SetRange(1, 2);
  s.SetCone(1, 2, 0.5f);
  const float m[16] = {};
  s.SetPositionFromMatrix(m);
  s.Set3DParameters();
  s.Play(QNSOUND::kForever);
  s.SetVolume(0.5f, 100);
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_FALSE(s.HasPath());
  QNAUDDEV::SetListener();
  QNAUDDEV::Update();
  s.Stop();
  s.Release();

  try {
    QNAUDDEV::Open(true);
    FAIL() << "a required device must be found";
  } catch (const QNAUDIO::EXC&) {
    EXPECT_STREQ(QNEXCEPTION::Message(), "Audio device not found.");
    EXPECT_EQ(QNEXCEPTION::ResultCode(), 0x88780078u);
  }
  EXPECT_FALSE(QNAUDDEV::IsOpen());
  // Restores the default device name so later tests open the null device again.
  PlatformAudio::SetDeviceName(nullptr);
}

}  // namespace
