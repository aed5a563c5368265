#pragma once
// A store screen worked by the pointer as a player does: a product window clicked to add a unit
// to the cart, the BUY or CANCEL button clicked where it stands.

#include "app/game_road.h"
#include "game/screens/store_catalogues.h"
#include "game/screens/store_elements.h"
#include "game/screens/store_screen.h"
#include "game/world/store_order.h"

namespace road {

namespace shop {

// Frames a pointer click takes from the scripted motion to the release, and a few to act on it.
constexpr std::uint64_t kClickFrames = 16;
inline STORESCREEN* CurrentStore()
{
    return dynamic_cast<STORESCREEN*>(QNSCENE::Current);
}

/// The order entry of `type` in `order`, or -1.
inline int EntryOf(const STOREORDER& order, std::uint32_t type)
{
    for (std::uint32_t e = 0; e < order.ProductCount && e < STOREORDER::kMaxProducts; ++e)
        if (order.Products[e].ItemType == type)
            return int(e);
    return -1;
}

/// Clicks the middle of the product window that shows order entry `entry` on the current page.
inline bool ClickProduct(int entry)
{
    STORESCREEN* store = CurrentStore();
    if (!Require(store != nullptr, "no store is open") || !Require(entry >= 0, "the product is not offered"))
        return false;
    const auto slot = std::uint32_t(entry) - store->PageStart;
    if (!Require(std::uint32_t(entry) >= store->PageStart && slot < store->ShownCount, "the product is not on this page"))
        return false;
    ClickScreen(store->Design.Slots[slot][0] + BOOMPIVOT::kSlotWidth / 2,
                store->Design.Slots[slot][1] - BOOMPIVOT::kSlotHeight / 2);
    return true;
}

/// Clicks a store's BUY button where it stands.
inline void ClickBuy()
{
    STORESCREEN* store = CurrentStore();
    if (!Require(store && store->BuyButton.Get(), "no BUY button"))
        return;
    const QNVEC3 at = store->BuyButton.Get()->GetWorldMatrix().Translation();
    ClickScreen(at.x, at.y);
}

/// Clicks a store's CANCEL button where it stands (the store closes with nothing bought).
inline void ClickCancel()
{
    STORESCREEN* store = CurrentStore();
    if (!Require(store && store->CancelButton.Get(), "no CANCEL button"))
        return;
    const QNVEC3 at = store->CancelButton.Get()->GetWorldMatrix().Translation();
    ClickScreen(at.x, at.y);
}

}  // namespace shop

}  // namespace road
