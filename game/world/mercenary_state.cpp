/*
 * The one shared instance; members start at their declared zero defaults.
 */
#include "game/world/mercenary_state.h"

MERCENARYSTATE MercenaryState;
