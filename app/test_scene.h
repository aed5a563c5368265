#pragma once
// The harness's own small scene (run without --game): it clears the frame to a colour, switches
// the colour on Space and asks to quit on Escape, so the engine's loop, screenshots and error
// exits are proven without the game.

#include "engine/util/qnapp_state.h"

namespace testscene {

/// The two clear colours.
constexpr float kColourA[3] = {0.2f, 0.4f, 0.8f};
constexpr float kColourB[3] = {0.8f, 0.4f, 0.2f};

/// The game set-up of the test scene: settings (title, windowed, no exclusive mouse,
/// developer keys), the device settings copied, and the scene made under the scene root.
void Setup(QNAPPSETTINGS& settings);

/// The colour the scene clears to now (its background).
const float* ClearColour();

}  // namespace testscene
