// What the suit HUD tells a player who builds, through one game of the program run headless by
// its own driver, the suit moved only by its keys: the aimed part's name is on screen while the
// reticle is on the part and gone as soon as it leaves; a refused placement says why at once, on
// its own line, for as long as a message shows, not taken turns with the name; a refusal with
// nothing aimed says so with no name on screen to contradict it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/queued_message.h"
#include "game/vehicles/suit.h"
#include "game/vehicles/suit_hud.h"
#include "game/world/item_types.h"
#include "tests/e2e/road/road.h"

namespace {

using namespace road;

/// What the suit HUD's two lines showed, frame by frame.
struct LINES {
    struct FRAME {
        std::string Upper, Lower;
        const STATIONPART* Aimed = nullptr;
    };
    std::vector<FRAME> Frames;

    void Observe()
    {
        auto* suit = PlayerCompany ? dynamic_cast<SUIT*>(PlayerCompany->Suit()) : nullptr;
        if (!suit || !suit->Hud)
            return;
        Frames.push_back({suit->Hud->UpperLine->Shown(), suit->Hud->LowerLine->Shown(), Station()->Selected.Get()});
    }
    /// Frames from frame `from` on that show `text` on the upper line (`upper`) or the lower.
    int Showing(std::size_t from, const std::string& text, bool upper) const
    {
        int n = 0;
        for (std::size_t i = from; i < Frames.size(); ++i)
            n += (upper ? Frames[i].Upper : Frames[i].Lower) == text;
        return n;
    }
    /// Frames from frame `from` on that show `text` on either line.
    int OnScreen(std::size_t from, const std::string& text) const
    {
        int n = 0;
        for (std::size_t i = from; i < Frames.size(); ++i)
            n += Frames[i].Upper == text || Frames[i].Lower == text;
        return n;
    }
    int Since(std::size_t from) const { return int(Frames.size() - from); }
};

const STATIONPART* Generator()
{
    const std::vector<STATIONPART*> parts = Station()->CollectParts(KIND_GENERATOR);
    return parts.empty() ? nullptr : parts.front();
}

/// The suit looks away from the station, out along the line from its core through the suit.
bool LookAway()
{
    const QNVEC3 core = Station()->RootJoint.Get()->GetWorldMatrix().Translation();
    const QNVEC3 at = PlayerCompany->Suit()->GetWorldMatrix().Translation();
    const QNVEC3 out = (at - core).Normalize();
    static QNVEC3 spot;
    if ((spot - at).Length() > 20.0f)
        spot = at;
    return Pilot().SuitLook(spot + out * 40.0f, out * -1.0f, 40.0f, {.Reach = 2.0f, .Sight = 1.0f});
}

TEST(PlacementRoad, TheAimedNameAndTheRefusalsSayWhatIsSoWhenItIsSo)
{
    ReportToTest();
    auto lines = std::make_shared<LINES>();
    auto mark = std::make_shared<std::size_t>(0);
    const std::string generator = ItemName(ITEM_GENERATOR);

    std::vector<ROADSTEP> steps = {{"a new game", nullptr, 1, [] { ASSERT_NE(PlayerCompany, nullptr); }}};
    Append(steps, BuildOnStartBeam(2, KIND_GENERATOR, QNVEC3(1, 0, 0)));
    std::vector<ROADSTEP> more = {
        {"the dock is the first item", nullptr, 1, [] { ASSERT_EQ(PlayerCompany->Item(0).Type, ITEM_DOCK); }},
        Flight("the reticle on the generator",
               LookAtPart(&Generator, [](const STATIONPART*) { return StationDirection(QNVEC3(0, 1, 0)); }, 10.0f),
               kAimSeconds, [] { ASSERT_EQ(Station()->Selected.Get(), Generator()); }),
        {"its name shows while it is aimed at", [mark, lines] { *mark = lines->Frames.size(); }, 100,
         [mark, lines, generator] {
             EXPECT_EQ(lines->OnScreen(*mark, generator), lines->Since(*mark))
                 << "the name is not on screen all the time the generator is aimed at";
         }},
        {"1 places the dock on the generator: refused, and said so", [mark, lines] {
             *mark = lines->Frames.size();
             Key(SDLK_1);
         }, 2 * kDriverFramesPerSecond, [mark, lines, generator] {
             EXPECT_EQ(PlayerCompany->Item(0).Type, ITEM_DOCK) << "the dock was placed on the generator";
             const std::string refusal = PlacementMessage(Station()->Result);
             ASSERT_FALSE(refusal.empty()) << "the placement did not fail";
             // From a frame after the key, the refusal stays up for a whole second on its line and
             // the name never takes its place there.
             std::size_t first = lines->Frames.size();
             for (std::size_t i = *mark; i < lines->Frames.size(); ++i)
                 if (lines->Frames[i].Lower == refusal || lines->Frames[i].Upper == refusal) {
                     first = i;
                     break;
                 }
             ASSERT_LT(first, lines->Frames.size()) << "\"" << refusal << "\" never showed";
             EXPECT_LE(first - *mark, 5u) << "the refusal showed late";
             const bool upper = lines->Frames[first].Upper == refusal;
             for (std::size_t i = first; i < first + kDriverFramesPerSecond && i < lines->Frames.size(); ++i)
                 EXPECT_EQ(upper ? lines->Frames[i].Upper : lines->Frames[i].Lower, refusal) << "frame " << i - first;
             EXPECT_EQ(lines->Showing(*mark, generator, upper), 0) << "the name and the refusal take turns on one line";
             EXPECT_EQ(lines->OnScreen(*mark, generator), lines->Since(*mark))
                 << "the name left the screen while the generator is still aimed at";
         }},
        Flight("the suit looks away from the station", &LookAway, kAimSeconds,
               [mark, lines] {
                   ASSERT_EQ(Station()->Selected.Get(), nullptr);
                   *mark = lines->Frames.size();
               }),
        {"no name shows once nothing is aimed at", nullptr, 5, [lines] {
             // From the frame the aim left the generator, a frame for the line to follow.
             std::size_t left = 0;
             for (std::size_t i = 0; i < lines->Frames.size(); ++i)
                 if (lines->Frames[i].Aimed && !lines->Frames[i + 1 < lines->Frames.size() ? i + 1 : i].Aimed)
                     left = i + 1;
             ASSERT_GT(left, 0u);
             const std::string generator = ItemName(ITEM_GENERATOR);
             for (std::size_t i = left + 2; i < lines->Frames.size(); ++i) {
                 EXPECT_NE(lines->Frames[i].Upper, generator) << "frame " << i - left << " after the aim left";
                 EXPECT_NE(lines->Frames[i].Lower, generator) << "frame " << i - left << " after the aim left";
             }
         }},
        {"1 with nothing aimed at: refused, and said so", [mark, lines] {
             *mark = lines->Frames.size();
             Key(SDLK_1);
         }, kDriverFramesPerSecond, [mark, lines] {
             const std::string refusal = PlacementMessage(PLACE_NO_STRUCTURE);
             EXPECT_EQ(Station()->Result, std::uint32_t(PLACE_NO_STRUCTURE));
             EXPECT_GT(lines->OnScreen(*mark, refusal), 0) << "\"" << refusal << "\" never showed";
         }},
    };
    Append(steps, std::move(more));

    ROAD road(std::move(steps));
    GAMEDRIVE drive;
    drive.Frames = 100000;
    drive.OnFrame = [&](std::uint64_t, const GAMEDRIVERTIMES&) {
        const bool going = road.Frame();
        lines->Observe();
        return going;
    };
    ASSERT_EQ(DriveHeadlessGame(drive, nullptr), 0);
    EXPECT_TRUE(road.Finished()) << "last step reached: " << (road.Reached().empty() ? "none" : road.Reached().back());
}

}  // namespace
