/*
 * Runs the message pump. NextEvent takes each event from an installed source or from SDL, and
 * PlatformPumpMessages hands it to the window tracker and then to a copy of the listener list.
 * Dispatch then turns it into a window message that goes straight to the window procedure. All
 * state lives in file-scope globals: the source and its context, the listeners, the window
 * procedure, the accelerator command, the quit flag and a pump counter. A pending quit stops every
 * later pump until PlatformClearQuit. A display loss stops them without setting the flag.
 */
#include "platform/events.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace {

// One registration. The (fn, context) pair is its identity, so the same function may be registered
// once for each distinct context.
struct Listener {
    PlatformEventListener fn;
    void* context;
};

PlatformEventSource g_source = nullptr;
void* g_sourceContext = nullptr;
std::vector<Listener> g_listeners;
PlatformWindowProc g_windowProc = nullptr;
std::uint32_t g_accelerator = 0;
bool g_quitPending = false;
std::uint64_t g_pumps = 0;

bool NextEvent(SDL_Event* event)
{
    // An installed source replaces SDL entirely. It is asked even when SDL's event system is not
    // initialised or the display is lost.
    if (g_source)
        return g_source(event, g_sourceContext);
    // A lost display is asked for nothing more.
    if (!SDL_WasInit(SDL_INIT_EVENTS) || PlatformDisplayLoss())
        return false;
    return SDL_PollEvent(event) != 0;
}

void Dispatch(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN: {
        const std::uint32_t vk = PlatformVirtualKey(e.key.keysym.sym);
        const std::uint32_t mods = PlatformModifierBits(e.key.keysym.mod);
        // With an accelerator set, Alt+Enter becomes only a command and no PM_KEYDOWN is sent. Key
        // repeats are swallowed, so holding the keys sends one command. Example: command 40 gives
        // wparam 0x10028.
        if (g_accelerator != 0 && vk == PVK_RETURN && (mods & PMOD_ALT)) {
            if (!e.key.repeat)
                PlatformSendMessage(PM_COMMAND, (std::uintptr_t{1} << 16) | g_accelerator, 0);
            return;
        }
        PlatformSendMessage(PM_KEYDOWN, vk, static_cast<std::intptr_t>(mods));
        return;
    }
    // Key-up has no accelerator check, so releasing Enter after Alt+Enter still reaches the window
    // procedure as PM_KEYUP.
    case SDL_KEYUP:
        PlatformSendMessage(PM_KEYUP, PlatformVirtualKey(e.key.keysym.sym),
                            static_cast<std::intptr_t>(PlatformModifierBits(e.key.keysym.mod)));
        return;
    case SDL_MOUSEBUTTONDOWN:
        // Only the left button is translated; other buttons reach the listeners alone.
        if (e.button.button == SDL_BUTTON_LEFT)
            PlatformSendMessage(PM_LBUTTONDOWN, 0, 0);
        return;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            PlatformSendMessage(PM_LBUTTONUP, 0, 0);
        return;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: PlatformSendMessage(PM_SETFOCUS, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: PlatformSendMessage(PM_KILLFOCUS, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: PlatformSendMessage(PM_DESTROY, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: PlatformSendMessage(PM_ERASEBKGND, 0, 0); break;
        case SDL_WINDOWEVENT_MINIMIZED: PlatformSendMessage(PM_SIZE, 1, 0); break;
        case SDL_WINDOWEVENT_RESTORED: PlatformSendMessage(PM_SIZE, 0, 0); break;
        default: break;
        }
        return;
    default:
        return;
    }
}

}  // namespace

std::uint32_t PlatformVirtualKey(SDL_Keycode key)
{
    // SDL letter codes are the lower-case characters, so SDLK_b gives 'A' + 1, that is 'B' (0x42).
    // Keys outside every range and case give 0, yet Dispatch still sends PM_KEYDOWN with that 0.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<std::uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<std::uint32_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return PVK_F1 + static_cast<std::uint32_t>(key - SDLK_F1);
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return PVK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return PVK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return PVK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return PVK_MENU;
    case SDLK_ESCAPE: return PVK_ESCAPE;
    case SDLK_SPACE: return PVK_SPACE;
    default: return 0;
    }
}

std::uint32_t PlatformModifierBits(Uint16 mod)
{
    std::uint32_t bits = 0;
    if (mod & KMOD_SHIFT)
        bits |= PMOD_SHIFT;
    if (mod & KMOD_CTRL)
        bits |= PMOD_CONTROL;
    if (mod & KMOD_ALT)
        bits |= PMOD_ALT;
    return bits;
}

void PlatformSetEventSource(PlatformEventSource source, void* context)
{
    g_source = source;
    // The context is dropped along with a null source, so no old context is passed to a later
    // source.
    g_sourceContext = source ? context : nullptr;
}

void PlatformAddEventListener(PlatformEventListener listener, void* context)
{
    if (!listener)
        return;
    // A duplicate pair is ignored, so the list never holds the same pair twice and a removal
    // erases at most one entry.
    for (const Listener& l : g_listeners)
        if (l.fn == listener && l.context == context)
            return;
    g_listeners.push_back({listener, context});
}

void PlatformRemoveEventListener(PlatformEventListener listener, void* context)
{
    // Removing a pair that was never added leaves the list unchanged.
    g_listeners.erase(std::remove_if(g_listeners.begin(), g_listeners.end(),
                                     [&](const Listener& l) { return l.fn == listener && l.context == context; }),
                      g_listeners.end());
}

void PlatformSetWindowProc(PlatformWindowProc proc)
{
    g_windowProc = proc;
}

std::intptr_t PlatformSendMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    // With no window procedure set, every message is dropped and 0 is returned.
    return g_windowProc ? g_windowProc(message, wparam, lparam) : 0;
}

void PlatformSetAccelerator(std::uint32_t command)
{
    g_accelerator = command;
}

bool PlatformPumpMessages()
{
    ++g_pumps;
    SDL_Event e;
    // The quit test runs before each event is taken. A quit posted by the window procedure during
    // Dispatch therefore ends the loop and leaves later events queued for the next pump.
    while (!PlatformQuitPending() && NextEvent(&e)) {
        PlatformWindowTrackEvent(e);
        // A listener may remove itself; walk a copy.
        const std::vector<Listener> listeners = g_listeners;
        for (const Listener& l : listeners)
            l.fn(e, l.context);
        // SDL_QUIT reaches the tracker and the listeners but never Dispatch, and the loop stops at
        // once.
        if (e.type == SDL_QUIT) {
            g_quitPending = true;
            break;
        }
        Dispatch(e);
    }
    return !PlatformQuitPending();
}

bool PlatformWaitMessages(double seconds)
{
    if (!g_source && SDL_WasInit(SDL_INIT_EVENTS) && !PlatformQuitPending()) {
        // Zero or negative waits become 0 ms, so SDL only checks; 0.25 s becomes 250 ms. The null
        // event pointer leaves any event in the queue for the pump that follows.
        const int ms = seconds > 0 ? static_cast<int>(seconds * 1000.0) : 0;
        SDL_WaitEventTimeout(nullptr, ms);
    }
    return PlatformPumpMessages();
}

void PlatformPostQuit()
{
    g_quitPending = true;
}

bool PlatformQuitPending()
{
    // A display loss counts as pending without touching the flag, which is why PlatformClearQuit
    // cannot clear it.
    return g_quitPending || PlatformDisplayLoss() != nullptr;
}

void PlatformClearQuit()
{
    g_quitPending = false;
}

std::uint64_t PlatformPumpCount()
{
    return g_pumps;
}
