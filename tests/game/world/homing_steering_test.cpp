// Homing steering in a real world: a missile turns onto an off-axis target and closes on it; a
// destroyed target leaves it flying straight at cruise thrust; a crossing target is led: the
// missile's nose turns ahead of it and meets it sooner than a missile that chases it.

#include "engine/physics/node_motion.h"
#include "game/world/damageable.h"
#include "game/world/homing_steering.h"
#include "tests/game/game_test_util.h"

namespace {

class HomingTest : public gametest::GameSceneTest {
protected:
    void SetUp() override
    {
        gametest::GameSceneTest::SetUp();
        MakeScene(nullptr, 1);
        root = scene->GetView(0)->Root;
    }
    GAMENODE* Missile()
    {
        auto* m = new GAMENODE(root, "MISSILE", 35, QNCF_LEVEL_GAME | QNCF_BODY | QNCF_UPDATE, 0, 0, nullptr, 0);
        m->SetScale(500.0f, 1.0f);
        PhysicsBodyOf(m)->SetLinearDamping(0.01f);
        PhysicsBodyOf(m)->SetAngularDamping(0.25f);
        m->SetState(NODE_SHOWN, 0, false, true);
        return m;
    }
    QNNODE* root = nullptr;
};

TEST_F(HomingTest, TurnsOntoAnOffAxisTargetThenClosesAndIgnoresADestroyedOne)
{
    GAMENODE* missile = Missile();
    const QNMATRIX at = Translation(40, 0, 40);
    auto* target = new DAMAGEABLE(root, "SHIP", 64, 0, 0, 0, &at, 0);
    target->SetState(NODE_SHOWN, 0, false, true);

    const homing::AIM first = homing::HomingSteer(missile, target, true);
    EXPECT_TRUE(first.HasTarget);
    EXPECT_NEAR(first.OffAxis, 0.7853982f, 1e-4f);
    EXPECT_EQ(first.Thrust, homing::kOffAxisThrust);
    Frame();
    float closest = 1e9f;
    homing::AIM aim;
    for (int i = 0; i < 240; ++i) {
        aim = homing::HomingSteer(missile, target, true);
        Frame();
        closest = std::min(closest, (missile->GetWorldMatrix().Translation() - at.Translation()).Length());
    }
    EXPECT_LT(closest, 5.0f) << "the missile reaches the target";

    // A fresh missile aimed straight at a target gets the on-axis thrust; once the target is
    // destroyed it is no target at all.
    GAMENODE* second = Missile();
    const QNMATRIX ahead = Translation(0, 0, 50);
    target->SetTransform(ahead);
    EXPECT_EQ(homing::HomingSteer(second, target, false).Thrust, homing::kOnAxisThrust);
    EXPECT_EQ(homing::HomingSteer(second, target, false).OffAxis, 0.0f) << "dead on reads exactly aligned";
    target->Kill();
    const homing::AIM lost = homing::HomingSteer(second, target, true);
    EXPECT_FALSE(lost.HasTarget);
    EXPECT_EQ(lost.Thrust, homing::kCruiseThrust);
}

TEST_F(HomingTest, LeadsACrossingTargetAndMeetsItSoonerThanAChase)
{
    // A target crossing at 12 units a second, 60 ahead and 30 to the left of missiles fired
    // along +z; one missile leads it, the other chases it.
    struct FLIGHT {
        float NoseAhead = 0.0f;  ///< the nose's lean along the target's motion, past the sight line
        int Frames = -1;         ///< frames until it came within 3 units
    };
    auto fly = [&](bool lead) {
        FLIGHT f;
        GAMENODE* missile = Missile();
        const QNMATRIX at = Translation(-30, 0, 60);
        auto* target = new DAMAGEABLE(root, "SHIP", 64, QNCF_BODY | QNCF_UPDATE, 0, 0, &at, 0);
        target->SetScale(500.0f, 1.0f);
        target->SetState(NODE_SHOWN, 0, false, true);
        const QNVEC3 velocity(12, 0, 0);
        for (int i = 0; i < 600 && f.Frames < 0; ++i) {
            PhysicsBodyOf(target)->SetLinearVelocity(velocity);
            homing::HomingSteer(missile, target, lead);
            Frame();
            const QNVEC3 from = missile->GetWorldMatrix().Translation();
            const QNVEC3 to = target->GetWorldMatrix().Translation();
            if (i == 30) {
                const QNVEC3 nose = missile->GetWorldMatrix().Row(2).Normalize();
                f.NoseAhead = QNVEC3::Dot(nose - (to - from).Normalize(), velocity.Normalize());
            }
            if ((to - from).Length() < 3.0f)
                f.Frames = i;
        }
        QNITEM::Destroy(missile);
        QNITEM::Destroy(target);
        Frame();
        return f;
    };
    const FLIGHT led = fly(true), chased = fly(false);
    EXPECT_GT(led.NoseAhead, 0.05f) << "the leading missile points ahead of the target";
    EXPECT_LT(chased.NoseAhead, 0.0f) << "the chasing one lags behind it";
    ASSERT_GE(led.Frames, 0) << "the leading missile meets the target";
    EXPECT_TRUE(chased.Frames < 0 || led.Frames < chased.Frames) << led.Frames << " against " << chased.Frames;
}

}  // namespace
