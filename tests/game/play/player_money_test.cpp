// The player's interest and sales notices on the message line of the mode the player is in.

#include <gtest/gtest.h>

#include "engine/scene/queued_message.h"
#include "engine/scene/scene.h"
#include "engine/util/qntimer.h"
#include "game/play/player_company.h"
#include "game/vehicles/hud.h"
#include "game/vehicles/hud_media.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/vehicle_makers.h"
#include "game/world/ai_company.h"
#include "game/world/black_market_portal.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "tests/game/game_test_util.h"

namespace {

// The frame counter is set to seconds times a million. So 59.9 gives 59,900,000, just short of the
// 60,000,000 that 60.0 gives, and that lets the test stand just before the minute and then exactly
// on it.
void SetClock(double seconds)
{
    QNTIMER::SetFrameCounter(static_cast<std::int64_t>(seconds * 1e6));
}

class CompanyTest : public gametest::GameSceneTest {
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        MakeScene([](QNRESOURCES& r) {
            SITE::RegisterMedia(r);
            RegisterPortalMedia(r);
            RegisterConsoleFont(r);
            HUD::LoadResources(r);
            SUIT::LoadResources(r);
        });
        // The suit maker is installed so that the player's company gets a suit whose HUD carries
        // the message line. TearDown resets CompanyVehicles so the next test starts without it.
        CompanyVehicles.CreateSuit = CompanyVehicleMakers().CreateSuit;
        SetClock(0.0);
    }
    void TearDown() override
    {
        CompanyVehicles = COMPANYVEHICLES();
        GameSceneTest::TearDown();
    }

    COMPANY* table[4] = {};
};

TEST_F(CompanyTest, DebtPaysInterestEachMinuteOnThePlayersMessageLine)
{
    // The first argument becomes the view, as the PlayerView check of 1 shows; the rich company is
    // an AI company in view 0.
    PLAYERCOMPANY player(1, 3, table, scene);
    AICOMPANY rich(0, 0, table, scene);
    EXPECT_EQ(PlayerCompany, &player);
    EXPECT_EQ(PlayerView, 1u);
    // The worn suit's HUD carries the message line.
    QNQUEUEDMESSAGE* line = player.MessageLine();
    ASSERT_NE(line, nullptr);
    player.SetMoney(-1000000.0f);
    rich.SetMoney(0.0f);

    // At 59.9 s no minute has passed, so the debt is unchanged.
    SetClock(59.9);
    player.Update();
    rich.Update();
    EXPECT_EQ(player.Money(), -1000000.0f);

    SetClock(60.0);
    player.Update();
    rich.Update();
    // Worked numbers: -1,000,000 × 1.05 = -1,050,000, and the 50,000 charged is shown in millions
    // to one decimal as $0.1M. The AI company at zero is not charged.
    EXPECT_EQ(player.Money(), -1050000.0f);
    EXPECT_EQ(rich.Money(), 0.0f);
    line->Update();
    EXPECT_STREQ(line->Shown(), "Charged $0.1M interest (5.0%)");

    // 119 s is still inside the second minute. At 120 s the 5% compounds on the new balance.
    SetClock(119.0);
    player.Update();
    EXPECT_EQ(player.Money(), -1050000.0f);
    SetClock(120.0);
    player.Update();
    EXPECT_EQ(player.Money(), -1050000.0f * 1.05f);

    // Selling posts on the line of the current mode only.
    player.AddItem(ITEM_GENERATOR, 3e6f, -1, -1, 0);
    // A generator valued at 3,000,000 sells for $1.5M, which is half its value. The notice is the
    // newest entry, just before WritePos.
    player.SellItem(0);
    EXPECT_STREQ(player.MessageLine()->Lines[player.MessageLine()->WritePos - 1], "Sold Generator for $1.5M");
    // After boarding the ship there is no message line, so selling posts nowhere.
    player.BoardShip();
    EXPECT_EQ(player.MessageLine(), nullptr);
}

}  // namespace
