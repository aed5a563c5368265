#include "game/world/key_table.h"

namespace {

constexpr std::uint32_t K = QNINPUT_KEYBOARD, M = QNINPUT_MOUSE;
constexpr std::uint32_t KEY = QNINPUT_KEY, AXIS = QNINPUT_AXIS, BUTTON = QNINPUT_BUTTON;
constexpr std::uint32_t SHIFT = 0x100;
constexpr std::uint32_t kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD;

// A key that fires on its press.
constexpr QNINPUTROW Press(int action, std::uint32_t code) {
    return {action, K, KEY, code, 1.0f, -1, 1, QNINPUT_SET, 0.0f, 0.0f};
}
// A key read while held.
constexpr QNINPUTROW Held(int action, std::uint32_t code, float scale = 1.0f, int target = -1,
                          std::uint32_t mode = QNINPUT_SET) {
    return {action, K, KEY, code, scale, target, 0, mode, 0.0f, 0.0f};
}
constexpr QNINPUTROW MouseAxis(int action, std::uint32_t axis, float scale, int target) {
    return {action, M, AXIS, axis, scale, target, 0, QNINPUT_PEAK, 0.0f, 0.0f};
}
constexpr QNINPUTROW MouseButton(int action, std::uint32_t button, bool press, int target = -1,
                                 std::uint32_t mode = QNINPUT_SET) {
    return {action, M, BUTTON, button, 1.0f, target, press ? 1u : 0u, mode, 0.0f, 0.0f};
}

constexpr QNINPUTROW kRows[] = {
    Press(ACT_ESCAPE, 0x01),  // Escape: ranking / destination list / main menu
    MouseButton(ACT_EXTEND, 0, true),
    Press(ACT_NEXT_CONNECTOR, 0x0F),  // Tab: next free connector
    MouseButton(ACT_REMOVE, 1, true),
    // Suit: place inventory items 0-4 (1-5), sell them (Shift+1-5).
    Press(ACT_PLACE_FIRST, 0x02), Press(ACT_PLACE_FIRST + 1, 0x03), Press(ACT_PLACE_FIRST + 2, 0x04),
    Press(ACT_PLACE_FIRST + 3, 0x05), Press(ACT_PLACE_FIRST + 4, 0x06),
    Press(ACT_SELL_FIRST, SHIFT | 0x02), Press(ACT_SELL_FIRST + 1, SHIFT | 0x03),
    Press(ACT_SELL_FIRST + 2, SHIFT | 0x04),
    Press(ACT_SELL_FIRST + 3, SHIFT | 0x05), Press(ACT_SELL_FIRST + 4, SHIFT | 0x06),
    Press(ACT_DOCK, 0x39),  // Space: dock or undock
    Press(ACT_BOARD, 0x1C),  // Enter: board
    Press(ACT_LEAVE, 0x1C),  // Enter: leave the ship
    // Suit thrust: each pair cancels while both keys are held.
    Held(ACT_SUIT_THRUST_X, 0x1E, -3.0f),
    Held(ACT_SUIT_THRUST_X + 1, 0x20, 3.0f, ACT_SUIT_THRUST_X, QNINPUT_TOGGLE),
    Held(ACT_SUIT_THRUST_Y, 0x12, -3.0f),
    Held(ACT_SUIT_THRUST_Y + 1, 0x10, 3.0f, ACT_SUIT_THRUST_Y, QNINPUT_TOGGLE),
    Held(ACT_SUIT_THRUST_Z, 0x1F, -3.0f),
    Held(ACT_SUIT_THRUST_Z + 1, 0x11, 3.0f, ACT_SUIT_THRUST_Z, QNINPUT_TOGGLE),
    // Suit pitch, yaw, roll: keys, and the mouse where it moves further.
    Held(ACT_SUIT_PITCH, kUp, 4.0f), Held(ACT_SUIT_PITCH + 1, kDown, -4.0f, ACT_SUIT_PITCH, QNINPUT_TOGGLE),
    MouseAxis(ACT_SUIT_PITCH + 2, 1, 1.0f, ACT_SUIT_PITCH),
    Held(ACT_SUIT_YAW, kLeft, -4.0f), Held(ACT_SUIT_YAW + 1, kRight, 4.0f, ACT_SUIT_YAW, QNINPUT_TOGGLE),
    MouseAxis(ACT_SUIT_YAW + 2, 0, 1.0f, ACT_SUIT_YAW),
    Held(ACT_SUIT_ROLL, SHIFT | kRight, -4.0f),
    Held(ACT_SUIT_ROLL + 1, SHIFT | kLeft, 4.0f, ACT_SUIT_ROLL, QNINPUT_TOGGLE),
    MouseAxis(ACT_SUIT_ROLL + 2, 2, 0.25f, ACT_SUIT_ROLL),
    Press(ACT_HELMET, 0x3E),  // F4: helmet overlay
    Press(ACT_COCKPIT, 0x3E),  // F4: cockpit
    Press(ACT_SPARE_C, 0x2E),
    Press(ACT_WORK_ORDER, 0x18),
    // Ship throttle: W and S integrate within -1..1, D latches it to 0.
    {ACT_THROTTLE, K, KEY, 0x11, 1.0f, -1, 0, QNINPUT_INTEGRATE, -1.0f, 1.0f},
    {ACT_THROTTLE + 1, K, KEY, 0x1F, -1.0f, ACT_THROTTLE, 0, QNINPUT_INTEGRATE, -1.0f, 1.0f},
    {ACT_THROTTLE + 2, K, KEY, 0x20, 0.0f, ACT_THROTTLE, 1, QNINPUT_LATCH, -1.0f, 1.0f},
    // Ship pitch, yaw, roll.
    Held(ACT_PITCH, kUp, -4.0f), Held(ACT_PITCH + 1, kDown, 4.0f, ACT_PITCH, QNINPUT_TOGGLE),
    MouseAxis(ACT_PITCH + 2, 1, 1.0f, ACT_PITCH),
    Held(ACT_YAW, kLeft, -4.0f), Held(ACT_YAW + 1, kRight, 4.0f, ACT_YAW, QNINPUT_TOGGLE),
    MouseAxis(ACT_YAW + 2, 0, 1.0f, ACT_YAW),
    Held(ACT_ROLL, SHIFT | kRight, -4.0f), Held(ACT_ROLL + 1, SHIFT | kLeft, 4.0f, ACT_ROLL, QNINPUT_TOGGLE),
    MouseAxis(ACT_ROLL + 2, 2, 0.25f, ACT_ROLL),
    Press(ACT_CALL_FREIGHTER, 0x21),  // F: call a freighter
    // Fire, rear-eject a canister, next weapon: a key and a mouse button each.
    Held(ACT_FIRE, 0x39), MouseButton(ACT_FIRE + 1, 0, false, ACT_FIRE, QNINPUT_PEAK),
    Held(ACT_CANISTER, 0x0E), MouseButton(ACT_CANISTER + 1, 1, false, ACT_CANISTER, QNINPUT_PEAK),
    Press(ACT_NEXT_WEAPON, 0x0F), MouseButton(ACT_NEXT_WEAPON + 1, 2, false, ACT_NEXT_WEAPON, QNINPUT_PEAK),
    // Destination lists of companies 0-3 (R, G, B, Y), destinations 0-7 (1-8).
    Press(ACT_DESTINATIONS_FIRST, 0x13), Press(ACT_DESTINATIONS_FIRST + 1, 0x22),
    Press(ACT_DESTINATIONS_FIRST + 2, 0x30), Press(ACT_DESTINATIONS_FIRST + 3, 0x15),
    Press(ACT_CORNER_FIRST, 0x02), Press(ACT_CORNER_FIRST + 1, 0x03), Press(ACT_CORNER_FIRST + 2, 0x04),
    Press(ACT_CORNER_FIRST + 3, 0x05),
    Press(ACT_CORNER_FIRST + 4, 0x06), Press(ACT_CORNER_FIRST + 5, 0x07), Press(ACT_CORNER_FIRST + 6, 0x08),
    Press(ACT_CORNER_FIRST + 7, 0x09),
    // Camera views 1-5: C, F5-F8.
    Held(ACT_CAMERA_FIRST, 0x2E), Held(ACT_CAMERA_FIRST + 1, 0x3F), Held(ACT_CAMERA_FIRST + 2, 0x40),
    Held(ACT_CAMERA_FIRST + 3, 0x41), Held(ACT_CAMERA_FIRST + 4, 0x42),
    Press(ACT_RANKING, 0x25),          // K: ranking
    Press(ACT_ALL_ORE, SHIFT | 0x2C),  // Shift+Z: every ore collected
    Held(ACT_ZOOM, 0x2C),           // Z: zoom
    Press(ACT_BUILD_STORE, 0x3C),          // F2: build store
    Press(ACT_MERCENARIES, 0x3D),          // F3: mercenary manager
};

}  // namespace

const QNINPUTROW* DefaultBindingRows(int* count) {
    *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

void WriteDefaultBindings() {
    int count = 0;
    const QNINPUTROW* rows = DefaultBindingRows(&count);
    QNINPUTMAP::Write(rows, count);
}
