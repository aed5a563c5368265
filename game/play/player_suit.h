#pragma once
/// PLAYERSUITCOMMANDS: the player company's commands in the suit. Each frame it reads the
/// actions: extending the frame, building from the inventory and removing the aimed part,
/// docking and undocking the collector ship, calling a freighter, the build store and the
/// mercenary manager, boarding; it keeps the suit HUD's indicators and the aimed part's name.

#include <cstdint>

class GAMENODE;
class PLAYERCOMPANY;
class QNQUEUEDMESSAGE;
class STATION;
class STATIONPART;
class SUIT;

class PLAYERSUITCOMMANDS {
public:
    explicit PLAYERSUITCOMMANDS(PLAYERCOMPANY& company) : company_(company) {}

    /// One frame in the suit.
    void Update();
    /// Shows `suit` beside the ship (or where it stands without one), trying widening rounds of
    /// spots while the first is taken.
    void ShowWhereFree(GAMENODE* suit);

private:
    void ShowIndicators(SUIT* suit, const STATION* station);
    void ExtendFrame();
    void RemoveAimed();
    void PlaceItem(std::uint32_t index);
    void DockCommand();
    /// The aimed part's name on the suit HUD's status line, kept to what is aimed at now (a
    /// blank line when nothing is).
    static void ShowAimedName(QNQUEUEDMESSAGE* line, const STATIONPART* aimed);

    PLAYERCOMPANY& company_;
};
