#pragma once
// The X server as a player meets it: the screen read back from the server, keys and the pointer
// sent through XTest (as a person's devices send them), the cursor image the server shows, and
// the game window's picture (the 640 x 480 frame scaled to fit and centred) in which points of
// the screens' 1333 x 1000 frame are found.

#include <X11/Xlib.h>

#include "tests/e2e/x11/x_shot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xplay {

/// What the server shows as the cursor: its size and how many of its pixels can be seen.
struct CURSORLOOK {
    int Width = 0, Height = 0;
    int Opaque = 0;
};

class XSESSION {
public:
    /// Opens $DISPLAY and takes the game's window `window`; false (with a reason on stderr) when
    /// either is missing.
    bool Open(::Window window);
    ~XSESSION();

    /// Reads the whole screen back from the server.
    SHOT Grab() const;

    /// The window's rectangle on the screen and the picture's rectangle in it (the 640 x 480
    /// frame scaled to fit, centred).
    BOX WindowBox() const;
    BOX Picture() const;

    void KeyDown(const char* key);
    void KeyUp(const char* key);
    /// Holds `key` for `ms` milliseconds of the wall clock (a tap shorter than a frame still
    /// counts once; a hold that is to move the game waits on its time: KeyDown, Sleep, KeyUp).
    void Tap(const char* key, int ms = 20);
    void MoveTo(int x, int y);
    /// Puts the pointer at (x, y) as a program does (XWarpPointer): no device moves, so a game
    /// that reads the devices' raw motion should see none.
    void WarpTo(int x, int y);
    /// Where the pointer is on the screen.
    void Pointer(int* x, int* y) const;
    /// Moves the pointer by (dx, dy) pixels (under a captured pointer: relative motion).
    void MoveBy(int dx, int dy);
    void Button(int button, bool down);
    /// Down and up `ms` apart (wall clock) where the pointer is.
    void Click(int button = 1, int ms = 30);
    /// Presses the left button at (x0, y0), moves with it held to (x1, y1) in `steps` moves
    /// and lets go there.
    void Drag(int x0, int y0, int x1, int y1, int steps = 12);
    /// Releases every key this session holds.
    void ReleaseAll();

    /// Waits until the game has run `ms` milliseconds of its own time: the frames the window
    /// presents (the server's damage reports) count with their length, but a frame longer than
    /// the game's longest step (0.25 s) does not, as the game stands still over it. A game that
    /// presents nothing is waited on for at most 8 times `ms` and 2 s. Wall time where the
    /// server reports no damage.
    void WaitGame(int ms);
    /// Game time waited through so far and the wall time it took (milliseconds).
    long long GameWaited() const { return gameWaited_; }
    long long WallWaited() const { return wallWaited_; }
    /// Frames seen presented, and of them those too long to move the game.
    long long Frames() const { return frames_; }
    long long LongFrames() const { return longFrames_; }

    CURSORLOOK Cursor() const;
    /// Whether the game window holds the input focus.
    bool Focused() const;
    /// Whether some client holds the pointer grabbed: a grab of this session's own is refused
    /// then (and let go at once when granted).
    bool PointerGrabbed() const;

private:
    void Flush() const;
    ::Window window_ = 0;
    Display* display_ = nullptr;
    ::Window root_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<std::string> held_;
    unsigned long damage_ = 0;  // the window's damage object (0: no damage reports)
    int damageEvent_ = 0;
    unsigned long lastFrame_ = 0;  // server time of the last frame presented
    long long gameWaited_ = 0, wallWaited_ = 0, frames_ = 0, longFrames_ = 0;
    void TrackDamage();
};

/// Waits `ms` milliseconds of the game's time when a session is open (XSESSION::WaitGame), of
/// the wall clock before.
void Sleep(int ms);
/// Milliseconds of a monotonic clock.
long long Now();

}  // namespace xplay
