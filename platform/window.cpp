/*
 * Keeps the program's single SDL window and its state in file-level variables, and creates,
 * resizes, destroys and puts it full screen. Video must be started before a window exists
 * (PlatformWindowCreate starts it), and PlatformVideoQuit destroys the window before ending video.
 * Window events keep the focus and minimised flags current. The stored presentation, which is the
 * back buffer size and the client size, maps pointer positions between client and picture pixels.
 * Once a display loss is recorded, destroy and quit stop asking the X server anything.
 */
#include "platform/window.h"

#include "platform/window_x11.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SDL_Window* g_window = nullptr;
bool g_videoStarted = false;
// The toolkit's video was left running on a lost X connection (closing it would wait on the dead
// server): it holds that connection for the process's life and cannot serve a new display.
bool g_videoLeftOnLostDisplay = false;
bool g_minimised = false;
bool g_focused = false;
bool g_cursorShown = true;
bool g_cursorCaptured = false;
bool g_borderless = false;  // full screen through a borderless window sized to the display

std::string g_displayLoss;  // why the display was lost ("" while it serves)
std::atomic_flag g_lossLineTaken = ATOMIC_FLAG_INIT;  // the loss's error line written

// The presentation that maps the pointer (0 x 0 picture: none).
int g_pictureW = 0, g_pictureH = 0, g_clientW = 0, g_clientH = 0;

// A null driver name is not headless; only "offscreen" and "dummy" count.
bool DriverIsHeadless(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool PlatformVideoInit()
{
    if (g_videoStarted)
        return true;
    // Video left on a lost X display stays claimed for the process, so every later start is
    // refused.
    if (g_videoLeftOnLostDisplay) {
        SDL_SetError("The video cannot start again in this process after its X display was lost.");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // Keep the GL library loaded while video runs: SDL would unload it with every last GL
    // window, and a graphics device may be reopened on a new window.
    SDL_GL_LoadLibrary(nullptr);
    g_videoStarted = true;
    return true;
}

void PlatformVideoQuit()
{
    if (!g_videoStarted)
        return;
    // The window goes first, so the subsystem never ends under a live window.
    PlatformWindowDestroy();
    // The toolkit's video end closes the X connection, which waits on a lost server.
    const char* driver = SDL_GetCurrentVideoDriver();
    // Video is always ended except when a loss is recorded on the x11 driver. In that case it
    // stays initialised and is marked, and g_videoStarted still turns false, so a second quit does
    // nothing.
    if (!PlatformDisplayLoss() || !driver || std::strcmp(driver, "x11") != 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    else
        g_videoLeftOnLostDisplay = true;
    g_videoStarted = false;
}

bool PlatformIsHeadless()
{
    // Once SDL runs, its chosen driver decides. Before that, the environment decides: a headless
    // SDL_VIDEODRIVER, or neither DISPLAY nor WAYLAND_DISPLAY set to a non-empty value.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return DriverIsHeadless(SDL_GetCurrentVideoDriver());
    if (DriverIsHeadless(std::getenv("SDL_VIDEODRIVER")))
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(wayland && *wayland);
}

int PlatformScreenWidth()
{
    // The loss is checked first, so a lost server is never queried.
    if (PlatformDisplayLoss() || PlatformIsHeadless())
        return 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Rect bounds;
        return SDL_GetDisplayBounds(0, &bounds) == 0 ? bounds.w : 0;
    }
    // Without SDL video, X11ScreenWidth opens and closes a connection of its own.
    return X11ScreenWidth();
}

PlatformRect PlatformWindowRect(int clientWidth, int clientHeight, int screenWidth, int screenHeight)
{
    PlatformRect r{0, 0, clientWidth, clientHeight};
    // A size equal to the screen's is cut too. For example, 1920 x 1080 on a 1920 x 1080 screen
    // becomes 1728 x 972 at (96, 54); 800 x 600 stays as it is at (560, 240).
    if (screenWidth > 0 && r.width >= screenWidth)
        r.width = screenWidth * 90 / 100;
    if (screenHeight > 0 && r.height >= screenHeight)
        r.height = screenHeight * 90 / 100;
    // An unknown screen (0) leaves the size uncut and puts the window at 0, 0.
    r.x = screenWidth > r.width ? (screenWidth - r.width) / 2 : 0;
    r.y = screenHeight > r.height ? (screenHeight - r.height) / 2 : 0;
    return r;
}

static PlatformRect RectOnDesktop(int clientWidth, int clientHeight)
{
    SDL_Rect bounds{0, 0, 0, 0};
    // If the bounds of display 0 cannot be read, zero bounds are used, so the size is not cut and
    // there is no offset.
    if (SDL_GetDisplayBounds(0, &bounds) != 0)
        bounds = SDL_Rect{0, 0, 0, 0};
    PlatformRect r = PlatformWindowRect(clientWidth, clientHeight, bounds.w, bounds.h);
    // Shifts by the display's origin so the window centres on display 0 when it is not at 0, 0.
    r.x += bounds.x;
    r.y += bounds.y;
    return r;
}

bool PlatformWindowCreate(const char* title, int clientWidth, int clientHeight)
{
    if (g_window)
        return true;
    if (!PlatformVideoInit())
        return false;
    // A size of zero or less falls back to 640 x 480.
    if (clientWidth <= 0)
        clientWidth = 640;
    if (clientHeight <= 0)
        clientHeight = 480;
    const PlatformRect r = RectOnDesktop(clientWidth, clientHeight);
    g_window = SDL_CreateWindow(title ? title : "", r.x, r.y, r.width, r.height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!g_window)
        return false;
    // The flags are read once so that the minimised and foreground queries are right before any
    // window event arrives.
    const Uint32 flags = SDL_GetWindowFlags(g_window);
    g_minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
    g_focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Installs the X error and connection handlers; off X, or after a loss, this does nothing.
    X11WatchConnection(g_window);
    SDL_PumpEvents();
    return true;
}

void PlatformWindowAdopt(SDL_Window* window)
{
    g_window = window;
    if (window) {
        const Uint32 flags = SDL_GetWindowFlags(window);
        g_minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
        g_focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
        X11WatchConnection(window);
    }
}

namespace {
int g_iconWidth = 0;
}  // namespace

bool PlatformSetWindowIcon(const std::uint32_t* argb, int width, int height)
{
    if (!g_window || !argb || width <= 0 || height <= 0)
        return false;
    // The surface wraps the caller's words without copying them. The masks read each 32-bit word
    // as ARGB, and the pitch is width * 4. The const_cast is there only because SDL's signature
    // takes a non-const pointer.
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(argb), width, height, 32, width * 4,
                                                    0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (!surface)
        return false;
    SDL_SetWindowIcon(g_window, surface);
    SDL_FreeSurface(surface);
    g_iconWidth = width;
    return true;
}

int PlatformWindowIconWidth()
{
    // An icon set on a window that no longer exists reports 0.
    return g_window ? g_iconWidth : 0;
}

void PlatformWindowDestroy()
{
    // Reset before the early return, so the width is 0 after any destroy.
    g_iconWidth = 0;
    if (!g_window)
        return;
    // Marks the window as destroyed by the program itself before the destroy, so late X errors
    // about it are not taken for a loss.
    X11ForgetWindow(g_window);
    // With the display lost the server is asked nothing more: the toolkit's destruction waits
    // for the window's unmapping, which a dead connection never brings (X11Guarded runs the call
    // as it is on other video drivers).
    X11Guarded(g_window, [](SDL_Window* w) {
        // The grab is released before the window goes.
        SDL_SetWindowGrab(w, SDL_FALSE);
        SDL_DestroyWindow(w);
    });
    g_window = nullptr;
    g_minimised = false;
    g_focused = false;
    g_cursorCaptured = false;
    g_borderless = false;
    // Until the graphics device sets a presentation again, pointer positions pass through
    // unchanged.
    PlatformClearPresentation();
    // Pumping would read from the server, so it is skipped after a loss.
    if (!PlatformDisplayLoss())
        SDL_PumpEvents();
}

SDL_Window* PlatformWindowHandle()
{
    return g_window;
}

void PlatformWindowResize(int clientWidth, int clientHeight)
{
    if (!g_window)
        return;
    // Size is set before position, and both follow the same 90 % rule and centring as creation.
    const PlatformRect r = RectOnDesktop(clientWidth, clientHeight);
    SDL_SetWindowSize(g_window, r.width, r.height);
    SDL_SetWindowPosition(g_window, r.x, r.y);
    SDL_PumpEvents();
}

void PlatformRealClientSize(SDL_Window* window, int* width, int* height)
{
    int w = 0, h = 0;
    // X11WindowSize fails off X or after a loss, and then SDL's size is used. A null window gives
    // 0 x 0. Both out-pointers must be non-null.
    if (window && !X11WindowSize(window, &w, &h))
        SDL_GetWindowSize(window, &w, &h);
    *width = w;
    *height = h;
}

namespace {

SDL_Rect DisplayBoundsOf(SDL_Window* window)
{
    SDL_Rect b{0, 0, 0, 0};
    // Uses the display the window is on, not display 0 as RectOnDesktop does.
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, &b) != 0)
        b = SDL_Rect{0, 0, 0, 0};
    return b;
}

// Pumps until the window's real size is the wanted one, for at most `seconds`.
bool WaitForSize(SDL_Window* window, int width, int height, double seconds)
{
    // Uses SDL's own counter, so a counter injected with PlatformSetCounter does not drive this
    // wait.
    const Uint64 start = SDL_GetPerformanceCounter();
    const double frequency = double(SDL_GetPerformanceFrequency());
    for (;;) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        PlatformRealClientSize(window, &w, &h);
        if (w == width && h == height)
            return true;
        // The size is read before the time is checked, so even a zero wait reads it once; reads
        // are 5 ms apart.
        if (double(SDL_GetPerformanceCounter() - start) / frequency >= seconds)
            return false;
        SDL_Delay(5);
    }
}

// A window manager answers a full-screen request within this time or not at all.
constexpr double kGrantWait = 1.0;

}  // namespace

bool PlatformWindowSetFullScreen(SDL_Window* window, bool fullScreen)
{
    if (!window)
        return false;
    if (!fullScreen) {
        // Only the program's own window tracks the borderless state; its border is restored before
        // full screen is left.
        if (g_borderless && window == g_window) {
            SDL_SetWindowBordered(window, SDL_TRUE);
            g_borderless = false;
        }
        return SDL_SetWindowFullscreen(window, 0) == 0;
    }
    // Off X, or once the display is lost (Info fails), desktop full screen is asked for directly.
    if (!X11IsWindow(window))
        return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    // On X the request is only a wish to the window manager: the real size tells whether it
    // was granted. Without a window manager nobody answers, so it is not asked.
    const SDL_Rect display = DisplayBoundsOf(window);
    if (X11HasWindowManager(window)) {
        // The request counts as granted only when the real size reaches the display's within
        // kGrantWait; otherwise it is withdrawn.
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 &&
            WaitForSize(window, display.w, display.h, kGrantWait))
            return true;
        SDL_SetWindowFullscreen(window, 0);
    }
    // The fallback returns true even if the window never reaches the display's size.
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
    SDL_RaiseWindow(window);
    WaitForSize(window, display.w, display.h, kGrantWait);
    if (window == g_window)
        g_borderless = true;
    return true;
}

bool PlatformWindowBorderlessFullScreen()
{
    return g_window && g_borderless;
}

PlatformRect PlatformFitPicture(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight)
{
    // Any zero or negative size returns the whole client area at 0, 0, with negative sizes clamped
    // to 0.
    if (pictureWidth <= 0 || pictureHeight <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return PlatformRect{0, 0, std::max(clientWidth, 0), std::max(clientHeight, 0)};
    // Compare the two aspect ratios in integers: the bars go where the client is wider.
    const long long wide = static_cast<long long>(clientWidth) * pictureHeight;
    const long long tall = static_cast<long long>(clientHeight) * pictureWidth;
    PlatformRect r{0, 0, clientWidth, clientHeight};
    if (wide > tall)
        r.width = static_cast<int>((static_cast<long long>(clientHeight) * pictureWidth + pictureHeight / 2) / pictureHeight);
    else if (tall > wide)
        r.height = static_cast<int>((static_cast<long long>(clientWidth) * pictureHeight + pictureWidth / 2) / pictureWidth);
    r.x = (clientWidth - r.width) / 2;
    r.y = (clientHeight - r.height) / 2;
    return r;
}

void PlatformSetPresentation(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight)
{
    g_pictureW = pictureWidth;
    g_pictureH = pictureHeight;
    g_clientW = clientWidth;
    g_clientH = clientHeight;
}

void PlatformClearPresentation()
{
    g_pictureW = g_pictureH = g_clientW = g_clientH = 0;
}

PlatformRect PlatformPictureRect()
{
    // With no presentation, the rectangle sits at 0, 0 with the picture's stored size clamped to 0
    // or more.
    if (g_pictureW <= 0 || g_pictureH <= 0 || g_clientW <= 0 || g_clientH <= 0)
        return PlatformRect{0, 0, std::max(g_pictureW, 0), std::max(g_pictureH, 0)};
    return PlatformFitPicture(g_pictureW, g_pictureH, g_clientW, g_clientH);
}

float PlatformPictureScale()
{
    const PlatformRect r = PlatformPictureRect();
    if (g_pictureW <= 0 || r.width <= 0)
        return 1.0f;
    // With 640 picture pixels shown across 1440 client pixels, the scale is 640 / 1440 ≈ 0.444.
    return static_cast<float>(g_pictureW) / static_cast<float>(r.width);
}

void PlatformClientToPicture(float clientX, float clientY, float* pictureX, float* pictureY)
{
    const PlatformRect r = PlatformPictureRect();
    if (g_pictureW <= 0 || r.width <= 0 || r.height <= 0) {
        *pictureX = clientX;
        *pictureY = clientY;
        return;
    }
    *pictureX = (clientX + 0.5f - static_cast<float>(r.x)) * static_cast<float>(g_pictureW) / static_cast<float>(r.width) - 0.5f;
    *pictureY = (clientY + 0.5f - static_cast<float>(r.y)) * static_cast<float>(g_pictureH) / static_cast<float>(r.height) - 0.5f;
}

void PlatformPictureToClient(float pictureX, float pictureY, float* clientX, float* clientY)
{
    const PlatformRect r = PlatformPictureRect();
    if (g_pictureW <= 0 || r.width <= 0 || r.height <= 0) {
        *clientX = pictureX;
        *clientY = pictureY;
        return;
    }
    *clientX = (pictureX + 0.5f) * static_cast<float>(r.width) / static_cast<float>(g_pictureW) + static_cast<float>(r.x) - 0.5f;
    *clientY = (pictureY + 0.5f) * static_cast<float>(r.height) / static_cast<float>(g_pictureH) + static_cast<float>(r.y) - 0.5f;
}

void PlatformWindowClientSize(int* width, int* height)
{
    int w = 0, h = 0;
    // This is SDL's reported size, not the X server's real one.
    if (g_window)
        SDL_GetWindowSize(g_window, &w, &h);
    // Either out-pointer may be null here.
    if (width)
        *width = w;
    if (height)
        *height = h;
}

bool PlatformWindowIsMinimised()
{
    return g_minimised;
}

bool PlatformWindowIsForeground()
{
    // A headless run counts as foreground whatever its focus and minimised flags say.
    if (PlatformIsHeadless())
        return true;
    return g_focused && !g_minimised;
}

void PlatformWindowTrackEvent(const SDL_Event& event)
{
    if (event.type != SDL_WINDOWEVENT)
        return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED: g_minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    // Maximising also ends the minimised state.
    case SDL_WINDOWEVENT_MAXIMIZED: g_minimised = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: g_focused = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: g_focused = false; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The pointer maps through the new size from now on, not from the next present.
        if (g_pictureW > 0 && event.window.data1 > 0 && event.window.data2 > 0) {
            g_clientW = event.window.data1;
            g_clientH = event.window.data2;
        }
        break;
    default: break;
    }
}

void PlatformShowCursor(bool show)
{
    g_cursorShown = show;
    // The flag is kept even when SDL video is not running.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PlatformCursorShown()
{
    return g_cursorShown;
}

void PlatformCaptureCursor(bool capture)
{
    g_cursorCaptured = capture;
    // Without a window, only the flag changes; PlatformWindowDestroy sets it back to false.
    if (g_window)
        SDL_SetWindowGrab(g_window, capture ? SDL_TRUE : SDL_FALSE);
}

bool PlatformCursorCaptured()
{
    return g_cursorCaptured;
}

const char* PlatformDisplayLoss()
{
    return g_displayLoss.empty() ? nullptr : g_displayLoss.c_str();
}

bool PlatformTakeLossLine()
{
    // test_and_set returns the previous value, so only the first caller after a clear gets true.
    // It is lock-free and allocates nothing.
    return !g_lossLineTaken.test_and_set();
}

void PlatformSetDisplayLoss(const char* why)
{
    // Clearing also re-arms the error line, so the next loss can be reported again.
    if (!why) {
        g_displayLoss.clear();
        g_lossLineTaken.clear();
    } else if (g_displayLoss.empty())
        g_displayLoss = *why ? why : "The display was lost.";
}

const char* PlatformWindowError()
{
    return SDL_GetError();
}
