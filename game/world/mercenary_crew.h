#pragma once
/// MERCENARYCREW: the player company's hired mercenary ships as the company sees them. The
/// vehicles library builds it (MERCENARYCREW::Make); the company steps it once a frame, and it
/// brings the ships in line with the mercenary manager's table: a newly hired slot gets a ship
/// at the company's mercenary ship dock, a dismissed slot loses its ship, and every ship flies
/// under its slot's standing orders.

#include <cstdint>

class PLAYERCOMPANY;

class MERCENARYCREW {
public:
    virtual ~MERCENARYCREW() = default;
    /// The per-frame step.
    virtual void Update() = 0;

    /// Builds the crew of the player company (set by the vehicles library; null: no crew).
    static inline MERCENARYCREW* (*Make)(PLAYERCOMPANY& company) = nullptr;
};
