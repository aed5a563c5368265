// The X player reads the money off the screen glyph by glyph (the freighter's payment shows only
// in its digits while the balance stays below zero). Here it reads the frames the game draws in a
// new game of the program's own set-up, at the sizes of the X scenario's pictures, the money set to
// values that take every digit, the sign and the point.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "app/screenshot.h"
#include "game/play/player_company.h"
#include "game/vehicles/money_display.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/suit_hud.h"
#include "game/world/game_globals.h"
#include "tests/app/player_keys_fixture.h"
#include "tests/e2e/x11/x_money.h"

namespace {

struct SIZE {
    std::uint32_t W, H;
};

void PrintTo(const SIZE& size, std::ostream* out)
{
    *out << size.W << "x" << size.H;
}

class MoneyReadingTest : public gametest::PlayerKeysTest, public ::testing::WithParamInterface<SIZE> {
protected:
    MoneyReadingTest()
    {
        windowWidth = GetParam().W;
        windowHeight = GetParam().H;
    }

    /// The frame as the X player holds a read-back of the picture (the program shows a 4:3 frame,
    /// scaled to fit a wide screen: 960 x 720 on one of 1280 x 720).
    xplay::SHOT Shot()
    {
        const Screenshot frame = ReadFrame();
        xplay::SHOT s;
        s.Width = frame.width;
        s.Height = frame.height;
        s.Pixels = frame.rgb;
        const int w = std::min(frame.width, frame.height * 4 / 3);
        s.Picture = {(frame.width - w) / 2, (frame.height - w * 3 / 4) / 2, w, w * 3 / 4};
        return s;
    }
};

TEST_P(MoneyReadingTest, TheMoneyIsReadAsTheHudWritesIt)
{
    auto* suit = dynamic_cast<SUIT*>(PlayerCompany->Suit());
    ASSERT_NE(suit, nullptr);
    ASSERT_NE(suit->Hud, nullptr);
    // With the helmet's rim in view (it passes under the money at the upper right) the money may
    // not be readable, but what is read is right: a misread payment would pass or fail the X
    // player wrongly.
    for (const float millions : {-40.7f, 123.4f}) {
        PlayerCompany->AddMoney(millions * 1e6f - PlayerCompany->Money());
        Steps(2);
        float read = 0;
        if (xplay::ReadMoney(Shot(), &read)) {
            EXPECT_NEAR(read, millions, 0.051f) << "read with the rim in view";
        }
    }
    // F4 takes the rim off, as the X player does before it reads the money.
    Key(SDLK_F4);
    for (const float millions : {-40.7f, 0.0f, 1234.5f, -6789.0f, 56.8f, 9.9f, -0.3f}) {
        PlayerCompany->AddMoney(millions * 1e6f - PlayerCompany->Money());
        Steps(2);
        char shown[32];
        MONEYDISPLAY::Format(PlayerCompany->Money(), shown, sizeof shown);
        ASSERT_STREQ(suit->Hud->Money->Text(), shown);
        std::string expected;
        for (const char* c = shown; *c; ++c)
            if (*c != ' ')
                expected += *c;
        const xplay::SHOT shot = Shot();
        EXPECT_EQ(xplay::ReadMoneyText(shot), expected) << "the HUD shows " << shown;
        float read = 0;
        EXPECT_TRUE(xplay::ReadMoney(shot, &read)) << shown;
        EXPECT_NEAR(read, millions, 0.051f) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, MoneyReadingTest, ::testing::Values(SIZE{1024, 768}, SIZE{960, 720}),
                         [](const ::testing::TestParamInfo<SIZE>& info) {
                             return std::to_string(info.param.W) + "x" + std::to_string(info.param.H);
                         });

}  // namespace
