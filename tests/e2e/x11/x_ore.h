#pragma once
// The ore leg of the trip: from aboard the collector ship at home, an ore rock of the home field
// chipped and its ore collected. The rocks are found and followed by the green box the HUD puts
// on each (blinking four times a second from 120 units to 40), a chip by the yellow box the HUD
// puts on its cloud. The ship is turned by moves of the captured pointer (a move turns it by an
// angle that grows with the pixels moved, then the turn dies out), and while looking round by
// an arrow key held.

#include <vector>

#include "tests/e2e/x11/x_pilot.h"

namespace xplay {

/// A patch of one colour (a HUD box): its middle (frame units, y up), its size across
/// and its pixels.
struct MARK {
    float X = 0, Y = 0;
    float Width = 0, Height = 0;
    int Count = 0;
};

/// The HUD's green boxes on the home field's ore rocks in view (not the ships' larger ones, the
/// locator's or the station's green lights).
std::vector<MARK> OreMarks(const SHOT& shot);
/// The yellow box the HUD puts on an ore cloud the ship chipped (it blinks: not in every frame).
std::vector<MARK> CloudMarks(const SHOT& shot);

/// Chips ore rocks and collects their ore until the HUD has said "Collected" `pieces` times;
/// 0 when it did, 1 (with a screenshot) when not.
int CollectOre(XPILOT& p, int pieces);
/// Prints what the ore leg reads off the screen (for writing scenarios).
void PrintOreMarks(const SHOT& shot);

}  // namespace xplay
