// A freighter's visit to a cargo port of a station at a real site, flown by its own steering
// through the physics world at 60 frames a second: called, arrived, docked, doors open, pods
// loaded, dispatched, gone; and a port lost while the freighter is docked.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <numbers>

#include "engine/physics/node_motion.h"
#include "engine/resource/qndisk.h"
#include "engine/scene/view.h"
#include "game/vehicles/freighter.h"
#include "game/vehicles/outside_hyperspace.h"
#include "game/world/arrow.h"
#include "game/world/company.h"
#include "game/world/company_links.h"
#include "game/world/item_types.h"
#include "game/world/ore_processor.h"
#include "game/world/ore_storage.h"
#include "game/world/game_globals.h"
#include "game/world/path_planner.h"
#include "game/world/site.h"
#include "game/world/station.h"
#include "tests/game/game_test_util.h"

namespace {

// Radians in one degree; the docking check allows the nose within 2 degrees of the lane, which
// means a dot product above cos(2°) ≈ 0.99939.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// A company's site with its station: a joint on beam 1 carrying a generator on top, and a joint on
// beam 0 whose outward connector carries the cargo port. Each global set up here is reset in
// TearDown.
class CargoSiteTest : public gametest::GameSceneTest {
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        QNDISK::MakeTempFolder();
        InitPathPlanners();
        ViewTurns[0].Create(30);
        STATION::Install();
        FREIGHTER::Install();
        // Cargo links come from FREIGHTER and are put back to a default CARGOLINKS in TearDown.
        CargoLinks = FREIGHTER::Links();
        MakeScene(
            [](QNRESOURCES& r) {
                SITE::RegisterMedia(r);
                OUTSIDEHYPERSPACE::LoadResources(r);
                FREIGHTER::RegisterMedia(r);
                // Both collision sounds are registered from the same file, under two names.
                for (const char* name : {"stationcollision", "othercollision"}) {
                    QNRESOURCES::SoundParams = QNSOUNDPARAMS();
                    QNRESOURCES::SoundParams.Name = name;
                    QNRESOURCES::SoundParams.File = "media\\general\\sounds\\bump.wav";
                    r.AddSound();
                }
            },
            1);
        view = scene->GetView(0);
        owner = std::make_unique<COMPANY>(0, 0, table, scene);
        site = owner->Site();
        ASSERT_NE(site, nullptr);
        site->SetState(NODE_SHOWN, 0, false, false);
        station = dynamic_cast<STATION*>(site->Station.Get());
        ASSERT_NE(station, nullptr);
        // Build clears this marker each time it is called.
        station->Marker = new ARROW(station, 0);
        STATIONPART* power = Build(StartBeam(1), 1, KIND_JOINT);
        STATIONPART* joint = Build(StartBeam(0), 1, KIND_JOINT);
        ASSERT_TRUE(power && joint);
        ASSERT_NE(Build(power, FACE_TOP, KIND_GENERATOR), nullptr);
        // The port on the joint's outer end: the freighter's lane runs across the beam's line.
        std::int32_t end = -1;
        const QNVEC3 out = (joint->GetWorldMatrix().Translation() - site->GetWorldMatrix().Translation()).Normalize();
        for (std::int32_t c = 0; c < joint->ConnectorCount; ++c)
            if (QNVEC3::Dot(joint->Connectors[c].Normal, out) > 0.9f)
                end = c;
        port = dynamic_cast<CARGOPORT*>(Build(joint, end, KIND_CARGOPORT));
        ASSERT_NE(port, nullptr) << PlacementMessage(station->Result);
        // One frame after building, so the port is in place before a test starts.
        Frame();
    }
    // company only aliases owner, so it is cleared first; the company is destroyed before the
    // scene is torn down, and the station and planners are released after that.
    void TearDown() override
    {
        CompanyVehicles = COMPANYVEHICLES();
        company = nullptr;
        owner.reset();
        GameSceneTest::TearDown();
        CargoLinks = CARGOLINKS();
        STATION::Uninstall();
        ViewTurns[0].Destroy();
        FreePathPlanners();
        QNDISK::RemoveTempFolder();
    }
    // The part linked to the root joint's connector side, or nullptr when nothing is linked there.
    STATIONPART* StartBeam(std::int32_t side) const
    {
        const STATIONCONNECTOR* link = station->RootJoint->Connectors[side].Link;
        return link ? link->Owner : nullptr;
    }
    // Selects the part and connector and builds there; returns nullptr on failure, with the reason
    // in station->Result.
    STATIONPART* Build(STATIONPART* part, std::int32_t connector, std::int32_t kind)
    {
        station->Select(part);
        station->ClearMarker();
        station->SelectedConnector = connector;
        return station->BuildPart(kind, 1000.0f, STATION::kNoColour);
    }
    virtual int FrameRate() const { return 60; }
    // One frame at the test's frame rate (the game caps at 60, 30 or 20).
    void Step()
    {
        // At 20 frames a second dt is 0.05 s, so the frame counter, kept in microseconds, moves on
        // by 50000.
        const double dt = 1.0 / double(FrameRate());
        QNTIMER::SetFrameCounter(QNTIMER::FrameCounter() + std::int64_t(std::llround(dt * 1e6)));
        QNAPP::StepTime(float(dt));
        QNSCENE::UpdateScene(scene);
        QNSCENE::PostUpdateScene(scene);
        // The company runs after the scene has been updated and post-updated, so it sees the
        // results of this frame.
        if (company)
            company->Update();
        // Advancing the turn every frame gives each vehicle of the view its planning turn in
        // order.
        ViewTurns[0].Advance();
        now += dt;
    }
    // Frames until `done` holds or `limit` seconds pass; the seconds taken.
    template <class F>
    double RunUntil(F&& done, double limit)
    {
        // done is checked before every step, so a predicate that already holds returns 0. On a
        // timeout the result is at least limit, so a test that compares it with a smaller bound
        // fails; for example limit 11 against bound 10.2.
        const double start = now;
        while (!done() && now - start < limit)
            Step();
        return now - start;
    }
    // Writes the frame as a PPM when SHIP_IMAGE_DIR names a folder (for looking at it).
    void Keep(const char* name) const
    {
        if (const char* dir = std::getenv("SHIP_IMAGE_DIR"))
            SavePicture((std::string(dir) + "/" + name + ".ppm").c_str());
    }
    // A picture from `offset` (in the freighter's axes) looking at it: the freighter fills the
    // middle of the frame.
    void Picture(GAMENODE* f, const char* name, const QNVEC3& offset)
    {
        // The background is cleared to black, the colour the final check compares against over the
        // middle fifth of the frame.
        scene->Background[0] = scene->Background[1] = scene->Background[2] = 0.0f;
        auto* camera = new GAMENODE(view->Root, "CAMERA", 0, QNCF_LEVEL_PLAIN, 0, 0, nullptr, 0);
        const QNMATRIX m = f->GetWorldMatrix();
        const QNVEC3 at = m.Translation();
        QNMATRIX eye;
        // The eye sits at offset along the freighter's own x, y and z rows and looks at its
        // origin, with the freighter's y row as up.
        eye.SetLookAt(at + m.Row(0) * offset.x + m.Row(1) * offset.y + m.Row(2) * offset.z, at, m.Row(1));
        camera->SetTransform(eye);
        view->CurrentNode = camera;
        Render();
        Keep(name);
        EXPECT_GT(ShareNot(width * 2 / 5, height * 2 / 5, width * 3 / 5, height * 3 / 5, 0x000000, 4), 0.8) << name;
        // The view lets go of the camera before the camera node is destroyed.
        view->CurrentNode.Reset();
        QNITEM::Destroy(camera);
    }
    // A point in the port's local frame, mapped into world coordinates.
    QNVEC3 PortPoint(const QNVEC3& p) const { return QNVEC3::TransformCoord(p, port->GetWorldMatrix()); }
    // Counts hyperspace flashes among the site's direct children; nested nodes are not searched.
    std::uint32_t Flashes() const
    {
        std::uint32_t n = 0;
        for (QNITEM* x = site->FirstChild(); x; x = x->Next())
            n += dynamic_cast<OUTSIDEHYPERSPACE*>(x) ? 1 : 0;
        return n;
    }

    COMPANY* table[4] = {};
    std::unique_ptr<COMPANY> owner;   ///< the site's company
    QNVIEW* view = nullptr;
    SITE* site = nullptr;
    STATION* station = nullptr;
    CARGOPORT* port = nullptr;
    COMPANY* company = nullptr;   ///< updated after each frame when set
    double now = 0.0;
};

// Runs each visit at 60, 30 and 20 frames a second, as listed in the instantiation.
class FreighterTest : public CargoSiteTest, public ::testing::WithParamInterface<int> {
protected:
    int FrameRate() const override { return GetParam(); }
};

TEST_P(FreighterTest, AVisitFromCallToDeparture)
{
    ASSERT_TRUE(port->CallFreighter());
    auto* f = dynamic_cast<FREIGHTER*>(port->Freighter());
    ASSERT_NE(f, nullptr);
    QNWEAK<GAMENODE> handle(f);
    // Until its arrival the freighter stays below the shown state and waits.
    EXPECT_LT(f->State, 2) << "unseen until it arrives";
    EXPECT_EQ(f->Docking(), DOCKINGSTATE::WAITING);

    // The arrival must come within 10.2 s and bring exactly one flash.
    EXPECT_LT(RunUntil([&] { return port->Present(); }, 11.0), 10.2);
    EXPECT_EQ(Flashes(), 1u);
    EXPECT_EQ(port->TakeFee(), CARGOPORT::kFee);
    Step();
    EXPECT_EQ(f->State, 3);
    EXPECT_EQ(f->Leg, 1u);
    if (GetParam() == 60)
        Picture(f, "freighter_arriving", QNVEC3(12.0f, 9.0f, 4.0f));

    const double flight = RunUntil([&] { return f->Docking() == DOCKINGSTATE::DOCKED; }, 120.0);
    ASSERT_EQ(f->Docking(), DOCKINGSTATE::DOCKED) << "leg " << f->Leg << " state " << int(f->Docking());
    EXPECT_LT(flight, 90.0);
    // A point of the engine in the freighter's own frame; glow 1 must lie within 0.01 of it, so
    // the glows moved with the hull.
    const QNVEC3 engine = QNVEC3::TransformCoord(QNVEC3(0.0229f, -1.3672f, -11.5f), f->GetWorldMatrix());
    EXPECT_LT((f->EngineGlows[1]->GetWorldMatrix().Translation() - engine).Length(), 0.01f) << "the glows fly along";
    EXPECT_GE(f->Plans, 1u);
    // At the berth within both tolerances: the position and the nose along the lane.
    const QNMATRIX docked = f->GetWorldMatrix();
    // The berth is port waypoint 2, and the lane runs from waypoint 1 to waypoint 2.
    EXPECT_LT((docked.Translation() - PortPoint(CARGOPORT::Waypoint(2))).Length(), FREIGHTER::kDockStop + 0.3f);
    const QNVEC3 lane = (PortPoint(CARGOPORT::Waypoint(2)) - PortPoint(CARGOPORT::Waypoint(1))).Normalize();
    EXPECT_GT(QNVEC3::Dot(docked.Row(2).Normalize(), lane), std::cos(2.0f * kDegree));

    EXPECT_LT(RunUntil([&] { return port->Phase() == FREIGHTERPHASE::HOLDING; }, 30.0), 20.0);
    EXPECT_EQ(f->Doors(), DOORSTATE::OPEN);
    // The leaves swung out on their hinges.
    EXPECT_LT(QNVEC3::Dot(f->LeftDoor->GetWorldMatrix().Row(1), docked.Row(1)), 0.0f);

    // Two pods of 2e6 and 3e6; the load is their sum, 5e6, and the third pod slot stays in state
    // 2.
    port->AddPod(2e6f);
    port->AddPod(3e6f);
    EXPECT_LT(RunUntil([&] { return f->PodsLoaded == 2; }, 60.0), 40.0);
    EXPECT_EQ(f->Load(), 5e6f);
    EXPECT_EQ(f->Pods[0]->State, 3);
    EXPECT_EQ(f->Pods[1]->State, 3);
    EXPECT_EQ(f->Pods[2]->State, 2);
    EXPECT_LT((f->GetWorldMatrix().Translation() - docked.Translation()).Length(), 0.5f) << "held at the berth";
    if (GetParam() == 60)
        Picture(f, "freighter_docked", QNVEC3(-14.0f, 3.0f, -4.0f));

    port->DispatchFreighter();
    EXPECT_LT(RunUntil([&] { return f->Docking() == DOCKINGSTATE::MANOEUVRE; }, 30.0), 20.0);
    EXPECT_EQ(f->Doors(), DOORSTATE::CLOSED);
    EXPECT_TRUE(f->Departing);
    // The weak handle empties once the freighter node is destroyed; the port then reports the 5e6
    // cargo value.
    EXPECT_LT(RunUntil([&] { return !handle; }, 120.0), 90.0) << "leg " << f->Leg << " state " << int(f->Docking());
    EXPECT_EQ(port->Phase(), FREIGHTERPHASE::NONE);
    EXPECT_EQ(port->TakeCargoValue(), 5e6f);
}

TEST_P(FreighterTest, APortLostWhileDockedSendsTheFreighterAwayFromTheSite)
{
    ASSERT_TRUE(port->CallFreighter());
    QNWEAK<GAMENODE> handle(port->Freighter());
    auto* f = dynamic_cast<FREIGHTER*>(handle.Get());
    RunUntil([&] { return f->Docking() == DOCKINGSTATE::DOCKED; }, 120.0);
    ASSERT_EQ(f->Docking(), DOCKINGSTATE::DOCKED);

    // Losing the port switches the freighter to leg 5 on the next step, with waypoint 5 at
    // kFlyAway from the site centre.
    port->Kill();
    Step();
    EXPECT_EQ(f->Leg, 5u);
    const QNVEC3 centre = site->GetWorldMatrix().Translation();
    EXPECT_NEAR((f->Waypoints[5] - centre).Length(), FREIGHTER::kFlyAway, 0.01f);
    float farthest = 0.0f;
    const std::uint32_t before = Flashes();
    const double away = RunUntil(
        [&] {
            // The farthest distance is recorded only while the freighter still exists.
            if (handle)
                farthest = std::max(farthest, (f->GetWorldMatrix().Translation() - centre).Length());
            return !handle;
        },
        120.0);
    EXPECT_LT(away, 90.0);
    // It must come within kReach plus 1 of the fly-away distance before it vanishes.
    EXPECT_GT(farthest, FREIGHTER::kFlyAway - FREIGHTER::kReach - 1.0f);
    EXPECT_GT(Flashes(), before) << "it vanishes in a flash";
}

TEST_F(CargoSiteTest, AFreighterWhosePlaceIsTakenRetriesEverySecond)
{
    ASSERT_TRUE(port->CallFreighter());
    QNWEAK<GAMENODE> handle(port->Freighter());
    auto* f = dynamic_cast<FREIGHTER*>(handle.Get());
    // A block parked where the freighter comes out of hyperspace.
    QNMATRIX at = f->GetWorldMatrix();
    // Placed at the freighter's waiting matrix, so it fills the spot where the arrival would land.
    auto* block = new GAMENODE(site, "BLOCK", 10, QNCF_LEVEL_GAME, 0, 0, &at, 0);
    block->SetMesh("headq");
    block->SetState(NODE_SHOWN, 0, false, true);
    RunUntil([&] { return port->Present(); }, 11.0);
    Step();
    // Refused: the freighter is still arriving, still unseen, and set to try again after
    // kRetryDelay.
    EXPECT_EQ(f->Docking(), DOCKINGSTATE::ARRIVING);
    EXPECT_LT(f->State, 2);
    EXPECT_EQ(f->ArrivalDelay, FREIGHTER::kRetryDelay);
    // A predicate that is never true turns this into a fixed wait of 2.5 s.
    RunUntil([] { return false; }, 2.5);
    EXPECT_EQ(f->Docking(), DOCKINGSTATE::ARRIVING) << "still refused";

    QNITEM::Destroy(block);
    // Once the block is gone, the next retry brings the freighter out within 1.05 s, on leg 1.
    EXPECT_LT(RunUntil([&] { return f->State == 3; }, 2.0), 1.05);
    EXPECT_EQ(f->Leg, 1u);
}

// A collector ship as the company and its dock see it: the ore mask it carries.
class STANDINSHIP : public DAMAGEABLE, public COMPANYSHIP {
public:
    // A damageable node of kind KIND_COLLSHIP whose ore mask is a plain field: the test fills it
    // and the company empties it on delivery. The other overrides do nothing, or report success.
    STANDINSHIP(QNNODE* parent, const QNMATRIX& at) : DAMAGEABLE(parent, "SHIP", KIND_COLLSHIP, QNCF_LEVEL_GAME, 0, 0, &at, 0)
    {
        SetMaxima(25.0f, 25.0f);
        Active = true;
    }
    bool IsShipDestroyed() const override { return IsDestroyed(); }
    std::uint32_t OreMask() const override { return Ore; }
    void SetOreMask(std::uint32_t mask) override { Ore = mask; }
    void SetPilotAboard(bool) override {}
    void SetViewMode(std::uint32_t) override {}
    void SetDocked(bool) override {}
    bool InstallWeapon(std::uint32_t) override { return true; }
    std::uint32_t Ore = 0;
};

// The ore chain end to end, through the company's own steps: an order filled by the docked
// ship's mask is delivered at the dock, processed, stored, carried off by a freighter and paid.
TEST_F(CargoSiteTest, AnOrderBecomesProductStorageAPodAndMoney)
{
    // With company set, Step updates it after every frame, so orders, deliveries and freighter
    // calls move forward on the frame clock.
    company = owner.get();
    STATIONPART* left = Build(StartBeam(2), 1, KIND_JOINT);
    STATIONPART* back = Build(StartBeam(3), 1, KIND_JOINT);
    ASSERT_TRUE(left && back);
    // The same outward rule as in SetUp, but it returns the first match.
    auto outer = [&](STATIONPART* joint) {
        const QNVEC3 out = (joint->GetWorldMatrix().Translation() - site->GetWorldMatrix().Translation()).Normalize();
        for (std::int32_t c = 0; c < joint->ConnectorCount; ++c)
            if (QNVEC3::Dot(joint->Connectors[c].Normal, out) > 0.9f)
                return c;
        return -1;
    };
    STATIONPART* dock = Build(left, outer(left), KIND_COLLSHIPDOCK);
    ASSERT_NE(dock, nullptr) << PlacementMessage(station->Result);
    auto* processor = dynamic_cast<PROCESSOR*>(Build(back, outer(back), KIND_PROCESSOR));
    ASSERT_NE(processor, nullptr) << PlacementMessage(station->Result);
    // The storage unit at the end of a branch off the processor's joint.
    STATIONPART* branch = nullptr;
    // The first free connector whose face compares below FACE_TOP.
    for (std::int32_t c = 0; c < back->ConnectorCount && !branch; ++c)
        if (back->Connectors[c].IsFreeForMarker() && back->ConnectorFace(c) < FACE_TOP)
            branch = Build(back, c, KIND_BEAM);
    ASSERT_NE(branch, nullptr) << PlacementMessage(station->Result);
    STATIONPART* tip = nullptr;
    for (std::int32_t c = 0; c < branch->ConnectorCount && !tip; ++c)
        if (branch->Connectors[c].IsFreeForMarker())
            tip = Build(branch, c, KIND_JOINT);
    ASSERT_NE(tip, nullptr) << PlacementMessage(station->Result);
    STORAGE* storage = nullptr;
    for (std::int32_t c = 0; c < tip->ConnectorCount && !storage; ++c)
        if (tip->Connectors[c].IsFreeForMarker() && tip->ConnectorFace(c) < FACE_TOP)
            storage = dynamic_cast<STORAGE*>(Build(tip, c, KIND_STORAGE));
    ASSERT_NE(storage, nullptr) << PlacementMessage(station->Result);
    ASSERT_FALSE(station->Underpowered);
    // The company's ship factory now builds STANDINSHIPs; TearDown resets CompanyVehicles.
    CompanyVehicles.CreateShip = [](GAMENODE* site, const QNMATRIX& at, std::uint32_t) -> GAMENODE* {
        return new STANDINSHIP(site, at);
    };
    ASSERT_TRUE(company->BuyCollectorShip());
    auto* ship = dynamic_cast<STANDINSHIP*>(company->Ship());
    ASSERT_NE(ship, nullptr);

    const float start = 10e6f;
    company->SetMoney(start);
    company->NewWorkOrders();
    // The expected payment is order 0's worth, or order 1's worth when order 0's cells also fill
    // order 1 and that pays more.
    const WORKORDERDATA order = company->WorkOrders[0];
    const float worth = std::max(order.Worth(), company->WorkOrders[1].IsFilledBy(order.Cells)
                                                    ? company->WorkOrders[1].Worth()
                                                    : 0.0f);
    ASSERT_GT(worth, 0.0f);
    // The ship carries exactly order 0's cells.
    ship->Ore = order.Cells;
    // The delivery is started directly by setting the company's state to docked.
    company->Delivery = DELIVERYSTATE::DOCKED;  // the pilot docked (the player's Space)

    EXPECT_LT(RunUntil([&] { return processor->ProcessingState == PROCESSORSTATE::PROCESSING; }, 15.0), 10.5);
    EXPECT_EQ(processor->Amount, worth);
    EXPECT_EQ(ship->Ore, 0u) << "the ore left the ship";
    EXPECT_EQ(company->Delivery, DELIVERYSTATE::NONE);

    EXPECT_LT(RunUntil([&] { return storage->StoredOre != 0.0f; }, 200.0), 181.0);
    EXPECT_EQ(storage->StoredOre, worth);
    EXPECT_EQ(processor->ProcessingState, PROCESSORSTATE::IDLE);
    EXPECT_LT(RunUntil([&] { return company->FullStorage.size() == 1; }, 30.0), 20.0);
    EXPECT_EQ(company->Money(), start) << "nothing paid or earned yet";

    // A second call is refused while the first is still pending.
    ASSERT_TRUE(company->CallFreighter());
    EXPECT_FALSE(company->CallFreighter());
    EXPECT_LT(RunUntil([&] { return company->Money() != start; }, 20.0), 10.2);
    // The fee is taken once, on arrival; for example 10e6 - kFee.
    EXPECT_EQ(company->Money(), start - CARGOPORT::kFee) << "the fee, once, on arrival";
    EXPECT_LT(RunUntil([&] { return port->Phase() == FREIGHTERPHASE::HOLDING; }, 120.0), 100.0);
    EXPECT_LT(RunUntil([&] { return company->LoadingStorage.Get() == nullptr && storage->StoredOre == 0.0f; }, 30.0),
              20.0);
    EXPECT_EQ(storage->Level, 0.0f);
    EXPECT_LT(RunUntil([&] { return port->Phase() == FREIGHTERPHASE::CLOSING; }, 60.0), 40.0)
        << "sent off once the pod is aboard";
    EXPECT_LT(RunUntil([&] { return port->Phase() == FREIGHTERPHASE::NONE; }, 120.0), 90.0);
    Step();
    // After the freighter has left, the cargo is paid: 10e6 - kFee + worth.
    EXPECT_EQ(company->Money(), start - CARGOPORT::kFee + worth);
    EXPECT_EQ(port->PendingPods()->FirstChild(), nullptr);
    // Once the chain is done, the storage unit is counted as empty again and the processor as
    // idle.
    EXPECT_EQ(company->EmptyStorage.size(), 1u);
    EXPECT_EQ(company->IdleProcessors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, FreighterTest, ::testing::Values(60, 30, 20));

}  // namespace
