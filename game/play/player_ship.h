#pragma once
/// PLAYERSHIPCOMMANDS: the player company's commands in the collector ship. Each frame it flies
/// the ship by the actions (throttle, steering, weapons, cameras, zoom), keeps the hyperjump's
/// permission and the boarding state, leaves the ship when it is still at home, and opens the
/// choice of a rival's site to jump to.

class COLLSHIP;
class PLAYERCOMPANY;

class PLAYERSHIPCOMMANDS {
public:
    explicit PLAYERSHIPCOMMANDS(PLAYERCOMPANY& company) : company_(company) {}

    /// One frame in the ship.
    void Update();

private:
    void Fly(COLLSHIP* ship);

    PLAYERCOMPANY& company_;
};
