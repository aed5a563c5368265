/*
 * Works the open store screen by screen position. CurrentStore finds the store by casting the
 * current scene. EntryOf maps an item type to its order entry. The click helpers turn an entry or
 * a button into a screen click, and report through Require and click nothing when the store or its
 * target is missing.
 */
#include "tests/scripted_player/store_road.h"

namespace road {

namespace shop {

STORESCREEN* CurrentStore()
{
    return dynamic_cast<STORESCREEN*>(QNSCENE::Current);
}

int EntryOf(const STOREORDER& order, std::uint32_t type)
{
    for (std::uint32_t e = 0; e < order.ProductCount && e < STOREORDER::kMaxProducts; ++e)
        if (order.Products[e].ItemType == type)
            return int(e);
    return -1;
}

bool ClickProduct(int entry)
{
    STORESCREEN* store = CurrentStore();
    if (!Require(store != nullptr, "no store is open") || !Require(entry >= 0, "the product is not offered"))
        return false;
    // The unsigned subtraction wraps when entry is before PageStart, so the check tests both
    // sides; PageStart 6 and entry 8 give slot 2.
    const auto slot = std::uint32_t(entry) - store->PageStart;
    if (!Require(std::uint32_t(entry) >= store->PageStart && slot < store->ShownCount,
                 "the product is not on this page"))
        return false;
    ClickScreen(store->Design.Slots[slot][0] + BOOMPIVOT::kSlotWidth / 2,
                store->Design.Slots[slot][1] - BOOMPIVOT::kSlotHeight / 2);
    return true;
}

void ClickBuy()
{
    STORESCREEN* store = CurrentStore();
    if (!Require(store && store->BuyButton.Get(), "no BUY button"))
        return;
    const QNVEC3 at = store->BuyButton.Get()->GetWorldMatrix().Translation();
    ClickScreen(at.x, at.y);
}

void ClickCancel()
{
    STORESCREEN* store = CurrentStore();
    if (!Require(store && store->CancelButton.Get(), "no CANCEL button"))
        return;
    const QNVEC3 at = store->CancelButton.Get()->GetWorldMatrix().Translation();
    ClickScreen(at.x, at.y);
}

}  // namespace shop

}  // namespace road
