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

/// Width of the default screen of the X server that DISPLAY names; 0 when none answers.
int X11ScreenWidth();
