#pragma once
// The few questions the window asks the X server directly (internal to the platform layer).

#include <SDL2/SDL.h>

/// True when the window lives on an X server; then the answers below come from it.
bool X11IsWindow(SDL_Window* window);

/// The window's size on the server; false when it cannot be read.
bool X11WindowSize(SDL_Window* window, int* width, int* height);

/// True when a window manager runs on the window's screen (it names itself on the root window).
bool X11HasWindowManager(SDL_Window* window);

/// Watches the window's connection from now on: Xlib's handlers of a protocol error and of a
/// broken connection, which would end the process inside Xlib, report the loss instead
/// (PlatformSetDisplayLoss) and return, so the program ends through its own shutdown.
void X11WatchConnection(SDL_Window* window);

/// Whether the watched window's server is still there: a server that went away has closed its
/// end of the connection, which the socket tells before any request fails. When it has, the loss
/// is reported (PlatformSetDisplayLoss) and false returned. The GL driver asks the server for the
/// window's size without Xlib, and draws into a window of whatever size a failed answer leaves:
/// it is not to draw to the window once the connection is closed. True off X.
bool X11ConnectionOpen(SDL_Window* window);

/// From now on a fault (SIGSEGV, SIGBUS) in any thread after the server at the other end of
/// `connection` has gone away, or after a loss was reported, ends the program as the loss does:
/// the loss's line on stderr as an error, the temporary folder removed (PlatformRemoveFaultFolder),
/// status 1. The GL driver may draw into a window buffer it dropped when a request failed on the
/// dead connection. Any other fault goes to the handler there before. X11WatchConnection sets it
/// for the window's connection (`line` is the loss's text), X11ForgetWindow lets the connection go.
void X11EndFaultsAfterLoss(int connection, const char* line);

/// The program destroys the watched window itself: errors the server reports later on requests
/// made on it are not a loss. Call before the window is destroyed.
void X11ForgetWindow(SDL_Window* window);

/// Runs `call` on `window`; on an X window only while the display serves. Toolkit calls that
/// wait on the server (a window's destruction waits for it to be unmapped) would wait for ever
/// on a connection that breaks meanwhile: the break leaves `call` at once. False when the
/// display is lost before or during the call; the toolkit's state of the window is then left as
/// it was, never to be used again.
bool X11Guarded(SDL_Window* window, void (*call)(SDL_Window*));

/// Width of the default screen of the X server that DISPLAY names; 0 when none answers.
int X11ScreenWidth();
