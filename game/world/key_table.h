#pragma once
/// The game's actions and its default key table: the 93 bindings written at every new game.
///
/// GAMEACTION names the binding records that the game reads; a record's helper rows (the second
/// key of a pair, the mouse axis beside the keys) write the record they name as their target.
/// Keyboard codes are scan codes, plus 0x100 where Shift must be held; a key binding fires only
/// with Shift, Control and Alt held exactly as its code says. Records not listed (0, 3, 5, 7,
/// 18, 40, 55-57, 64-68, 86, 91) keep their construction defaults and stay 0.

#include <cstdint>

#include "engine/input/qninputmap.h"

enum GAMEACTION : std::uint32_t {
    ACT_ESCAPE = 1,          ///< ranking, destination list, main menu
    ACT_EXTEND = 2,          ///< suit: extend the frame at the aimed part
    ACT_NEXT_CONNECTOR = 4,
    ACT_REMOVE = 6,
    ACT_PLACE_FIRST = 8,     ///< 8-12: place inventory item 0-4
    ACT_SELL_FIRST = 13,     ///< 13-17: sell inventory item 0-4
    ACT_DOCK = 19,
    ACT_BOARD = 20,
    ACT_LEAVE = 21,
    ACT_SUIT_THRUST_X = 22,  ///< each thrust and turn record is followed by its helper rows
    ACT_SUIT_THRUST_Y = 24,
    ACT_SUIT_THRUST_Z = 26,
    ACT_SUIT_PITCH = 28,
    ACT_SUIT_YAW = 31,
    ACT_SUIT_ROLL = 34,
    ACT_HELMET = 37,
    ACT_COCKPIT = 38,
    ACT_SPARE_C = 39,        ///< C, read by nothing
    ACT_WORK_ORDER = 41,     ///< the ship HUD's work-order panel
    ACT_THROTTLE = 42,
    ACT_PITCH = 45,
    ACT_YAW = 48,
    ACT_ROLL = 51,
    ACT_CALL_FREIGHTER = 54,
    ACT_FIRE = 58,
    ACT_CANISTER = 60,
    ACT_NEXT_WEAPON = 62,
    ACT_DESTINATIONS_FIRST = 69,  ///< 69-72: the destination list of company 0-3
    ACT_CORNER_FIRST = 73,        ///< 73-80: jump to corner 0-7
    ACT_CAMERA_FIRST = 81,        ///< 81-85: camera views 1-5
    ACT_RANKING = 87,
    ACT_ALL_ORE = 88,
    ACT_ZOOM = 89,
    ACT_BUILD_STORE = 90,
    ACT_MERCENARIES = 92,
};

/// Number of records the default table needs.
constexpr std::uint32_t kDefaultBindingCount = 93;

/// The rows of the default table.
const QNINPUTROW* DefaultBindingRows(int* count);

/// Writes the default table into the binding records (allocated with at least 93 records).
void WriteDefaultBindings();
