#pragma once
// The money the HUDs show at the upper right ("$12.5 M", "-$40.7 M"), read glyph by glyph against
// the HUD font's own picture.

#include <string>

#include "tests/e2e/x11/x_shot.h"

namespace xplay {

/// The money text's characters as read ("-$40.7M": the space is not read); empty when no text in
/// the money's colours stands there.
std::string ReadMoneyText(const SHOT& s);

/// The money in millions, true when the text reads as the HUD writes money; false when it cannot
/// be read (nothing there, or something in view over it: the suit's helmet rim, the sun).
bool ReadMoney(const SHOT& s, float* millions);

}  // namespace xplay
