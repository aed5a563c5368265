// The soak run: the program's own game played headless on the virtual clock for a number of
// minutes. The computer companies build, earn and fight; the player plays the whole game by keys
// and the pointer (app/long_play.h): it grows its station, flies its ship round the site, visits
// a rival's site once, buys again and places what the raids destroy, and boards each new ship.
// Once a virtual minute it prints the game's size; at the end it reports what the player and each
// rival's pilot did, and checks that memory stayed flat after the warm-up, that node and body
// counts stayed bounded and that no pilot locked (a loop of states standing still, or a minute of
// shooting without a hit).
//
//   corvane-soak [--minutes M] [--draw-every K]
//
// Exit status: 0 when the game ran its time and stayed bounded; 1 after an engine error, a game
// that never started or an opening the player could not play; 2 for a bad command line; 4 when a
// bound was broken or a pilot locked.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_driver.h"
#include "app/long_play.h"
#include "app/pilot_watch.h"
#include "app/size_watch.h"
#include "game/world/company.h"
#include "game/world/game_globals.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitUnbounded = 4;

// The player visits a rival's site from minute 12, for a minute, in runs long enough to come back.
constexpr long kVisitMinute = 12;
constexpr long kVisitFrom = 14;
constexpr std::uint64_t kVisitFrames = 60ull * kDriverFramesPerSecond;

bool ParseCount(const char* text, long* out)
{
    char* end = nullptr;
    const long v = text ? std::strtol(text, &end, 10) : 0;
    if (!text || !text[0] || *end || v < 1 || v > 100000)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    long minutes = 120, drawEvery = 10;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = false;
        if (a == "--minutes")
            ok = ParseCount(value, &minutes);
        else if (a == "--draw-every")
            ok = ParseCount(value, &drawEvery);
        if (!ok) {
            std::fprintf(stderr, "usage: corvane-soak [--minutes M] [--draw-every K]\n");
            return kExitUsage;
        }
    }

    const std::uint64_t perMinute = 60ull * kDriverFramesPerSecond;
    // The warm-up: the first quarter of the run, at least one minute.
    const long warmup = std::max(1L, minutes / 4);
    road::PLAYERHOUR player(minutes >= kVisitFrom ? std::uint64_t(kVisitMinute) * perMinute : 0, kVisitFrames);
    watch::PILOTWATCH pilots(std::uint64_t(minutes / 2) * perMinute);
    watch::SIZEWATCH sizes;
    road::OnFailure = [](const std::string& step, const std::string& what) {
        std::fprintf(stderr, "corvane-soak: the player's step \"%s\": %s\n", step.c_str(), what.c_str());
    };
    GAMEDRIVE drive;
    drive.Frames = std::uint64_t(minutes) * perMinute;
    drive.DrawEvery = std::uint32_t(drawEvery);
    drive.OnFrame = [&](std::uint64_t frame, const GAMEDRIVERTIMES& t) {
        if (!player.Frame())
            return false;
        pilots.Frame(frame);
        if (frame % perMinute)
            return true;
        sizes.Sample();
        const GAMESIZE& s = sizes.Samples().back();
        std::printf("minute %4llu  resident %7.1f MiB  nodes %6llu  bodies %5llu  update %.3f ms  "
                    "physics %.3f ms  money",
                    static_cast<unsigned long long>(frame / perMinute), double(s.ResidentKiB) / 1024.0,
                    static_cast<unsigned long long>(s.Nodes), static_cast<unsigned long long>(s.Bodies),
                    1e3 * t.Update / double(t.Frames), 1e3 * t.Physics / double(t.Frames));
        for (COMPANY* c : Companies)
            std::printf(" %.1fM", c ? double(c->Money()) / 1e6 : 0.0);
        GAMENODE* ship = PlayerCompany ? PlayerCompany->Ship() : nullptr;
        if (ship) {
            const QNVEC3 at = ship->GetWorldMatrix().Translation();
            std::printf("  ship at (%.0f, %.0f, %.0f)%s", double(at.x), double(at.y), double(at.z),
                        PlayerCompany->Mode == COMPANYMODE::SHIP ? " aboard" : "");
        } else {
            std::printf("  no ship");
        }
        std::printf("  station parts %u\n", watch::StationParts(PlayerCompany));
        std::fflush(stdout);
        return true;
    };
    GAMEDRIVERTIMES times;
    const int status = DriveHeadlessGame(drive, &times);
    if (status != 0) {
        std::fprintf(stderr, "corvane-soak: the game ended with status %d\n", status);
        return status;
    }
    if (!player.Opened()) {
        std::fprintf(stderr, "corvane-soak: the player's opening stopped (last step: %s)\n",
                     player.OpeningReached().empty() ? "none" : player.OpeningReached().back().c_str());
        return 1;
    }
    if (times.Frames < drive.Frames || sizes.Samples().size() < std::size_t(minutes)) {
        std::fprintf(stderr, "corvane-soak: the game stopped after %llu of %llu frames\n",
                     static_cast<unsigned long long>(times.Frames),
                     static_cast<unsigned long long>(drive.Frames));
        return 1;
    }

    pilots.Print(stdout);
    bool ok = true;
    for (const watch::PILOTLOG& l : pilots.Logs())
        if (watch::Locked(l)) {
            std::fprintf(stderr, "corvane-soak: the pilot of company %u locked\n", l.View);
            ok = false;
        }
    if (!sizes.Flat(std::size_t(warmup), stderr))
        ok = false;
    const road::PLAYERHOUR::COUNTS& c = player.Counts;
    std::printf("corvane-soak: the player boarded a new ship %u times, bought %u and placed %u parts of its "
                "station again, visited %u rival sites; %u of its errands were spoilt\n",
                c.Boardings, c.Bought, c.Rebuilt, c.Visits, c.Spoilt);
    std::printf("corvane-soak: %ld minutes, %llu frames; game update %.3f ms, physics %.3f ms, draw %.3f ms "
                "per frame; resident %.1f -> %.1f MiB; %s\n",
                minutes, static_cast<unsigned long long>(times.Frames), 1e3 * times.Update / double(times.Frames),
                1e3 * times.Physics / double(times.Frames),
                times.DrawnFrames ? 1e3 * times.Draw / double(times.DrawnFrames) : 0.0,
                double(sizes.Samples()[std::size_t(warmup) - 1].ResidentKiB) / 1024.0,
                double(sizes.Samples().back().ResidentKiB) / 1024.0, ok ? "bounded" : "UNBOUNDED");
    return ok ? 0 : kExitUnbounded;
}
