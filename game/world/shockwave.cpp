/*
 * Runs a station weapon whose hinged wings open once a charge has built up, fire an energy ball at
 * a listed target that is within reach and inside a cone above it, and then close again. Update
 * drives a state machine: CHARGING, OPENING, OPENING_REST, ARMED, BALL, CLOSING, CLOSING_REST, and
 * back to CHARGING. After construction, MoveWings is what drives the wings, and it picks open or
 * closed by checking whether the state is CHARGING. Charge time and frame time come from Step,
 * which clamps long gaps. SetActive and SetPowered restart the charge timer when the part starts
 * operating again.
 */
#include "game/world/shockwave.h"

#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/resources.h"
#include "game/world/homing_steering.h"
#include "game/world/station_media.h"
#include "game/world/target_list.h"

namespace {

// The constructor and MoveWings both use these drive settings, so the wings always move with the
// same speed, force, range and tolerance.
constexpr float kDriveSpeed = 1.0f;
constexpr float kDriveForce = 1000.0f;
constexpr float kDriveRange = Radians(10.0f);
constexpr float kDriveTolerance = 0.01f;

}  // namespace

SHOCKWAVE::SHOCKWAVE(QNNODE* parent, std::int32_t connector, std::uint32_t view, TARGETLIST* targets)
    : STATIONPART(parent, "SHOCKWAVE", KIND_SHOCKWAVE, 0, false, 0, view), Targets(targets)
{
    SetTexture("shockwave");
    SetMesh("shockwave");
    StandOn(parent, connector);
    QNMATRIX axis;
    axis.SetRotationY(Radians(90.0f));
    // Each wing sits at kWingHeight and kWingRim out, turned a further 90 degrees about Y per
    // index (index 2 is at 180 degrees). It hinges about the shared axis and starts driven to
    // angle 0, the closed angle MoveWings also uses.
    for (std::uint32_t k = 0; k < kWings; ++k) {
        QNMATRIX around;
        around.SetRotationY(Radians(90.0f * float(k)));
        const QNMATRIX at = QNMATRIX::MakeTranslation(0, kWingHeight, kWingRim) * around;
        GAMENODE* wing = Wings[k] =
            new GAMENODE(this, "WING", KIND_SHOCKWAVE, QNCF_LEVEL_PLAIN | QNCF_BODY, QNUF_PAIR_BODY, 5, &at, 0);
        wing->SetTexture("shockwave");
        wing->SetMesh("shockwave_wing");
        wing->SetScale(kWingMass, 1.0f);
        if (QNBODY* body = PhysicsBodyOf(wing))
            body->SetAngularDamping(kWingDamping);
        wing->CreateJoint(QNJOINT_HINGE, &axis);
        wing->DriveJoint(0.0f, 0.0f, kDriveSpeed, kDriveRange, kDriveForce, kDriveTolerance);
    }
    SetSound("shockwave_wing");
    // Starting the charge timer here makes the first Step measure from construction.
    ChargeStep.Restart();
}

SHOCKWAVE::~SHOCKWAVE()
{
    // Any ball still held is destroyed along with the launcher.
    if (ENERGYBALL* ball = Ball.Get())
        QNITEM::Destroy(ball);
}

void SHOCKWAVE::RegisterMedia(QNRESOURCES& r)
{
    stationmedia::Texture(r, "shockwave", 2);
    stationmedia::Mesh(r, "shockwave");
    stationmedia::Mesh(r, "shockwave_wing");
    stationmedia::Sound(r, "shockwave_wing", 1, 10.0f, 200.0f);
    stationmedia::Texture(r, "shockwave_energyball", 1, 4, 4);
    stationmedia::Mesh(r, "shockwave_energyball", 1, 0);
    stationmedia::Sound(r, "shockwave_energyball", 1, 30.0f, 1000.0f);
    r.AddMaterial("shockwave_energyball", "alpha");
}

double SHOCKWAVE::Step(QNTIMER& timer)
{
    // Elapsed time at or above kLongStep is replaced by kShortStep, so a long gap adds only one
    // short step. The timer restarts so the next call measures from now.
    double step = timer.Elapsed();
    if (step >= kLongStep)
        step = kShortStep;
    timer.Restart();
    return step;
}

float SHOCKWAVE::WingAngle(std::uint32_t k) const
{
    // The index wraps modulo kWings. A wing that is not a QNJOINTNODE, or that has no joint, reads
    // as angle 0.
    const auto* wing = dynamic_cast<const QNJOINTNODE*>(Wings[k % kWings]);
    return wing && wing->Joint ? wing->Joint->LimitPosition(0) : 0.0f;
}

bool SHOCKWAVE::AtRest() const
{
    // True only when every wing turns slower than kRestBound; one moving wing makes it false.
    for (const GAMENODE* wing : Wings)
        if (!wing->IsTurningSlowerThan(kRestBound))
            return false;
    return true;
}

void SHOCKWAVE::MoveWings()
{
    SetSound("shockwave_wing");
    PlaySound(1);
    // From CHARGING the wings open to kWingOpen. From any other state they close to 0, which is
    // how both the ball timeout and deactivation shut them.
    const bool open = ShockState == SHOCKWAVESTATE::CHARGING;
    const float angle = open ? kWingOpen : 0.0f;
    for (GAMENODE* wing : Wings)
        wing->DriveJoint(angle, angle, kDriveSpeed, kDriveRange, kDriveForce, kDriveTolerance);
    ShockState = open ? SHOCKWAVESTATE::OPENING : SHOCKWAVESTATE::CLOSING;
}

void SHOCKWAVE::SetActive(bool on)
{
    const bool was = IsOperating();
    STATIONPART::SetActive(on);
    // Deactivation in any state whose enum value lies from OPENING to BALL drops any ball and
    // closes the wings. Other states are left as they are.
    if (!on && ShockState >= SHOCKWAVESTATE::OPENING && ShockState <= SHOCKWAVESTATE::BALL) {
        if (ENERGYBALL* ball = Ball.Get())
            QNITEM::Destroy(ball);
        Ball = nullptr;
        MoveWings();
    }
    // Restarting the timer when the part switches to operating keeps idle time out of the next
    // charge step.
    if (!was && IsOperating() && ShockState == SHOCKWAVESTATE::CHARGING)
        ChargeStep.Restart();
}

void SHOCKWAVE::SetPowered(bool on)
{
    const bool was = IsOperating();
    STATIONPART::SetPowered(on);
    // Same restart as in SetActive, here triggered by a change of power.
    if (!was && IsOperating() && ShockState == SHOCKWAVESTATE::CHARGING)
        ChargeStep.Restart();
}

void SHOCKWAVE::SetHighlight(bool on)
{
    STATIONPART::SetHighlight(on);
    SetTexture("shockwave", on ? 1 : 0);
    for (GAMENODE* wing : Wings)
        wing->SetTexture("shockwave", on ? 1 : 0);
}

bool SHOCKWAVE::Fire()
{
    // Fires only from ARMED and only when there is a scene level to hold the ball. Either failure
    // returns false and leaves the state unchanged.
    if (ShockState != SHOCKWAVESTATE::ARMED)
        return false;
    QNNODE* scene = SceneLevelOf(this);
    if (!scene)
        return false;
    SetSound("shockwave_energyball");
    PlaySound(1);
    // The ball starts kBallHeight along the shockwave's own Y axis, placed in world space.
    auto* ball = new ENERGYBALL(scene, QNMATRIX::MakeTranslation(0, kBallHeight, 0) * GetWorldMatrix(), this, Targets);
    Ball = ball;
    ball->SetState(NODE_SHOWN, 0, false, true);
    ShockState = SHOCKWAVESTATE::BALL;
    Charge = 0.0f;
    BallLife.Restart();
    FrameStep.Restart();
    LastStep = 0.0f;
    return true;
}

void SHOCKWAVE::Update()
{
    STATIONPART::Update();
    // Separation is retried on each update until it succeeds, and this happens before the deleted
    // or destroyed check.
    if (!separated_)
        separated_ = SeparateFromSupport(this);
    if (Delete || IsDestroyed())
        return;
    switch (ShockState) {
    case SHOCKWAVESTATE::CHARGING:
        // At full charge the wings open. Below full charge, the charge grows by kChargeRate times
        // the clamped step, and only while the part is operating.
        if (Charge >= kFullCharge)
            MoveWings();
        else if (IsOperating())
            Charge += kChargeRate * float(Step(ChargeStep));
        break;
    case SHOCKWAVESTATE::OPENING:
        // First waits to see the wings moving, then in OPENING_REST waits for them to settle. This
        // keeps the drive's first frame from being taken as arrival.
        if (!AtRest())
            ShockState = SHOCKWAVESTATE::OPENING_REST;
        break;
    case SHOCKWAVESTATE::OPENING_REST:
        if (AtRest())
            ShockState = SHOCKWAVESTATE::ARMED;
        break;
    case SHOCKWAVESTATE::ARMED: {
        const QNMATRIX world = GetWorldMatrix();
        const std::uint32_t count = Targets ? Targets->Count() : 0;
        // The state is rechecked on each pass, so at most one ball is fired per arming. A target
        // counts when it is nearer than kTriggerReach and within kTriggerCone of Row(1).
        for (std::uint32_t i = 0; i < count && ShockState == SHOCKWAVESTATE::ARMED; ++i) {
            const GAMENODE* target = Targets->Entry(i);
            if (!target)
                continue;
            const QNVEC3 to = target->GetWorldMatrix().Translation() - world.Translation();
            if (to.Length() < kTriggerReach && homing::AngleBetween(to, world.Row(1)) <= kTriggerCone)
                Fire();
        }
        break;
    }
    case SHOCKWAVESTATE::BALL:
        // Once BallLife passes kBallLife, the ball reference is dropped. Because the state is
        // still BALL at that point, MoveWings closes the wings.
        LastStep = float(Step(FrameStep));
        if (BallLife.Elapsed() > kBallLife) {
            Ball = nullptr;
            MoveWings();
        }
        break;
    case SHOCKWAVESTATE::CLOSING:
        if (!AtRest())
            ShockState = SHOCKWAVESTATE::CLOSING_REST;
        break;
    case SHOCKWAVESTATE::CLOSING_REST:
        if (AtRest()) {
            // Restarting ChargeStep keeps the closing time out of the first charge step.
            ShockState = SHOCKWAVESTATE::CHARGING;
            ChargeStep.Restart();
        }
        break;
    }
}
