#pragma once
/// The player's actions as the input bindings hold them this frame, read by the player company's
/// commands in the suit, in the ship and on the way between sites.

#include <cstdint>

#include "engine/input/qninputmap.h"

namespace playeractions {

inline float Action(std::uint32_t action)
{
    return QNINPUTMAP::Value(action);
}

inline bool Pressed(std::uint32_t action)
{
    return Action(action) != 0.0f;
}

/// Consumes the action for this frame (the screens do not see it).
inline void Clear(std::uint32_t action)
{
    if (QNINPUTBINDING* b = QNINPUTMAP::Binding(action))
        b->Value = 0.0f;
}

/// Money is shown in millions.
inline constexpr float kMillions = 0.000001f;

}  // namespace playeractions
