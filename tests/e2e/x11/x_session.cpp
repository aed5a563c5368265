/*
 * Drives the X server for the test player and keeps a game clock. Open checks for XTest, sizes
 * screenshots to the root window and, when the DAMAGE extension loads, watches the game window's
 * redraws. Sleep then goes to the opened session's WaitGame, which counts time between drawn
 * frames instead of wall time; without damage it sleeps wall time. Fake keys, buttons and pointer
 * moves are flushed one by one, and held keys are recorded so the destructor can let them go. Grab
 * copies the root window into RGB bytes, and Picture gives the 4:3 area centred in the game
 * window.
 */
#include "tests/e2e/x11/x_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace xplay {

namespace {

// The session Sleep waits on; set by a successful Open and cleared only by that same session's
// destructor.
XSESSION* g_clock = nullptr;

void WallSleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The DAMAGE extension's few calls, opened at run time.
struct DAMAGEAPI {
    Bool (*QueryExtension)(Display*, int*, int*) = nullptr;
    XID (*Create)(Display*, Drawable, int) = nullptr;
    void (*Subtract)(Display*, XID, XID, XID) = nullptr;
    void (*Destroy)(Display*, XID) = nullptr;
};
constexpr int kDamageReportNonEmpty = 3;
constexpr int kDamageNotify = 0;
// Mirrors the bytes of a damage notify event, which TrackDamage copies out of an XEvent, so its
// fields must lie where the library's own event puts them.
struct DAMAGENOTIFY {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    XID damage;
    int level;
    Bool more;
    Time timestamp;
    XRectangle area, geometry;
};

// Loads the library once per process and then returns the same answer; null unless all four calls
// were found, so callers test one pointer.
const DAMAGEAPI* Damage()
{
    static DAMAGEAPI api;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // RTLD_NOW binds every symbol at load time; the handle stays open for the life of the
        // process.
        if (void* lib = dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL)) {
            api.QueryExtension = reinterpret_cast<decltype(api.QueryExtension)>(dlsym(lib, "XDamageQueryExtension"));
            api.Create = reinterpret_cast<decltype(api.Create)>(dlsym(lib, "XDamageCreate"));
            api.Subtract = reinterpret_cast<decltype(api.Subtract)>(dlsym(lib, "XDamageSubtract"));
            api.Destroy = reinterpret_cast<decltype(api.Destroy)>(dlsym(lib, "XDamageDestroy"));
        }
    }
    return api.QueryExtension && api.Create && api.Subtract && api.Destroy ? &api : nullptr;
}

// The game's longest step: a frame longer than this moves nothing.
constexpr unsigned long kLongestStep = 250;

}  // namespace

// Game time when a session is open (frames actually drawn), wall time otherwise.
void Sleep(int ms)
{
    if (g_clock)
        g_clock->WaitGame(ms);
    else
        WallSleep(ms);
}

long long Now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Returns false on a missing display, XTest or window, and then does not become the clock;
// screenshots take the root window's size, not the game window's.
bool XSESSION::Open(::Window window)
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        std::fprintf(stderr, "x11-player: cannot open the display\n");
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "x11-player: the server has no XTest extension\n");
        return false;
    }
    root_ = DefaultRootWindow(display_);
    window_ = window;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, window_, &a)) {
        std::fprintf(stderr, "x11-player: no window 0x%lx\n", static_cast<unsigned long>(window));
        return false;
    }
    XWindowAttributes r{};
    XGetWindowAttributes(display_, root_, &r);
    width_ = r.width;
    height_ = r.height;
    int damageError = 0;
    // Damage tracking is optional: without it damage_ stays unset and WaitGame sleeps wall time.
    if (const DAMAGEAPI* d = Damage(); d && d->QueryExtension(display_, &damageEvent_, &damageError)) {
        damage_ = d->Create(display_, window_, kDamageReportNonEmpty);
        Flush();
    }
    g_clock = this;
    return true;
}

// Drains every pending event and counts each damage notify as a frame. Subtract clears the damage
// so the server reports the next redraw. A gap between timestamps counts as game time only up to
// the longest step: frames at 1000 and 1016 add 16 ms, while a 400 ms gap adds nothing and counts
// a long frame. The first frame only sets lastFrame_.
void XSESSION::TrackDamage()
{
    while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type != damageEvent_ + kDamageNotify)
            continue;
        static_assert(sizeof(DAMAGENOTIFY) <= sizeof(XEvent));
        DAMAGENOTIFY n;
        std::memcpy(&n, &e, sizeof n);
        Damage()->Subtract(display_, damage_, None, None);
        XFlush(display_);
        const unsigned long t = n.timestamp;
        ++frames_;
        if (lastFrame_ && t > lastFrame_ && t - lastFrame_ <= kLongestStep)
            gameWaited_ += static_cast<long long>(t - lastFrame_);
        else if (lastFrame_)
            ++longFrames_;
        lastFrame_ = t;
    }
}

// Without damage, or for ms of zero or less, sleeps wall time and books it as game time too.
// Otherwise polls every 2 ms until ms of game time has been drawn, with wall time capped at 8
// times ms plus 2 s (a 700 ms wait gives up after 7.6 s) so a game that stops drawing cannot stall
// the player.
void XSESSION::WaitGame(int ms)
{
    const long long start = Now();
    if (!damage_ || ms <= 0) {
        WallSleep(std::max(ms, 0));
        wallWaited_ += Now() - start;
        gameWaited_ += std::max(ms, 0);
        return;
    }
    // Takes in frames drawn before the wait so they do not count toward it.
    TrackDamage();
    const long long from = gameWaited_;
    const long long cap = start + 8LL * ms + 2000;
    while (gameWaited_ - from < ms && Now() < cap) {
        WallSleep(2);
        TrackDamage();
    }
    wallWaited_ += Now() - start;
}

// Lets go of keys still held so the server is not left with a key down once the player closes.
XSESSION::~XSESSION()
{
    if (g_clock == this)
        g_clock = nullptr;
    if (display_) {
        if (damage_)
            Damage()->Destroy(display_, damage_);
        ReleaseAll();
        XCloseDisplay(display_);
    }
}

// If the image cannot be read, returns a zero-filled shot of the screen's size.
SHOT XSESSION::Grab() const
{
    SHOT shot;
    shot.Width = width_;
    shot.Height = height_;
    shot.Picture = Picture();
    shot.Pixels.assign(std::size_t(width_) * std::size_t(height_) * 3, 0);
    XImage* image = XGetImage(display_, root_, 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    // Common 32-bit little-endian layout stores each pixel as B, G, R, X bytes, read straight from
    // the row; other layouts go through XGetPixel one pixel at a time.
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                        image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) + std::ptrdiff_t(y) * image->bytes_per_line;
        for (int x = 0; x < width_; ++x) {
            std::uint8_t* out = &shot.Pixels[(std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 3];
            if (direct) {
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
            } else {
                const unsigned long p = XGetPixel(image, x, y);
                out[0] = std::uint8_t((p & image->red_mask) >> 16);
                out[1] = std::uint8_t((p & image->green_mask) >> 8);
                out[2] = std::uint8_t(p & image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    return shot;
}

BOX XSESSION::WindowBox() const
{
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window_, &a);
    int x = 0, y = 0;
    ::Window child = 0;
    // The window's origin in root coordinates, because screenshots are of the root window.
    XTranslateCoordinates(display_, window_, root_, 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

BOX XSESSION::Picture() const
{
    const BOX w = WindowBox();
    int pw = w.W, ph = w.H;
    // Largest 4:3 box centred in the window, rounded to nearest. A 1280x800 window is wider than
    // 4:3, so pw is (512000 + 240) / 480 = 1067 and the box starts 106 pixels in at full height.
    if (w.W * 480 > w.H * 640)
        pw = (w.H * 640 + 240) / 480;
    else
        ph = (w.W * 480 + 320) / 640;
    return {w.X + (w.W - pw) / 2, w.Y + (w.H - ph) / 2, pw, ph};
}

void XSESSION::Flush() const
{
    XFlush(display_);
    // XSync waits until the server has handled the requests, so a fake event has taken effect
    // before the caller sleeps or looks.
    XSync(display_, False);
}

void XSESSION::KeyDown(const char* key)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    if (!code) {
        std::fprintf(stderr, "x11-player: no key '%s'\n", key);
        return;
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    Flush();
    // Each key name is recorded once however often it is pressed.
    if (std::find(held_.begin(), held_.end(), key) == held_.end())
        held_.emplace_back(key);
}

void XSESSION::KeyUp(const char* key)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    if (!code)
        return;
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    Flush();
    held_.erase(std::remove(held_.begin(), held_.end(), key), held_.end());
}

// Holds for wall time, not game time.
void XSESSION::Tap(const char* key, int ms)
{
    KeyDown(key);
    WallSleep(ms);
    KeyUp(key);
}

void XSESSION::ReleaseAll()
{
    // Iterates a copy, because KeyUp erases from held_.
    const std::vector<std::string> held = held_;
    for (const std::string& k : held)
        KeyUp(k.c_str());
}

void XSESSION::MoveTo(int x, int y)
{
    // Screen -1 means the screen the pointer is on; the position is absolute in root coordinates.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    Flush();
}

void XSESSION::WarpTo(int x, int y)
{
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
    Flush();
}

void XSESSION::Pointer(int* x, int* y) const
{
    ::Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, root_, &root, &child, x, y, &wx, &wy, &mask);
}

// Relative motion, which the game reads from its captured pointer as a turn.
void XSESSION::MoveBy(int dx, int dy)
{
    XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
    Flush();
}

void XSESSION::Button(int button, bool down)
{
    XTestFakeButtonEvent(display_, unsigned(button), down ? True : False, CurrentTime);
    Flush();
}

void XSESSION::Click(int button, int ms)
{
    Button(button, true);
    WallSleep(ms);
    Button(button, false);
}

// Nudges the pointer beside the start, settles on the start, presses button 1, steps in a straight
// line (integer division puts the last step exactly on the end) and waits before letting go; these
// waits are game time.
void XSESSION::Drag(int x0, int y0, int x1, int y1, int steps)
{
    MoveTo(x0 + 2, y0 + 2);
    Sleep(100);
    MoveTo(x0, y0);
    Sleep(300);
    Button(1, true);
    Sleep(150);
    for (int i = 1; i <= steps; ++i) {
        MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        Sleep(60);
    }
    Sleep(300);
    Button(1, false);
}

CURSORLOOK XSESSION::Cursor() const
{
    CURSORLOOK look;
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image)
        return look;
    look.Width = image->width;
    look.Height = image->height;
    // Counts the cursor image's pixels whose alpha byte is above 64.
    for (int i = 0; i < int(image->width) * int(image->height); ++i)
        if (((image->pixels[i] >> 24) & 0xFF) > 64)
            ++look.Opaque;
    XFree(image);
    return look;
}

bool XSESSION::Focused() const
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // True when focus is on the game window or any window inside it, found by walking parents up
    // to the root.
    for (::Window w = focus; w && w != root_;) {
        if (w == window_)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    return false;
}

bool XSESSION::PointerGrabbed() const
{
    // Probes by grabbing: another client's grab makes this attempt fail with AlreadyGrabbed or
    // GrabFrozen, and a grab that succeeds is released at once.
    const int result = XGrabPointer(display_, root_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                     CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(display_, CurrentTime);
    Flush();
    return result == AlreadyGrabbed || result == GrabFrozen;
}

}  // namespace xplay
