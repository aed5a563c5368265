// The world's links to the higher game libraries, handed in once at set-up: a set with any entry
// left null is refused by that entry's name and installs nothing; a whole set installs as given.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/world/world_links.h"

namespace {

// All seven entries are non-null, do-nothing captureless lambdas. Captureless lambdas convert to
// plain function pointers, so the test can check the installed entries against these by address.
WORLDLINKS WholeSet()
{
    WORLDLINKS links;
    links.Vehicles.CreateSuit = [](GAMENODE*, const QNMATRIX&, std::uint32_t) -> GAMENODE* { return nullptr; };
    links.Vehicles.CreateShip = [](GAMENODE*, const QNMATRIX&, std::uint32_t) -> GAMENODE* { return nullptr; };
    links.Vehicles.CreateEjectionSeat = [](QNNODE*, const QNMATRIX&, std::uint32_t) -> GAMENODE* { return nullptr; };
    links.Vehicles.LaunchEjectionSeat = [](GAMENODE*, GAMENODE*) {};
    links.Vehicles.CreateSky = [](GAMENODE*) -> GAMENODE* { return nullptr; };
    links.Cargo.CreateFreighter = [](QNNODE*, const QNMATRIX&, const QNVEC3*, const QNVEC3&, CARGOPORT*,
                                     std::uint32_t) -> GAMENODE* { return nullptr; };
    links.Cargo.Flash = [](QNNODE*, const QNMATRIX&, float) {};
    return links;
}

TEST(WorldLinks, AMissingEntryIsRefusedByNameAndAWholeSetInstalls)
{
    // Each row pairs an entry's name with a function that nulls only that entry. One loop can then
    // refuse each of the seven in turn and check that the message ends with that name.
    const struct {
        const char* name;
        void (*clear)(WORLDLINKS&);
    } entries[] = {
        {"CreateSuit", [](WORLDLINKS& l) { l.Vehicles.CreateSuit = nullptr; }},
        {"CreateShip", [](WORLDLINKS& l) { l.Vehicles.CreateShip = nullptr; }},
        {"CreateEjectionSeat", [](WORLDLINKS& l) { l.Vehicles.CreateEjectionSeat = nullptr; }},
        {"LaunchEjectionSeat", [](WORLDLINKS& l) { l.Vehicles.LaunchEjectionSeat = nullptr; }},
        {"CreateSky", [](WORLDLINKS& l) { l.Vehicles.CreateSky = nullptr; }},
        {"CreateFreighter", [](WORLDLINKS& l) { l.Cargo.CreateFreighter = nullptr; }},
        {"Flash", [](WORLDLINKS& l) { l.Cargo.Flash = nullptr; }},
    };
    const WORLDLINKS whole = WholeSet();
    for (const auto& entry : entries) {
        // Each pass starts from a fresh copy of the whole set, so exactly one entry is null.
        WORLDLINKS links = whole;
        entry.clear(links);
        // The globals are reset before each attempt, so a null afterwards shows the refused set
        // left nothing behind. CreateSuit and Flash are checked as one entry from each table.
        CompanyVehicles = COMPANYVEHICLES();
        CargoLinks = CARGOLINKS();
        try {
            InstallWorldLinks(links);
            // Reached only if the install returned without throwing.
            ADD_FAILURE() << entry.name << " left null was taken";
        } catch (const std::invalid_argument& error) {
            // For example, with CreateShip nulled the message must read "world link missing:
            // CreateShip".
            EXPECT_EQ(std::string(error.what()), std::string("world link missing: ") + entry.name);
        }
        EXPECT_EQ(CompanyVehicles.CreateSuit, nullptr) << entry.name;
        EXPECT_EQ(CargoLinks.Flash, nullptr) << entry.name;
    }

    InstallWorldLinks(whole);
    EXPECT_EQ(CompanyVehicles.CreateSuit, whole.Vehicles.CreateSuit);
    EXPECT_EQ(CompanyVehicles.CreateShip, whole.Vehicles.CreateShip);
    EXPECT_EQ(CompanyVehicles.CreateEjectionSeat, whole.Vehicles.CreateEjectionSeat);
    EXPECT_EQ(CompanyVehicles.LaunchEjectionSeat, whole.Vehicles.LaunchEjectionSeat);
    EXPECT_EQ(CompanyVehicles.CreateSky, whole.Vehicles.CreateSky);
    EXPECT_EQ(CargoLinks.CreateFreighter, whole.Cargo.CreateFreighter);
    EXPECT_EQ(CargoLinks.Flash, whole.Cargo.Flash);
    // Clears the installed lambdas, so the globals do not keep them after this test.
    CompanyVehicles = COMPANYVEHICLES();
    CargoLinks = CARGOLINKS();
}

}  // namespace
