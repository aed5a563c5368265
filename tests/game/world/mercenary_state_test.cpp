// The mercenary orders shared by the manager screen and the game.

#include <gtest/gtest.h>

#include "game/world/mercenary_state.h"

TEST(MercenaryState, ClearForgetsEveryOrderAndTheScreenLeftWord)
{
    MercenaryState.Records[2].AttackOn = 7;
    MercenaryState.Records[0].Approach = 9;
    MercenaryState.ScreenLeft = 2;
    MercenaryState.Clear();
    EXPECT_EQ(MercenaryState.Records[2].AttackOn, 0);
    EXPECT_EQ(MercenaryState.Records[0].Approach, 0u);
    EXPECT_EQ(MercenaryState.ScreenLeft, 0u);
}
