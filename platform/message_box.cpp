#include "platform/message_box.h"

#include <cstdio>

#include <SDL2/SDL.h>

#include "platform/window.h"

namespace {
PlatformMessageBoxSink g_sink = nullptr;
void* g_sinkContext = nullptr;

// The box's text is set in a 12-point font at 75 dpi, whose glyphs are at most this wide; the
// margin holds the box's padding on both sides and keeps it off the screen's edges.
constexpr int kGlyphWidth = 12;
constexpr int kBoxMargin = 64;
constexpr int kFewestColumns = 20;
// The screen assumed when its width cannot be read: the smallest the game opens.
constexpr int kSmallestScreen = 640;
// The wait before a box the display refused is tried again.
constexpr Uint32 kRetryMs = 250;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where a word longer than the line is cut: after the last separator that leaves a non-empty
// head within `room` characters, else at `room`.
std::size_t CutLongWord(const std::string& word, std::size_t room)
{
    for (std::size_t i = room; i > 1; --i)
        if (IsSeparator(word[i - 1]))
            return i;
    return room;
}

}  // namespace

std::string PlatformWrapText(const char* text, int columns)
{
    if (!text)
        return std::string();
    const std::size_t width = static_cast<std::size_t>(columns < 1 ? 1 : columns);
    std::string out, line;
    auto endLine = [&] {
        out += line;
        out += '\n';
        line.clear();
    };
    const std::string all = text;
    std::size_t at = 0;
    while (at <= all.size()) {
        const std::size_t feed = all.find('\n', at);
        const std::string paragraph = all.substr(at, feed == std::string::npos ? std::string::npos : feed - at);
        std::size_t i = 0;
        while (i < paragraph.size()) {
            const std::size_t space = paragraph.find(' ', i);
            std::string word = paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
            i = space == std::string::npos ? paragraph.size() : space + 1;
            if (word.empty())
                continue;
            if (!line.empty() && line.size() + 1 + word.size() > width)
                endLine();
            while (word.size() > width) {
                if (!line.empty())
                    endLine();
                const std::size_t cut = CutLongWord(word, width);
                line = word.substr(0, cut);
                word.erase(0, cut);
                endLine();
            }
            if (word.empty())
                continue;
            if (!line.empty())
                line += ' ';
            line += word;
        }
        if (feed == std::string::npos)
            break;
        endLine();
        at = feed + 1;
    }
    out += line;
    return out;
}

int PlatformMessageBoxColumns(int screenWidth)
{
    const int columns = (screenWidth - kBoxMargin) / kGlyphWidth;
    return columns < kFewestColumns ? kFewestColumns : columns;
}

const char* PlatformMessageBoxCaption(const char* caption, int kind)
{
    if (caption)
        return caption;
    switch (kind) {
    case PLATFORM_MB_MESSAGE: return "MESSAGE";
    case PLATFORM_MB_WARNING: return "WARNING";
    case PLATFORM_MB_ERROR: return "ERROR";
    default: return "";
    }
}

void PlatformMessageBox(const char* text, const char* caption, int kind)
{
    const char* shown = PlatformMessageBoxCaption(caption, kind);
    if (!text)
        text = "";
    if (g_sink) {
        g_sink(text, shown, kind, g_sinkContext);
        return;
    }
    // After a loss one line reports it: a driver's thread faulting on the dead connection may
    // have written it already.
    if (PlatformDisplayLoss() && !PlatformTakeLossLine())
        return;
    std::fprintf(stderr, "%s: %s\n", shown, text);
    std::fflush(stderr);
    if (PlatformIsHeadless() || PlatformDisplayLoss())
        return;
    Uint32 flags = 0;
    if (kind == PLATFORM_MB_ERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (kind == PLATFORM_MB_WARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    int screenWidth = PlatformScreenWidth();
    if (screenWidth <= 0)
        screenWidth = kSmallestScreen;
    const std::string wrapped = PlatformWrapText(text, PlatformMessageBoxColumns(screenWidth));
    // A box the display refuses (a busy server, a connection that failed) is tried once more;
    // the text is on stderr already, and why no box came is said there too.
    if (SDL_ShowSimpleMessageBox(flags, shown, wrapped.c_str(), nullptr) == 0)
        return;
    SDL_Delay(kRetryMs);
    if (SDL_ShowSimpleMessageBox(flags, shown, wrapped.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "%s: the box could not be shown (%s)\n", shown, SDL_GetError());
        std::fflush(stderr);
    }
}

void PlatformSetMessageBoxSink(PlatformMessageBoxSink sink, void* context)
{
    g_sink = sink;
    g_sinkContext = sink ? context : nullptr;
}
