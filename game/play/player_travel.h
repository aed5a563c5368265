#pragma once
/// PLAYERTRAVEL: the player company between sites: the jump to the chosen rival's site by one of
/// its eight approach corners, the way back home when the suit is entered away from it (the sky
/// and the comet carried along), the ship HUD's target site, and the ranking panel.

class COLLSHIP;
class GAMENODE;
class PLAYERCOMPANY;
class SITE;

class PLAYERTRAVEL {
public:
    explicit PLAYERTRAVEL(PLAYERCOMPANY& company) : company_(company) {}

    /// Choosing the approach corner: a corner key starts the jump, Escape goes back to flying.
    void UpdateDestinations();
    /// The ranking action, or Escape while the ranking panel shows: toggles `vehicle`'s HUD's
    /// ranking panel.
    void UpdateRanking(GAMENODE* vehicle);
    /// The site the ship is in: where the ship says, else the own site (null without a ship).
    SITE* ShipSite() const;
    /// The view leaves the return site for the own site (its sky and comet with it).
    void ReturnHome();
    /// The ship HUD's target-site indicator shows the site the ship is at.
    void ShowTargetSite(COLLSHIP* ship);

private:
    PLAYERCOMPANY& company_;
};
