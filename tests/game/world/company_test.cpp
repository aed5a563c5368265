#include <gtest/gtest.h>

#include <string>

#include "engine/scene/node_chain.h"
#include "engine/scene/scene.h"
#include "engine/util/qntimer.h"
#include "game/world/ai_company.h"
#include "game/world/black_market_portal.h"
#include "game/world/company_links.h"
#include "game/world/game_globals.h"
#include "game/world/item_types.h"
#include "tests/game/game_test_util.h"

namespace {

// Seconds become counter units at 1e6 per second, so 5.5 is set as 5500000; Update then reads that
// time without real frames.
void SetClock(double seconds)
{
    QNTIMER::SetFrameCounter(static_cast<std::int64_t>(seconds * 1e6));
}

// A ship node that reports what the company asks of it.
class TESTSHIP : public GAMENODE, public COMPANYSHIP {
public:
    explicit TESTSHIP(QNNODE* parent) : GAMENODE(parent, "SHIP", KIND_COLLSHIP, QNCF_LEVEL_GAME, 0, 0, nullptr, 0) {}
    bool IsShipDestroyed() const override { return Destroyed; }
    std::uint32_t OreMask() const override { return Ore; }
    void SetOreMask(std::uint32_t mask) override { Ore = mask; }
    void SetPilotAboard(bool aboard) override { Aboard = aboard; }
    void SetViewMode(std::uint32_t) override {}
    void SetDocked(bool) override {}
    bool InstallWeapon(std::uint32_t) override { return true; }

    // Set by the test to make the company's next Update treat this ship as lost.
    bool Destroyed = false;
    bool Aboard = false;
    std::uint32_t Ore = 0;
};

class CompanyTest : public gametest::GameSceneTest {
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        MakeScene([](QNRESOURCES& r) {
            SITE::RegisterMedia(r);
            RegisterPortalMedia(r);
            QNRESOURCES::TextureParams = QNTEXTUREPARAMS();
            QNRESOURCES::TextureParams.Name = "consolefont";
            QNRESOURCES::TextureParams.File = "media\\general\\textures\\ruvuzev_font.dds";
            QNRESOURCES::TextureParams.Columns = QNRESOURCES::TextureParams.Rows = 16;
            r.AddTexture();
        });
        // Every test starts its SetClock times from zero.
        SetClock(0.0);
    }
    void TearDown() override
    {
        CompanyVehicles = COMPANYVEHICLES();
        GameSceneTest::TearDown();
    }

    // Four empty company slots handed to each AICOMPANY.
    COMPANY* table[4] = {};
};

TEST_F(CompanyTest, InventoryKeepsOrderAndEnhancerPairs)
{
    AICOMPANY company(2, 1, table, scene);
    EXPECT_EQ(company.View, 2u);
    EXPECT_EQ(company.Identity, 1u);
    ASSERT_NE(company.Site(), nullptr);
    EXPECT_EQ(company.Site()->Parent(), scene->GetView(2)->Root);
    EXPECT_EQ(company.Money(), 0.0f);
    EXPECT_EQ(company.Mode, COMPANYMODE::NONE);
    EXPECT_EQ(company.Ship(), nullptr);

    EXPECT_TRUE(company.AddItem(ITEM_GENERATOR, 3e6f, -1, -1, 0));
    EXPECT_TRUE(company.AddItem(ITEM_ENHANCER, 1e7f, -1, -1, PAIR_GREEN_BLUE));
    EXPECT_TRUE(company.AddItem(ITEM_ENHANCER, 1e7f, -1, -1, PAIR_NONE));
    EXPECT_TRUE(company.AddItem(ITEM_PROCESSOR, 2e7f, 0.5f, 1, 0));
    EXPECT_TRUE(company.AddItem(ITEM_GENERATOR, 3e6f, -1, -1, 0));
    // A sixth item is refused once five are held.
    EXPECT_FALSE(company.AddItem(ITEM_STORAGE, 5e6f, -1, -1, 0));
    EXPECT_EQ(company.ItemCount(), 5u);
    EXPECT_EQ(company.CountItems(ITEM_GENERATOR), 2u);
    // Only the green-blue enhancer sets a bit; the PAIR_NONE one adds nothing.
    EXPECT_EQ(company.EnhancerColoursHeld, 1u << PAIR_GREEN_BLUE);

    // Removal shifts later items down: the enhancer moves to 0, the second generator to 3, and
    // slot 4 reads as empty with Type 0.
    const INVENTORYITEM first = company.RemoveItem(0);
    EXPECT_EQ(first.Type, static_cast<std::uint32_t>(ITEM_GENERATOR));
    EXPECT_EQ(company.Item(0).Type, static_cast<std::uint32_t>(ITEM_ENHANCER));
    EXPECT_EQ(company.Item(3).Type, static_cast<std::uint32_t>(ITEM_GENERATOR));
    EXPECT_EQ(company.Item(4).Type, 0u);
    // Removing an empty slot yields Type 0 and ConditionA -1 and leaves the count at 4.
    EXPECT_EQ(company.RemoveItem(4).Type, 0u);
    EXPECT_EQ(company.RemoveItem(4).ConditionA, -1.0f);
    EXPECT_EQ(company.ItemCount(), 4u);

    EXPECT_EQ(company.RemoveItem(0).ColourPair, static_cast<std::uint32_t>(PAIR_GREEN_BLUE));
    EXPECT_EQ(company.EnhancerColoursHeld, 0u);

    // Half the value, times condition A when it is known.
    EXPECT_EQ(company.SellItem(1), 0.5f * 2e7f * 0.5f);
    EXPECT_EQ(company.SellItem(0), 0.5f * 1e7f);
    // 5e6 from the processor (0.5 × 2e7 × 0.5) plus 5e6 from the enhancer (0.5 × 1e7, no
    // condition) gives 1e7.
    EXPECT_EQ(company.Money(), 1e7f);
    // An index past the items sells nothing.
    EXPECT_EQ(company.SellItem(5), 0.0f);
    EXPECT_EQ(company.ItemCount(), 1u);
}

TEST_F(CompanyTest, ALostShipEjectsThePilotAndTheSuitReturns)
{
    // The lambdas capture nothing, so they reach the ship and the launch count through statics; a
    // launch for any other ship adds 100 to expose it.
    static TESTSHIP* made = nullptr;
    static int launched = 0;
    launched = 0;
    CompanyVehicles.CreateSuit = [](GAMENODE* site, const QNMATRIX&, std::uint32_t) -> GAMENODE* {
        return new GAMENODE(site, "SUIT", KIND_SUIT, QNCF_LEVEL_GAME, 0, 0, nullptr, 0);
    };
    CompanyVehicles.CreateEjectionSeat = [](QNNODE* parent, const QNMATRIX&, std::uint32_t) -> GAMENODE* {
        return new GAMENODE(parent, "SEAT", KIND_EJECTIONSEAT, QNCF_LEVEL_GAME, 0, 0, nullptr, 0);
    };
    CompanyVehicles.LaunchEjectionSeat = [](GAMENODE*, GAMENODE* ship) { launched += ship == made ? 1 : 100; };

    AICOMPANY company(3, 0, table, scene);
    ASSERT_NE(company.Suit(), nullptr);
    EXPECT_EQ(company.Suit()->Parent(), static_cast<QNITEM*>(company.Site()));

    made = new TESTSHIP(company.Site());
    company.SetShip(made);
    company.BoardShip();
    EXPECT_TRUE(made->Aboard);
    company.Mode = COMPANYMODE::DESTINATIONS;
    made->Destroyed = true;
    // The first Update after the loss swaps the ship for an ejection seat under the site.
    SetClock(1.0);
    company.Update();
    EXPECT_EQ(company.Mode, COMPANYMODE::EJECTING);
    EXPECT_EQ(company.Ship(), nullptr);
    ASSERT_NE(company.EjectionSeat(), nullptr);
    EXPECT_EQ(company.EjectionSeat()->Parent(), static_cast<QNITEM*>(company.Site()));
    EXPECT_EQ(launched, 1);

    // Ejected at 1.0, the seat is still out at 5.5 and gone at 5.6, when the company is back in
    // its suit.
    SetClock(5.5);
    company.Update();
    EXPECT_EQ(company.Mode, COMPANYMODE::EJECTING);
    SetClock(5.6);
    company.Update();
    EXPECT_EQ(company.Mode, COMPANYMODE::SUIT);
    EXPECT_EQ(company.EjectionSeat(), nullptr);

    // Without a ship nothing is ejected.
    company.Eject();
    EXPECT_EQ(company.Mode, COMPANYMODE::SUIT);
    EXPECT_EQ(launched, 1);
}

}  // namespace
