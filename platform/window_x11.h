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
