// The window's X connection watch at a real X server (Xvfb, started by the test; skipped when
// it cannot start): what counts as a lost display and what does not.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

// An Xvfb of the test's own on a free display, named by the server itself.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char arg0[] = "Xvfb", a1[] = "-screen", a2[] = "0", a3[] = "800x600x24", a4[] = "-nolisten", a5[] = "tcp",
             a6[] = "-displayfd", a7[] = "3";
        char* argv[] = {arg0, a1, a2, a3, a4, a5, a6, a7, nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buffer[32] = {};
        std::size_t got = 0;
        while (pid_ && got < sizeof buffer - 1) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (buffer[got - 1] == '\n')
                break;
        }
        close(fds[0]);
        if (got > 1)
            display_ = ":" + std::string(buffer, got - 1);
    }
    ~XServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }
    /// The server dies at once, telling its clients nothing.
    void Kill()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

private:
    pid_t pid_ = 0;
    std::string display_;
};

class WindowAtXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (server.Display().empty())
            GTEST_SKIP() << "Xvfb could not start";
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        PlatformSetDisplayLoss(nullptr);
        if (!PlatformWindowCreate("watched", 320, 240)) {
            // An earlier test of the same process lost its display: the toolkit keeps that one.
            const std::string error = PlatformWindowError();
            if (error.find("cannot start again") != std::string::npos)
                GTEST_SKIP() << error;
            FAIL() << error;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(PlatformWindowHandle(), &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        display = info.info.x11.display;
        window = info.info.x11.window;
        KeepGlDriversLoaded();
    }
    // The window's GL context loads a GL driver, and the video's end unloads it; what the driver
    // keeps for the process's life is a known library leak, but once it is unloaded the leak
    // checker can no longer name it. Held loaded, it stays named.
    static void KeepGlDriversLoaded()
    {
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void*) {
                if (info->dlpi_name && std::string(info->dlpi_name).find("/dri/") != std::string::npos)
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    }
    void TearDown() override
    {
        PlatformVideoQuit();
        PlatformSetDisplayLoss(nullptr);
    }
    XServer server;
    ::Display* display = nullptr;
    ::Window window = 0;
};

TEST_F(WindowAtXServer, LateErrorsOnTheProgramsOwnDestroyedWindowAreNoLoss)
{
    PlatformWindowDestroy();
    // A request on the window the program destroyed: the server answers BadWindow, as it does
    // for requests the toolkit made on it just before the destroy.
    XMapWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(PlatformDisplayLoss(), nullptr);

    // A second window is watched as the first was, and the first one's errors stay no loss.
    ASSERT_TRUE(PlatformWindowCreate("watched again", 320, 240));
    XUnmapWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(PlatformDisplayLoss(), nullptr);
}

TEST_F(WindowAtXServer, AWindowDestroyedByAnotherClientIsALoss)
{
    ::Display* other = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);

    XMapWindow(display, window);
    XSync(display, False);
    ASSERT_NE(PlatformDisplayLoss(), nullptr);
    EXPECT_STREQ(PlatformDisplayLoss(), "The window was destroyed by another X client.");
}

// The server gone under the window: its destruction and the video's end come back (the
// toolkit's destruction waits for the window's unmapping, which never comes), whether the loss
// was seen before, or is first met inside the destruction.
TEST_F(WindowAtXServer, AWindowOnAServerThatIsGoneIsLetGoWithoutWaiting)
{
    server.Kill();
    XSync(display, False);
    ASSERT_NE(PlatformDisplayLoss(), nullptr) << "the loss is seen by the next request";
    PlatformWindowDestroy();
    EXPECT_EQ(PlatformWindowHandle(), nullptr);
    PlatformVideoQuit();
    EXPECT_NE(std::string(PlatformDisplayLoss()).find("was lost"), std::string::npos) << PlatformDisplayLoss();

    // The toolkit keeps the dead connection: video does not start on it again, where a new
    // window would wait on it for ever.
    PlatformSetDisplayLoss(nullptr);
    EXPECT_FALSE(PlatformVideoInit());
    EXPECT_NE(std::string(PlatformWindowError()).find("cannot start again"), std::string::npos) << PlatformWindowError();
    EXPECT_FALSE(PlatformWindowCreate("after the loss", 320, 240));
}

TEST_F(WindowAtXServer, AServerThatDiesUnseenIsMetInsideTheDestructionAndLeftAtOnce)
{
    server.Kill();
    ASSERT_EQ(PlatformDisplayLoss(), nullptr) << "nothing has asked the server yet: " << PlatformDisplayLoss();
    PlatformWindowDestroy();
    EXPECT_EQ(PlatformWindowHandle(), nullptr);
    EXPECT_NE(PlatformDisplayLoss(), nullptr);
    PlatformVideoQuit();
}

// The GL driver draws from threads of its own into a window buffer that a request failing on a
// dead connection may have dropped: a fault then ends the program as the display's loss does.
class FaultAtXServer : public WindowAtXServer {
protected:
    void SetUp() override
    {
        WindowAtXServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        char pattern[] = "/tmp/faultXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        folder = base + "/quennet/p1-test";
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        for (const char* name : {"a.tmp", "b.tmp"})
            std::ofstream(folder + "/" + name) << "media";
        std::filesystem::create_directory(folder + "/empty");
    }
    void TearDown() override
    {
        PlatformSetFaultFolder("");
        if (!base.empty())
            std::filesystem::remove_all(base);
        WindowAtXServer::TearDown();
    }
    // A fault in a thread of the process's own, as in the driver's.
    static void FaultInAThread()
    {
        std::thread([] { raise(SIGSEGV); }).join();
    }
    std::string base, folder;
};

TEST_F(FaultAtXServer, AFaultAfterTheServerIsGoneEndsLikeTheLossAndTakesTheTemporaryFolder)
{
    PlatformSetFaultFolder(folder + "/");
    server.Kill();
    EXPECT_EXIT(FaultInAThread(), ::testing::ExitedWithCode(1),
                "^E R R O R: The connection to the X server ':[0-9]+' was lost.\n$");
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(std::filesystem::exists(base + "/quennet")) << "the shared folder, left empty, goes too";
    EXPECT_TRUE(std::filesystem::exists(base));
}

// The driver's threads fault together on the dead connection: one line all the same, and the
// folder gone.
TEST_F(FaultAtXServer, FaultsOfManyThreadsAtOnceWriteTheLineOnce)
{
    PlatformSetFaultFolder(folder + "/");
    server.Kill();
    EXPECT_EXIT(
        {
            std::latch go(8);
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&go] {
                    go.arrive_and_wait();
                    raise(SIGSEGV);
                });
            for (std::thread& t : threads)
                t.join();
        },
        ::testing::ExitedWithCode(1), "^E R R O R: The connection to the X server ':[0-9]+' was lost.\n$");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The program's error box wrote the loss on its way out when a driver's thread faulted: no second
// line.
TEST_F(FaultAtXServer, AFaultAfterTheErrorBoxWroteTheLossAddsNoLine)
{
    PlatformSetFaultFolder(folder + "/");
    server.Kill();
    EXPECT_EXIT(
        {
            PlatformSetDisplayLoss("The connection to the X server ':9' was lost.");
            PlatformMessageBox(PlatformDisplayLoss(), "E R R O R", PLATFORM_MB_ERROR);
            FaultInAThread();
        },
        ::testing::ExitedWithCode(1), "^E R R O R: The connection to the X server ':9' was lost.\n$");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FaultAtXServer, AFaultWhileTheServerServesStaysAFault)
{
    PlatformSetFaultFolder(folder + "/");
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's own handler, chained to, reports the fault and exits or aborts.
    const auto faulted = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };
    const char* said = "AddressSanitizer: SEGV";
#else
    const auto faulted = [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV; };
    const char* said = "^$";
#endif
    EXPECT_EXIT(FaultInAThread(), faulted, said);
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.tmp")) << "a fault is no loss: nothing is removed";
}

}  // namespace
