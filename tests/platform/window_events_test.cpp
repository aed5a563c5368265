/*
 * Tests the platform's event pump, window, message box and text wrapping. Scripted SDL events are
 * queued in a PlatformScriptedEvents object and installed into the pump; the pump turns them into
 * window-procedure messages, which RecordingProc appends to g_messages, and it also hands the raw
 * events to any registered listeners. PumpTest's SetUp resets the shared globals, the quit flag,
 * the procedure and the accelerator before installing the script, and TearDown undoes this, so
 * each pump test starts with an empty log. The remaining tests check window sizing, the headless
 * window's state, message box captions and stderr output, line wrapping and the scancodes of
 * scripted keys.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/test_events.h"
#include "platform/window.h"

namespace {

// One message as the window procedure received it, with both parameters kept unchanged so tests
// can check key codes and modifier bits.
struct Message {
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
};

std::vector<Message> g_messages;
// How many more PM_KEYDOWN messages make the procedure pump again from inside itself; each nested
// pump uses one, so 1 gives exactly one nested pump.
int g_nestedPumpsOnKey = 0;

std::intptr_t RecordingProc(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    // Logged before anything else, so g_messages holds messages in arrival order, including the
    // one that triggers a nested pump.
    g_messages.push_back({message, wparam, lparam});
    // Posting quit on destroy is what ends the pump when the window closes;
    // WindowCloseEndsThePumpThroughTheWindowProcedure depends on it.
    if (message == PM_DESTROY)
        PlatformPostQuit();
    if (message == PM_KEYDOWN && g_nestedPumpsOnKey > 0) {
        // Decremented before pumping, so key-downs handled by the nested pump cannot start further
        // nested pumps.
        --g_nestedPumpsOnKey;
        PlatformPumpMessages();
    }
    return 0;
}

class PumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        g_nestedPumpsOnKey = 0;
        PlatformClearQuit();
        PlatformSetWindowProc(&RecordingProc);
        // No accelerator by default: Alt+Return must arrive as a plain PM_KEYDOWN unless a test
        // sets one.
        PlatformSetAccelerator(0);
        script.Install();
    }
    void TearDown() override
    {
        // The script is removed before the procedure is cleared, the reverse of the order in
        // SetUp.
        script.Uninstall();
        PlatformSetWindowProc(nullptr);
        PlatformSetAccelerator(0);
        PlatformClearQuit();
    }
    PlatformScriptedEvents script;
};

// Listener that appends each event's type to the vector passed as its context.
void CountEvents(const SDL_Event& e, void* context)
{
    auto* types = static_cast<std::vector<Uint32>*>(context);
    types->push_back(e.type);
}

}  // namespace

TEST(PlatformWindowRect, CutsToNinetyPercentAndCentres)
{
    PlatformRect r = PlatformWindowRect(640, 480, 1920, 1080);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.x, 640);
    EXPECT_EQ(r.y, 300);

    // A width of 1920 is more than 90% of the screen, so it is cut to 1920 * 90 / 100 = 1728 and
    // centred at (1920 - 1728) / 2 = 96.
    r = PlatformWindowRect(1920, 479, 1920, 1080);
    EXPECT_EQ(r.width, 1728);
    EXPECT_EQ(r.x, 96);
    EXPECT_EQ(r.y, 300);  // (1080 - 479) / 2 rounded down

    // The height 2000 is cut to 691, and (768 - 691) / 2 = 38.5 rounds down to 38.
    r = PlatformWindowRect(800, 2000, 1024, 768);
    EXPECT_EQ(r.height, 691);  // 768 * 90 / 100
    EXPECT_EQ(r.y, 38);
}

TEST_F(PumpTest, TranslatesKeysButtonsAndWindowEvents)
{
    script.KeyDown(SDLK_LSHIFT, KMOD_LSHIFT);
    script.KeyDown(SDLK_F5, KMOD_LSHIFT);
    script.KeyUp(SDLK_F5, KMOD_NONE);
    script.MouseButton(true, SDL_BUTTON_LEFT, 10, 10);
    script.MouseButton(true, SDL_BUTTON_RIGHT, 10, 10);
    script.MouseButton(false, SDL_BUTTON_LEFT, 10, 10);
    script.Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(PlatformPumpMessages());

    // Seven scripted events give six messages, because the right button is dropped.
    ASSERT_EQ(g_messages.size(), 6u);
    EXPECT_EQ(g_messages[0].message, PM_KEYDOWN);
    EXPECT_EQ(g_messages[0].wparam, PVK_SHIFT);
    EXPECT_EQ(g_messages[1].message, PM_KEYDOWN);
    EXPECT_EQ(g_messages[1].wparam, PVK_F5);
    // lparam carries the modifiers held at the event: PMOD_SHIFT while shift is down, 0 once the
    // key is released with KMOD_NONE.
    EXPECT_EQ(g_messages[1].lparam, static_cast<std::intptr_t>(PMOD_SHIFT));
    EXPECT_EQ(g_messages[2].message, PM_KEYUP);
    EXPECT_EQ(g_messages[2].lparam, 0);
    EXPECT_EQ(g_messages[3].message, PM_LBUTTONDOWN);  // the right button gives no message
    EXPECT_EQ(g_messages[4].message, PM_LBUTTONUP);
    EXPECT_EQ(g_messages[5].message, PM_KILLFOCUS);
}

TEST_F(PumpTest, AltEnterIsTheAcceleratorCommandOnlyWhenOneIsSet)
{
    script.KeyDown(SDLK_RETURN, KMOD_LALT);
    PlatformPumpMessages();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].message, PM_KEYDOWN);

    g_messages.clear();
    PlatformSetAccelerator(40001);
    script.KeyDown(SDLK_RETURN, KMOD_LALT);
    script.KeyDown(SDLK_RETURN, KMOD_NONE);
    PlatformPumpMessages();
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].message, PM_COMMAND);
    // The command's wparam has 1 in the high word and the accelerator id in the low word: (1 <<
    // 16) | 40001.
    EXPECT_EQ(g_messages[0].wparam, (std::uintptr_t{1} << 16) | 40001u);
    // Return without Alt stays an ordinary key even while an accelerator is set.
    EXPECT_EQ(g_messages[1].message, PM_KEYDOWN);
    EXPECT_EQ(g_messages[1].wparam, PVK_RETURN);
}

TEST_F(PumpTest, ListenersSeeEveryEventIncludingQuit)
{
    std::vector<Uint32> types;
    PlatformAddEventListener(&CountEvents, &types);
    PlatformAddEventListener(&CountEvents, &types);  // registered once only
    script.MouseMotion(5, 5, 1, 1);
    script.KeyPress(SDLK_a);
    script.Quit();
    EXPECT_FALSE(PlatformPumpMessages());
    PlatformRemoveEventListener(&CountEvents, &types);
    // KeyPress gives both a down and an up event, and the quit is passed to listeners as well, so
    // four types are seen and the pump returns false.
    EXPECT_EQ(types, (std::vector<Uint32>{SDL_MOUSEMOTION, SDL_KEYDOWN, SDL_KEYUP, SDL_QUIT}));

    PlatformClearQuit();
    script.KeyPress(SDLK_b);
    PlatformPumpMessages();
    // After removal the listener sees nothing, so the count stays at four.
    EXPECT_EQ(types.size(), 4u);
}

TEST_F(PumpTest, QuitTakenByANestedPumpReachesTheOuterPump)
{
    g_nestedPumpsOnKey = 1;
    script.KeyDown(SDLK_a);  // the window procedure pumps again while handling this key
    script.Quit();
    script.KeyDown(SDLK_b);
    EXPECT_FALSE(PlatformPumpMessages());
    EXPECT_TRUE(PlatformQuitPending());
    // The nested pump took the quit and stopped there, and the outer pump stopped after it, so key
    // b is still queued.
    EXPECT_EQ(script.Pending(), 1u);  // nothing after the quit was taken
    // While the quit is pending, pumping returns false again and leaves b queued.
    EXPECT_FALSE(PlatformPumpMessages());
    PlatformClearQuit();
    EXPECT_TRUE(PlatformPumpMessages());
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(PumpTest, WindowCloseEndsThePumpThroughTheWindowProcedure)
{
    script.Window(SDL_WINDOWEVENT_CLOSE);
    script.KeyDown(SDLK_a);
    EXPECT_FALSE(PlatformPumpMessages());
    // Only PM_DESTROY arrives: the quit it posts stops the pump before the key is delivered.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].message, PM_DESTROY);
}

TEST_F(PumpTest, ScriptedEventsWaitForTheirPass)
{
    // The third argument is the pass an event waits for: a is due at once, b after two Advance
    // calls.
    script.KeyDown(SDLK_a, KMOD_NONE, 0);
    script.KeyDown(SDLK_b, KMOD_NONE, 2);
    PlatformPumpMessages();
    EXPECT_EQ(g_messages.size(), 1u);
    script.Advance();
    PlatformPumpMessages();
    EXPECT_EQ(g_messages.size(), 1u);
    script.Advance();
    PlatformPumpMessages();
    ASSERT_EQ(g_messages.size(), 2u);
    // A letter key arrives as its upper-case character code.
    EXPECT_EQ(g_messages[1].wparam, static_cast<std::uintptr_t>('B'));
}

TEST_F(PumpTest, HeadlessWindowIsOpenGLAndAlwaysForeground)
{
    ASSERT_TRUE(PlatformWindowCreate("test", 320, 200)) << SDL_GetError();
    SDL_Window* w = PlatformWindowHandle();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(PlatformIsHeadless());
    int cw = 0, ch = 0;
    PlatformWindowClientSize(&cw, &ch);
    EXPECT_EQ(cw, 320);
    EXPECT_EQ(ch, 200);

    script.Window(SDL_WINDOWEVENT_FOCUS_LOST);
    script.Window(SDL_WINDOWEVENT_MINIMIZED);
    PlatformPumpMessages();
    // When headless, losing focus leaves the window in the foreground, but minimising and
    // restoring are still tracked.
    EXPECT_TRUE(PlatformWindowIsForeground());
    EXPECT_TRUE(PlatformWindowIsMinimised());
    script.Window(SDL_WINDOWEVENT_RESTORED);
    PlatformPumpMessages();
    EXPECT_FALSE(PlatformWindowIsMinimised());

    PlatformCaptureCursor(true);
    EXPECT_TRUE(PlatformCursorCaptured());
    PlatformWindowDestroy();
    // A second destroy has no effect; the handle stays null and the cursor capture is released.
    PlatformWindowDestroy();
    EXPECT_EQ(PlatformWindowHandle(), nullptr);
    EXPECT_FALSE(PlatformCursorCaptured());
    PlatformVideoQuit();
}

TEST(PlatformMessageBox, CaptionsByKind)
{
    EXPECT_STREQ(PlatformMessageBoxCaption(nullptr, PLATFORM_MB_MESSAGE), "MESSAGE");
    EXPECT_STREQ(PlatformMessageBoxCaption(nullptr, PLATFORM_MB_WARNING), "WARNING");
    EXPECT_STREQ(PlatformMessageBoxCaption(nullptr, PLATFORM_MB_ERROR), "ERROR");
    // An unknown kind gives an empty caption; a caption that is passed in takes precedence over
    // the kind's caption.
    EXPECT_STREQ(PlatformMessageBoxCaption(nullptr, 7), "");
    EXPECT_STREQ(PlatformMessageBoxCaption("Given", PLATFORM_MB_WARNING), "Given");
}

TEST(PlatformMessageBox, HeadlessGoesToStderrWithoutBlocking)
{
    ASSERT_TRUE(PlatformIsHeadless());
    ::testing::internal::CaptureStderr();
    PlatformMessageBox("Unable to open display.", "E R R O R", PLATFORM_MB_ERROR);
    PlatformMessageBox("careful", nullptr, PLATFORM_MB_WARNING);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Headless boxes write "caption: text" to stderr; a null caption falls back to the kind's
    // caption.
    EXPECT_NE(err.find("E R R O R: Unable to open display."), std::string::npos);
    EXPECT_NE(err.find("WARNING: careful"), std::string::npos);
}

// A display that is named but does not answer gives no box: the text is on stderr all the same,
// followed by why no box came, and the call returns instead of waiting on a box nobody sees.
TEST(PlatformMessageBox, ABoxTheDisplayRefusesSaysWhyOnStderr)
{
    // The variables as they were come back however the test ends.
    struct KEPT {
        const char* Name;
        bool Set;
        std::string Value;
        // Whether the variable is set and its value are recorded at construction; the destructor
        // restores the value or unsets the variable.
        explicit KEPT(const char* name) : Name(name), Set(std::getenv(name)), Value(Set ? std::getenv(name) : "") {}
        ~KEPT() { Set ? setenv(Name, Value.c_str(), 1) : unsetenv(Name); }
    };
    const KEPT driver("SDL_VIDEODRIVER"), display("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", ":4093", 1);  // no server there
    // With no video driver forced and a display named, the platform is not headless, so it tries
    // to show a real box.
    ASSERT_FALSE(PlatformIsHeadless());
    ::testing::internal::CaptureStderr();
    PlatformMessageBox("Unable to read 'a.dds' from the archive.", "E R R O R", PLATFORM_MB_ERROR);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("E R R O R: Unable to read 'a.dds' from the archive.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("E R R O R: the box could not be shown ("), std::string::npos) << err;
}

namespace {

// Splits text on line feeds and always keeps the text after the last one, so "a\nb" gives {"a",
// "b"} and a trailing line feed gives a final empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t feed; (feed = text.find('\n', at)) != std::string::npos; at = feed + 1)
        lines.push_back(text.substr(at, feed - at));
    lines.push_back(text.substr(at));
    return lines;
}

std::string WithoutSpaces(std::string text)
{
    // Removing spaces and line feeds lets the comparison ignore breaks only, so any other
    // character lost or added while wrapping is caught.
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

}  // namespace

// The archive's messages put the reason at the end of a line far wider than the screen: the
// box breaks it into lines that fit, loses no character and breaks long paths after a
// separator.
TEST(PlatformMessageBox, LongTextIsWrappedToFitTheScreen)
{
    const std::string text =
        "Unable to read 'media\\screens\\quennet\\textures\\logo.dds' from the archive. Storage file "
        "'/home/player/games/corvane/build/app/corvane' is damaged (record "
        "'media\\screens\\mercenarymanager\\sounds\\dragdrop.wav': stored size does not fit the record).";
    for (int screen : {640, 1024}) {
        const int columns = PlatformMessageBoxColumns(screen);
        // Columns are chosen so that a line of twelve-pixel glyphs is narrower than the screen.
        ASSERT_LT(columns * 12, screen) << "twelve-pixel glyphs fit";
        const std::string wrapped = PlatformWrapText(text.c_str(), columns);
        const std::vector<std::string> lines = Lines(wrapped);
        // Each line holds at most `columns` characters, so there must be at least text.size() /
        // columns lines.
        EXPECT_GE(lines.size(), std::size_t(text.size() / std::size_t(columns))) << wrapped;
        for (const std::string& line : lines) {
            EXPECT_FALSE(line.empty()) << wrapped;
            EXPECT_LE(line.size(), std::size_t(columns)) << line;
            // Spaces at a break are dropped, so no line starts or ends with one.
            EXPECT_NE(line.front(), ' ') << line;
            EXPECT_NE(line.back(), ' ') << line;
        }
        EXPECT_EQ(WithoutSpaces(wrapped), WithoutSpaces(text));
        // No line is broken early: the next line's first word would not have fitted, or the
        // line ends a path cut after its separator.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            // The next line's first word; when that line has no space, find returns npos and the
            // whole line is taken.
            const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_TRUE(lines[i].size() + 1 + next.size() > std::size_t(columns) || lines[i].back() == '\\')
                << lines[i] << " | " << next;
        }
    }
    // A path longer than a line is cut after a separator.
    const std::vector<std::string> cut = Lines(PlatformWrapText("at media\\screens\\mercenarymanager\\x.wav", 24));
    // At 24 columns, "at" plus the 36-character path does not fit. "media\\screens\\" (14
    // characters) fits, but adding "mercenarymanager\\" would make 31, so the path is cut there;
    // the 22-character remainder fits.
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0], "at");
    EXPECT_EQ(cut[1], "media\\screens\\");
    EXPECT_EQ(cut[2], "mercenarymanager\\x.wav");
    // Short texts and given line feeds stay as they are; a word with no separator is cut anywhere.
    EXPECT_EQ(PlatformWrapText("Node 'GHOST' not found.", 40), "Node 'GHOST' not found.");
    EXPECT_EQ(PlatformWrapText("one\ntwo", 40), "one\ntwo");
    // With no separator, the word is cut every 4 characters.
    EXPECT_EQ(PlatformWrapText("abcdefghij", 4), "abcd\nefgh\nij");
}

TEST(PlatformScriptedEvents, KeysCarryTheirScancodeBeforeVideoStarts)
{
    // Video is shut down first, so scripted keys have to carry their scancodes while video is not
    // running.
    PlatformVideoQuit();
    PlatformScriptedEvents script;
    script.KeyDown(SDLK_SPACE);
    script.KeyDown(SDLK_a);
    script.KeyDown(SDLK_F9);
    script.KeyDown(SDLK_ESCAPE);
    const SDL_Scancode expected[] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_A, SDL_SCANCODE_F9, SDL_SCANCODE_ESCAPE};
    std::vector<SDL_Scancode> seen;
    script.Install();
    // A captureless lambda converts to the listener function pointer, and the same pointer is
    // passed to both add and remove, so the removal matches the registration.
    const PlatformEventListener listener = [](const SDL_Event& e, void* ctx) {
        static_cast<std::vector<SDL_Scancode>*>(ctx)->push_back(e.key.keysym.scancode);
    };
    PlatformAddEventListener(listener, &seen);
    PlatformPumpMessages();
    PlatformRemoveEventListener(listener, &seen);
    EXPECT_EQ(seen, std::vector<SDL_Scancode>(std::begin(expected), std::end(expected)));
}
