// The sky the player sees, through one game of the program run headless by its own driver, the
// suit and the ship moved only by their keys: the star backdrop stays centred on the suit at
// home, follows the free ship out of the site, and at each rival's site the ship jumps to (and
// home again) it is under that site with the ship at its centre, shown, drawn behind the site,
// its comet sent on a new course while its phase goes on. Each sky is saved under screenshots/.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/screenshot.h"
#include "game/vehicles/comet.h"
#include "game/vehicles/stars.h"
#include "game/world/site.h"
#include "tests/e2e/road/road.h"
#include "tests/e2e/road/shop_steps.h"

namespace {

using namespace road;

STARS* Sky()
{
    return PlayerCompany ? dynamic_cast<STARS*>(PlayerCompany->Sky.Get()) : nullptr;
}

/// The sky is under `site`, shown, and centred on `viewer` (within a frame's drift).
void RequireSkyAround(const GAMENODE* viewer, const SITE* site, const char* where)
{
    STARS* sky = Sky();
    ASSERT_NE(sky, nullptr) << where;
    ASSERT_NE(viewer, nullptr) << where;
    EXPECT_EQ(sky->ParentNode(), site) << where << ": the sky is under another site";
    EXPECT_EQ(sky->State, 3u) << where << ": the sky is hidden";
    const float off = (sky->GetWorldMatrix().Translation() - viewer->GetWorldMatrix().Translation()).Length();
    EXPECT_LT(off, 1.0f) << where << ": the sky is " << off << " units from the viewer";
}

/// Star pixels (pale grey dots) across the top of the frame, between the HUD's corner
/// instruments and above the cockpit's frame, where only the sky is seen.
int StarPixels(const Screenshot& s)
{
    int n = 0;
    for (int y = 0; y < s.height * 45 / 480; ++y)
        for (int x = s.width * 60 / 640; x < s.width * 490 / 640; ++x) {
            const std::uint8_t* p = &s.rgb[(std::size_t(y) * std::size_t(s.width) + std::size_t(x)) * 3];
            const int lo = std::min({int(p[0]), int(p[1]), int(p[2])});
            const int hi = std::max({int(p[0]), int(p[1]), int(p[2])});
            n += lo > 60 && hi - lo < 50 ? 1 : 0;
        }
    return n;
}

/// What the jump to one site remembers of the sky before it.
struct JUMP {
    QNMATRIX CometTurn;
    COMET::VISIBLEPART::PHASE Phase = COMET::VISIBLEPART::HIDDEN;
    float PhaseElapsed = 0.0f;
    Screenshot Picture;
};

/// The company of the `k`-th rival (0-2), or the player's own company for k = 3.
std::uint32_t CompanyAt(std::uint32_t k)
{
    std::uint32_t seen = 0;
    for (std::uint32_t c = 0; c < kCompanyCount; ++c)
        if (Companies[c] != PlayerCompany && seen++ == k)
            return c;
    return PlayerView;
}

/// Steps that jump the ship to the site of company CompanyAt(k) by its keys and check the sky
/// there.
std::vector<ROADSTEP> JumpTo(std::uint32_t k, std::shared_ptr<JUMP> jump, Screenshot** capture)
{
    auto arrived = [k] {
        const std::uint32_t c = CompanyAt(k);
        COLLSHIP* ship = PlayerShip();
        return ship && ship->CurrentSite.Get() == Companies[c]->Site() && !ship->Tunnel &&
               PlayerCompany->Mode == COMPANYMODE::SHIP;
    };
    return {
        {"the hyperjump is enabled", nullptr, 1, [] { ASSERT_TRUE(PlayerCompany->HyperjumpEnabled); },
         [] { return PlayerCompany->HyperjumpEnabled; }, nullptr, 100},
        {"the company's key and 1 jump there",
         [k, jump] {
             const COMET* comet = Sky()->Comet;
             jump->CometTurn = comet->Part->GetLocalMatrix();
             jump->Phase = comet->Part->Phase;
             jump->PhaseElapsed = float(comet->Part->PhaseTimer.Elapsed());
             shop::JumpFromSite(CompanyAt(k));
         },
         20, [k] { ASSERT_EQ(PlayerShip()->CurrentSite.Get(), Companies[CompanyAt(k)]->Site()) << "no jump"; }, arrived,
         nullptr,
         10 * int(kDriverFramesPerSecond)},
        {"the sky came along", [jump, capture] { *capture = &jump->Picture; }, 2,
         [k, jump] {
             RequireSkyAround(PlayerShip(), Companies[CompanyAt(k)]->Site(), "after the jump");
             const COMET* comet = Sky()->Comet;
             EXPECT_GT((comet->Part->GetLocalMatrix().Row(0) - jump->CometTurn.Row(0)).Length(), 1e-4f)
                 << "the comet keeps its old course";
             // The phase goes on: the same phase further along, or a later one.
             if (comet->Part->Phase == jump->Phase) {
                 EXPECT_GE(float(comet->Part->PhaseTimer.Elapsed()), jump->PhaseElapsed);
             }
             ASSERT_GT(jump->Picture.width, 0);
             EXPECT_GT(StarPixels(jump->Picture), 20) << "no stars behind the site";
         }},
    };
}

TEST(SkyRoad, TheSkyFollowsThePlayerAtHomeAndToEverySite)
{
    ReportToTest();
    Screenshot* capture = nullptr;
    Screenshot home;
    auto boardedAt = std::make_shared<QNVEC3>();
    std::vector<ROADSTEP> steps = {{"a new game", nullptr, 1, [] {
                                        ASSERT_NE(PlayerCompany, nullptr);
                                        RequireSkyAround(PlayerCompany->Suit(), PlayerCompany->Site(), "in the suit");
                                    }}};
    Append(steps, BuildOnStartBeam(2, KIND_GENERATOR, QNVEC3(1, 0, 0)));
    Append(steps, BuildOnStartBeam(0, KIND_COLLSHIPDOCK, QNVEC3(1, 0, 0)));
    std::vector<ROADSTEP> out = {
        {"the suit still has the sky around it", nullptr, 1,
         [] { RequireSkyAround(PlayerCompany->Suit(), PlayerCompany->Site(), "in the suit after building"); }},
    };
    Append(out, TakeFreeShip());
    out.push_back({"aboard", nullptr, 1, [boardedAt] {
                       ASSERT_EQ(PlayerCompany->Mode, COMPANYMODE::SHIP);
                       *boardedAt = PlayerShip()->GetWorldMatrix().Translation();
                   }});
    out.push_back(FlyOutToJump("out of the site", [] { return true; }));
    out.push_back({"the sky flew out with the ship", [&] { capture = &home; }, 2, [&, boardedAt] {
                       ASSERT_GT((PlayerShip()->GetWorldMatrix().Translation() - *boardedAt).Length(), 100.0f);
                       RequireSkyAround(PlayerShip(), PlayerCompany->Site(), "flying at home");
                       ASSERT_GT(home.width, 0);
                       EXPECT_GT(StarPixels(home), 20) << "no stars at home";
                   }});
    Append(steps, std::move(out));

    // The three rivals' sites in turn, then home.
    std::vector<std::shared_ptr<JUMP>> jumps;
    for (std::uint32_t k = 0; k < kCompanyCount; ++k) {
        jumps.push_back(std::make_shared<JUMP>());
        Append(steps, JumpTo(k, jumps.back(), &capture));
    }

    ROAD road(std::move(steps));
    GAMEDRIVE drive;
    drive.Frames = 100000;
    drive.OnFrame = [&](std::uint64_t, const GAMEDRIVERTIMES&) { return road.Frame(); };
    drive.BeforePresent = [&] {
        if (capture) {
            *capture = ReadFrame();
            capture = nullptr;
        }
    };
    ASSERT_EQ(DriveHeadlessGame(drive, nullptr), 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
    EXPECT_TRUE(SaveScreenshot(home, "screenshots/sky_home.png"));
    for (std::uint32_t k = 0; k < kCompanyCount; ++k) {
        const std::string name = k + 1 < kCompanyCount ? "sky_rival" + std::to_string(k + 1) : "sky_back_home";
        if (jumps[k]->Picture.width > 0) {
            EXPECT_TRUE(SaveScreenshot(jumps[k]->Picture, "screenshots/" + name + ".png")) << name;
        }
    }
}

}  // namespace
