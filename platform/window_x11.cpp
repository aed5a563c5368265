#include "platform/window_x11.h"

#include "platform/system.h"
#include "platform/window.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include <SDL2/SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The connection and window watched, and the line a broken connection reports (made before it
// breaks: the handler only copies it).
Display* g_watched = nullptr;
::Window g_watchedWindow = 0;
// The toolkit's window of g_watchedWindow (its connection's socket: g_faultConnection).
SDL_Window* g_watchedSdlWindow = nullptr;
// The last window the program destroyed itself: the server may still answer requests made on it
// before the destroy, and such an error is no loss.
::Window g_ownDestroyedWindow = 0;
char g_connectionLost[160] = "";

bool Info(SDL_Window* window, SDL_SysWMinfo* info)
{
    // A lost connection is asked nothing more.
    if (!window || PlatformDisplayLoss())
        return false;
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11 &&
           info->info.x11.display != nullptr;
}

}  // namespace

bool X11IsWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    return Info(window, &info);
}

bool X11WindowSize(SDL_Window* window, int* width, int* height)
{
    SDL_SysWMinfo info;
    if (!Info(window, &info))
        return false;
    XWindowAttributes a;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) == 0)
        return false;
    *width = a.width;
    *height = a.height;
    return true;
}

bool X11HasWindowManager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!Info(window, &info))
        return false;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
    const bool found = rc == Success && type == XA_WINDOW && count == 1 && data != nullptr;
    if (data)
        XFree(data);
    return found;
}

namespace {

// A protocol error on the watched connection. Xlib's default handler would print it and exit
// from wherever the request was made; the loss is reported instead and the call returns.
int OnError(Display* display, XErrorEvent* error)
{
    if (display != g_watched || PlatformDisplayLoss())
        return 0;
    // With no window of the program's own on the server, nothing can be lost by an error; and an
    // answer to a request on the window the program destroyed itself is late, not a loss.
    if (g_watchedWindow == 0 || error->resourceid == g_ownDestroyedWindow)
        return 0;
    char line[256];
    if (error->resourceid == g_watchedWindow && g_watchedWindow != 0 &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        std::snprintf(line, sizeof line, "The window was destroyed by another X client.");
    } else {
        char name[96] = "";
        XGetErrorText(display, error->error_code, name, sizeof name);
        std::snprintf(line, sizeof line, "The X server refused a request: %s (request %u.%u, resource 0x%lx).",
                      name, static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
                      static_cast<unsigned long>(error->resourceid));
    }
    PlatformSetDisplayLoss(line);
    return 0;
}

// The connection broke (the server went away). Xlib calls this handler and then the exit
// handler below instead of exit(); both return, and Xlib's calls on the dead connection do
// nothing from then on.
int OnConnectionLost(Display* display)
{
    if (display == g_watched)
        PlatformSetDisplayLoss(g_connectionLost);
    return 0;
}

// Set while a call that may wait on the server for ever runs (X11Guarded): a connection that
// breaks inside it jumps back out instead of returning into Xlib's wait, which would spin on
// the dead connection.
sigjmp_buf* g_escape = nullptr;

void OnConnectionExit(Display*, void*)
{
    if (g_escape)
        siglongjmp(*g_escape, 1);
}

// The connection a fault is judged by (-1: none, the window gone), the line it reports, and the
// handlers there before.
int g_faultConnection = -1;
bool g_faultGuarded = false;
char g_faultLine[192] = "";
std::atomic_flag g_faultEnding = ATOMIC_FLAG_INIT;
struct sigaction g_formerSegv {};
struct sigaction g_formerBus {};

bool ConnectionClosed(int connection)
{
    pollfd end{connection, POLLRDHUP, 0};
    return poll(&end, 1, 0) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void Say(const char* text)
{
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= std::size_t(n);
    }
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    const char* loss = PlatformDisplayLoss();
    // Once the display is lost (the window's teardown goes on in the driver) or its server gone.
    if (loss || (g_faultConnection >= 0 && ConnectionClosed(g_faultConnection))) {
        // The driver's threads may fault together: the first ends the process, the others wait
        // for it. The line is written once, unless the error box on the way out wrote it.
        if (g_faultEnding.test_and_set())
            for (;;)
                pause();
        if (PlatformTakeLossLine()) {
            Say("E R R O R: ");
            Say(loss ? loss : g_faultLine);
            Say("\n");
        }
        PlatformRemoveFaultFolder();
        _exit(1);
    }
    const struct sigaction& former = signal == SIGBUS ? g_formerBus : g_formerSegv;
    if ((former.sa_flags & SA_SIGINFO) && former.sa_sigaction) {
        former.sa_sigaction(signal, info, context);
        return;
    }
    if (former.sa_handler != SIG_DFL && former.sa_handler != SIG_IGN) {
        former.sa_handler(signal);
        return;
    }
    // Back to the default, the fault ending the process once the handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void X11EndFaultsAfterLoss(int connection, const char* line)
{
    std::snprintf(g_faultLine, sizeof g_faultLine, "%s", line);
    if (!g_faultGuarded) {
        g_faultGuarded = true;
        struct sigaction guard {};
        guard.sa_sigaction = &OnFault;
        guard.sa_flags = SA_SIGINFO;
        sigemptyset(&guard.sa_mask);
        sigaction(SIGSEGV, &guard, &g_formerSegv);
        sigaction(SIGBUS, &guard, &g_formerBus);
    }
    g_faultConnection = connection;
}

void X11WatchConnection(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!Info(window, &info))
        return;
    Display* display = info.info.x11.display;
    g_watchedWindow = info.info.x11.window;
    // Set again for each window: a connection opened after the last one closed may sit at the
    // same address, and its exit handler is its own.
    g_watched = display;
    const char* name = DisplayString(display);
    std::snprintf(g_connectionLost, sizeof g_connectionLost, "The connection to the X server '%s' was lost.",
                  name ? name : "");
    XSetErrorHandler(&OnError);
    XSetIOErrorHandler(&OnConnectionLost);
    XSetIOErrorExitHandler(display, &OnConnectionExit, nullptr);
    g_watchedSdlWindow = window;
    X11EndFaultsAfterLoss(ConnectionNumber(display), g_connectionLost);
}

bool X11ConnectionOpen(SDL_Window* window)
{
    // Asked each frame: the socket was noted when the window was watched.
    if (window != g_watchedSdlWindow || g_faultConnection < 0)
        return !PlatformDisplayLoss();
    if (!ConnectionClosed(g_faultConnection))
        return true;
    PlatformSetDisplayLoss(g_connectionLost);
    return false;
}

void X11ForgetWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!Info(window, &info) || info.info.x11.window != g_watchedWindow)
        return;
    g_ownDestroyedWindow = g_watchedWindow;
    g_watchedWindow = 0;
    g_watchedSdlWindow = nullptr;
    // No window draws from now on; a fault later is a fault, whatever became of the connection.
    g_faultConnection = -1;
}

bool X11Guarded(SDL_Window* window, void (*call)(SDL_Window*))
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool onX = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    if (!onX) {
        call(window);
        return true;
    }
    if (PlatformDisplayLoss())
        return false;
    sigjmp_buf escape;
    if (sigsetjmp(escape, 0) != 0) {
        g_escape = nullptr;
        return false;
    }
    g_escape = &escape;
    call(window);
    g_escape = nullptr;
    return !PlatformDisplayLoss();
}

int X11ScreenWidth()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const int width = DisplayWidth(display, DefaultScreen(display));
    XCloseDisplay(display);
    return width;
}
