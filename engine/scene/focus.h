#pragma once
/// The program-wide keyboard focus and screen cursor, both held by weak handles so that
/// destroying the focused sprite or the cursor leaves none.

#include "engine/scene/cursor.h"
#include "engine/util/qn_item.h"

class SPRITENODE;

namespace QNAPP {
/// The sprite holding the keyboard focus.
inline QNWEAK<SPRITENODE> Focus;
/// The current cursor node of the screen (each screen sets its own).
inline QNWEAK<QNCURSOR> Cursor;
}  // namespace QNAPP
