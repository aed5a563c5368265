/*
 * Shows posted messages one at a time on a single text line. Post formats each message into a ring
 * of kLines buffers, and Update, called each frame, prints the oldest waiting line into the mesh
 * the constructor builds. A shown line stays for at least half of DisplayTime before the next
 * waiting line replaces it. With nothing waiting, the line is blanked once DisplayTime has passed,
 * unless DisplayTime is 0.
 */
#include "engine/scene/queued_message.h"

#include <cstdio>
#include <strings.h>

#include "engine/scene/node_slots.h"
#include "engine/scene/resources.h"
#include "engine/scene/text_mesh.h"

QNQUEUEDMESSAGE::QNQUEUEDMESSAGE(QNNODE* parent, const char* fontTexture, float x, float y, std::uint32_t align,
                                 std::uint32_t displayTime, float charWidth, float charHeight)
    : GAMENODE(parent, "QNQUEUEDMESSAGE", 0, 0x2000044, 4, 0, nullptr, 0), Align(align), DisplayTime(displayTime)
{
    SetMaterial("sprite");
    SetColour("fullbright");
    SetTexture(fontTexture, 0, 0);
    // The block may hold whatever the last registration left in it.
    SetTextMeshParams();
    BuildTextMesh(charWidth, charHeight, kLineSize, 1);
    // half is half the width of a full line of kLineSize characters. Align 0 moves the anchor
    // right by it, align 2 moves it left, and any other value keeps x.
    const float half = float(kLineSize) * charWidth / 2;
    QNMATRIX place;
    place.SetTranslation(align == 0 ? x + half : align == 2 ? x - half : x, y, 0);
    NodeSetTransform(this, place);
    Timer.Init(0);
    Show("");
}

void QNQUEUEDMESSAGE::Show(const char* text)
{
    std::snprintf(shown_, sizeof shown_, "%s", text);
    PrintTextLine(Mesh, shown_, 0, Align);
}

void QNQUEUEDMESSAGE::PostV(const char* format, std::va_list args)
{
    char* line = Lines[WritePos];
    line[0] = '\0';
    if (format)
        std::vsnprintf(line, kLineSize, format, args);
    const char* before = Lines[(WritePos + kLines - 1) % kLines];
    // The compared slot is the line posted just before this one, even if it has already been
    // shown. While a message shows, a repeat of it (ignoring case) is dropped instead of queued
    // again.
    if (Showing && strcasecmp(line, before) == 0) {
        line[0] = '\0';
        return;
    }
    WritePos = (WritePos + 1) % kLines;
    // A full ring would read as empty and lose every line, the newest too: the lines still
    // waiting give way to the newest, which shows next (the answer to the last key pressed).
    if (WritePos == ReadPos)
        ReadPos = (WritePos + kLines - 1) % kLines;
    Lines[WritePos][0] = '\0';
}

void QNQUEUEDMESSAGE::Post(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    PostV(format, args);
    va_end(args);
}

void QNQUEUEDMESSAGE::Update()
{
    const double t = Timer.Elapsed();
    if (ReadPos != WritePos) {
        // DisplayTime / 2 is integer division done before the conversion, so a DisplayTime of 5
        // waits 2.
        if (Showing && t < double(DisplayTime / 2))
            return;
        const char* line = Lines[ReadPos];
        // An empty line, posted with a null format, blanks the display only when something shows,
        // and it never restarts the timer.
        if (line[0] != '\0' || Showing)
            Show(line);
        Showing = line[0] != '\0';
        if (Showing)
            Timer.Restart();
        ReadPos = (ReadPos + 1) % kLines;
    } else if (Showing && DisplayTime != 0 && t >= double(DisplayTime)) {
        Show("");
        Showing = 0;
    }
}
