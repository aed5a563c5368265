/*
 * Wraps the platform audio device: opening it with the master volume, closing it, querying whether
 * it is open, and the per-frame commit of deferred settings.
 */
#include "engine/sound/qnsound.h"

QNLISTENER QNAUDDEV::Listener;

void QNAUDDEV::Open(bool required) {
    try {
        const std::uint32_t rc = PlatformAudio::Open();
        QNEXCEPTION::SetLastDeviceResult(rc);
        if (rc != kAudioOk) throw EXC(rc, "Unable to open Direct Music device.");
        PlatformAudio::SetMasterVolume(kMasterVolume);
    } catch (const EXC&) {
        Close();
        // A missing driver is swallowed only when the device is not required; any other failure is
        // rethrown after the close.
        if (QNEXCEPTION::ResultCode() != kAudioErrNoDriver) throw;
        if (required) throw EXC(kAudioErrNoDriver, "Audio device not found.");
    }
}

void QNAUDDEV::Close() { PlatformAudio::Close(); }

bool QNAUDDEV::IsOpen() { return PlatformAudio::IsOpen(); }

void QNAUDDEV::Update() { PlatformAudio::Commit(); }

void QNAUDDEV::SetListener() { PlatformAudio::SetListener(Listener); }
