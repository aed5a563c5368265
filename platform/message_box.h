#pragma once
// Message boxes with an OK button. The text always goes to stderr as "CAPTION: text" on one
// line; with a display it is also shown in an SDL message box, wrapped to fit the screen.
// Headless, or after the display was lost (PlatformDisplayLoss), there is no box, so such a
// run never blocks on a box nobody can close.

#include <string>

/// Kinds: 0 message (no icon), 1 warning, 2 error; any other kind uses the caption as given.
enum : int { PLATFORM_MB_MESSAGE = 0, PLATFORM_MB_WARNING = 1, PLATFORM_MB_ERROR = 2 };

/// The caption shown: the given one when not null, else "MESSAGE", "WARNING" or "ERROR" for the
/// kinds 0, 1 and 2, else the empty text.
const char* PlatformMessageBoxCaption(const char* caption, int kind);

/// Writes the text to stderr, then shows it and waits for OK when there is a display.
void PlatformMessageBox(const char* text, const char* caption, int kind);

/// The text broken into lines of at most `columns` characters: at spaces, a word longer than a
/// line after a path separator where it has one, else anywhere. Line feeds in the text are kept.
std::string PlatformWrapText(const char* text, int columns);

/// Characters per line of a box on a screen `screenWidth` pixels wide (never fewer than 20).
int PlatformMessageBoxColumns(int screenWidth);

/// Test seam: every box goes to this function instead (null restores the normal behaviour).
using PlatformMessageBoxSink = void (*)(const char* text, const char* caption, int kind, void* context);
void PlatformSetMessageBoxSink(PlatformMessageBoxSink sink, void* context);
