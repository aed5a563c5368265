#pragma once
// The ore leg of the trip: from aboard the collector ship at home, an ore rock of the home field
// chipped and its ore collected, found by what the ship's HUD shows: a small green box on every
// ore rock of the site in view, and a blinking yellow box on an ore cloud the ship chipped.

#include <vector>

#include "tests/e2e/x11/x_pilot.h"

namespace xplay {

/// A HUD box of one colour: its middle (frame units, y up), its size across and its pixels.
struct MARK {
    float X = 0, Y = 0;
    float Width = 0, Height = 0;
    int Count = 0;
};

/// The green boxes the ship's HUD puts on the ore rocks (and, larger, on ships) in the view.
std::vector<MARK> OreMarks(const SHOT& shot);
/// The yellow box the HUD puts on an ore cloud the ship chipped (it blinks: not in every frame).
std::vector<MARK> CloudMarks(const SHOT& shot);

/// Chips ore rocks and collects their ore until the HUD has said "Collected" `pieces` times;
/// 0 when it did, 1 (with a screenshot) when not.
int CollectOre(XPILOT& p, int pieces);
/// Prints what the ore leg reads off the screen (for writing scenarios).
void PrintOreMarks(const SHOT& shot);
void ProbeOre(XSESSION& x);

}  // namespace xplay
