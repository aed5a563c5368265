// Crew members around a small station: placed clear of the parts, they plan one at a time per
// view and reach their parts on the virtual clock; a bump sends a member back to choosing.

#include <algorithm>
#include <vector>

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "game/vehicles/crew_member.h"
#include "game/world/crew.h"
#include "game/world/game_globals.h"
#include "game/world/id_set.h"
#include "game/world/path_planner.h"
#include "tests/game/world_fixture.h"

namespace {

// Frame step in seconds; the 60-second planning loop below therefore runs 1200 frames.
constexpr float kDt = 0.05f;
// Edge of each part box and also the spacing between part centres, so neighbouring parts on the
// beam meet face to face.
constexpr float kPartSide = 4.0f;

class CrewTest : public WorldTest {
protected:
    // Part boxes are added to PathPlanner(0) before the CREW node exists, so every obstacle is
    // already known when SetCount later spawns members.
    void SetUp() override
    {
        WorldTest::SetUp();
        scene = MakeScene(1, [](QNRESOURCES& r) {
            RegisterCrewMedia(r);
            // MeshParams is static and shared, so it is reset to defaults before the box sizes are
            // filled in; otherwise fields left by earlier registrations would carry over.
            QNRESOURCES::MeshParams = QNMESHPARAMS();
            QNRESOURCES::MeshParams.Name = "partbox";
            QNRESOURCES::MeshParams.Args[1] = kPartSide;
            QNRESOURCES::MeshParams.Args[2] = kPartSide;
            QNRESOURCES::MeshParams.Args[3] = kPartSide;
            r.AddMeshBox();
        });
        InstallCrewMembers();
        // The view's turn ring; each member takes one entry in it, and TearDown destroys it.
        ViewTurns[0].Create(30);
        QNVIEW* view = scene->GetView(0);
        const QNMATRIX at = Translation(0, 0, 0);
        site = new GAMENODE(view->Root, "SITE", 1, QNCF_LEVEL_VIEWROOT, 0, 2, &at, 0);
        station = new GAMENODE(site, "STATION", 7, QNCF_LEVEL_GAME, 0, 1, nullptr, 0);
        // A beam of five parts along x through the site's origin, and a joint that crews skip.
        const std::int32_t kinds[6] = {8, 10, 11, 12, 13, 9};
        for (int i = 0; i < 6; ++i) {
            // Parts 0 to 4 sit at x = -8, -4, 0, 4 and 8; the sixth, the joint of kind 9, sits at
            // x = 12 and is raised by one side to y = 4.
            const QNMATRIX p = Translation(float(i - 2) * kPartSide, i == 5 ? kPartSide : 0.0f, 0);
            auto* part = new GAMENODE(station, "PART", kinds[i], QNCF_LEVEL_GAME, 0, 1, &p, 0);
            part->SetBoxMesh("partbox");
            part->SetState(NODE_SHOWN, 0, false, false);
            QNBOX box;
            part->GetTreeBounds(box, true, false);
            PathPlanner(0)->AddBox(box);
            parts.push_back(part);
        }
        site->SetState(NODE_SHOWN, 0, false, false);
        crew = new CREW(site, station, 0);
        crew->SetState(NODE_SHOWN, 0, false, false);
    }
    // Nodes are deleted while ViewTurns[0] still exists, because members give up their ring
    // entries when removed (the second test sees SetCount(0) bring the count to zero).
    void TearDown() override
    {
        CREW::MemberFactory = nullptr;
        CREW::MemberJoined = nullptr;
        CREW::MemberLeaving = nullptr;
        QNSCENE::PopAll();
        QNSCENE::SceneRoot().DeleteChildren();
        ViewTurns[0].Destroy();
        WorldTest::TearDown();
    }
    // Only direct children of the crew that are CREWMEMBERs, kept in child order, so index i names
    // the same member across frames.
    std::vector<CREWMEMBER*> Members() const
    {
        std::vector<CREWMEMBER*> out;
        for (QNITEM* c = crew->FirstChild(); c; c = c->Next())
            if (auto* m = dynamic_cast<CREWMEMBER*>(c))
                out.push_back(m);
        return out;
    }

    QNSCENE* scene = nullptr;
    GAMENODE* site = nullptr;
    GAMENODE* station = nullptr;
    CREW* crew = nullptr;
    std::vector<GAMENODE*> parts;
};

}  // namespace

TEST_F(CrewTest, MembersSpawnClearPlanOneAtATimeAndReachTheirParts)
{
    crew->SetCount(4);
    const auto members = Members();
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(ViewTurns[0].Count(), 4u);
    for (CREWMEMBER* m : members) {
        QNBOX mb;
        m->GetTreeBounds(mb, true, false);
        EXPECT_EQ(m->State, CREWSTATE::CHOOSE);
        for (GAMENODE* p : parts) {
            QNBOX pb;
            p->GetTreeBounds(pb, true, false);
            EXPECT_FALSE(mb.Intersects(pb));
        }
    }
    // Another vehicle of the view holds the turn: nobody plans.
    const std::uint64_t other = IDSET::NewSerial();
    // A serial from outside the crew joins the ring and is advanced to, so for these five frames
    // no member holds the turn.
    ViewTurns[0].Insert(other);
    while (ViewTurns[0].Current() != other)
        ViewTurns[0].Advance();
    for (int i = 0; i < 5; ++i)
        Frame(scene, kDt);
    for (CREWMEMBER* m : members)
        EXPECT_EQ(m->Plans, 0u);
    // With the outside serial gone, the ring holds only the members again.
    ViewTurns[0].Remove(other);

    // Each member's Plans as seen in the last frame; a member has planned in a frame when its
    // counter moved.
    std::vector<std::uint32_t> plans(members.size(), 0);
    for (float t = 0; t < 60.0f; t += kDt) {
        // The turn moves once per frame, so at most one counter may change each frame; t is
        // streamed to show when that rule broke.
        ViewTurns[0].Advance();
        Frame(scene, kDt);
        int planned = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            planned += members[i]->Plans != plans[i];
            plans[i] = members[i]->Plans;
        }
        ASSERT_LE(planned, 1) << t;
    }
    for (CREWMEMBER* m : members) {
        EXPECT_GE(m->Arrivals, 1u);
        ASSERT_TRUE(m->TargetPart.Get());
        EXPECT_NE(m->TargetPart->Kind, 9);  // joints are never visited
    }
}

TEST_F(CrewTest, BumpsAndLostPartsSendMembersBackToChoosing)
{
    crew->SetCount(1);
    CREWMEMBER* m = Members().at(0);
    // At most 400 frames, that is 20 s at kDt, for the member to plan and start moving.
    for (int i = 0; i < 400 && m->State != CREWSTATE::TRAVEL; ++i) {
        ViewTurns[0].Advance();
        Frame(scene, kDt);
    }
    ASSERT_EQ(m->State, CREWSTATE::TRAVEL);
    // Only a contact that has just begun resets the member; the later TOUCHING phase below leaves
    // TRAVEL alone.
    m->OnContact(parts[0], QNCONTACT_BEGAN, nullptr, nullptr);
    EXPECT_EQ(m->State, CREWSTATE::CHOOSE);

    for (int i = 0; i < 400 && m->State != CREWSTATE::TRAVEL; ++i) {
        ViewTurns[0].Advance();
        Frame(scene, kDt);
    }
    ASSERT_EQ(m->State, CREWSTATE::TRAVEL);
    m->OnContact(m, QNCONTACT_TOUCHING, nullptr, nullptr);  // later phases change nothing
    EXPECT_EQ(m->State, CREWSTATE::TRAVEL);
    GAMENODE* target = m->TargetPart.Get();
    // The part leaves the vector before it is destroyed, so the fixture keeps no pointer to a
    // destroyed node; a single frame is enough for the member to drop TRAVEL.
    parts.erase(std::find(parts.begin(), parts.end(), target));
    QNITEM::Destroy(target);
    Frame(scene, kDt);
    EXPECT_NE(m->State, CREWSTATE::TRAVEL);
    crew->SetCount(0);
    EXPECT_EQ(ViewTurns[0].Count(), 0u);
}
