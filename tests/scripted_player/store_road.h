#pragma once
// A store screen worked by the pointer as a player does: a product window clicked to add a unit
// to the cart, the BUY or CANCEL button clicked where it stands.

#include "game/screens/store_catalogues.h"
#include "game/screens/store_elements.h"
#include "game/screens/store_screen.h"
#include "game/world/store_order.h"
#include "tests/scripted_player/game_road.h"

namespace road {

namespace shop {

// Frames a pointer click takes from the scripted motion to the release, and a few to act on it.
constexpr std::uint64_t kClickFrames = 16;
STORESCREEN* CurrentStore();

/// The order entry of `type` in `order`, or -1.
int EntryOf(const STOREORDER& order, std::uint32_t type);

/// Clicks the middle of the product window that shows order entry `entry` on the current page.
bool ClickProduct(int entry);

/// Clicks a store's BUY button where it stands.
void ClickBuy();

/// Clicks a store's CANCEL button where it stands (the store closes with nothing bought).
void ClickCancel();

}  // namespace shop

}  // namespace road
