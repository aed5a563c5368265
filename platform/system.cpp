/*
 * Linux versions of process services: the executable's path, a stored last error code and its
 * text, sleeping, a nanosecond performance counter with a millisecond tick count taken from it,
 * the temporary folder and the process id. Sleep and the counter each have a replaceable hook with
 * a context pointer, so tests can drive time; setting a null hook also drops its context.
 * PlatformSetFaultFolder records a folder that PlatformRemoveFaultFolder later empties and
 * deletes, together with a parent ending in "/quennet" when that parent is left empty.
 */
#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int lastError = 0;
std::int64_t (*counterRead)(void*) = nullptr;
void* counterContext = nullptr;
void (*sleepHook)(double, void*) = nullptr;
void* sleepContext = nullptr;

std::int64_t SteadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::string PlatformModulePath()
{
    char path[PATH_MAX + 1];
    // readlink writes no terminator, so at most PATH_MAX bytes are read and the string is built
    // from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n < 0) {
        lastError = errno;
        return std::string();
    }
    // A success resets the stored error, so PlatformLastError reads 0 after it.
    lastError = 0;
    return std::string(path, static_cast<std::size_t>(n));
}

int PlatformLastError() { return lastError; }
void PlatformSetLastError(int error) { lastError = error; }

char* PlatformErrorText(int error, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = '\0';
    if (error == 0)
        return buffer;
    // The XSI or GNU strerror_r may return its own pointer; copy from whichever holds the text.
    char local[256];
    local[0] = '\0';
    const char* text = local;
    auto result = strerror_r(error, local, sizeof local);
    (void)result;
    if constexpr (std::is_same_v<decltype(result), char*>)
        text = result ? result : local;
    std::size_t n = 0;
    // At most size - 1 characters are copied, stopping at the first line break; with size 4, "No
    // such file" becomes "No ".
    while (text[n] && text[n] != '\n' && text[n] != '\r' && n + 1 < size) {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    return buffer;
}

void PlatformSleep(double seconds)
{
    if (seconds <= 0.0)
        return;
    if (sleepHook)
        sleepHook(seconds, sleepContext);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void PlatformSetSleep(void (*sleep)(double seconds, void* context), void* context)
{
    sleepHook = sleep;
    sleepContext = sleep ? context : nullptr;
}

std::int64_t PlatformPerformanceCounter()
{
    // A hook must return nanoseconds too, since the frequency is fixed at 1e9.
    return counterRead ? counterRead(counterContext) : SteadyNanoseconds();
}

std::int64_t PlatformPerformanceFrequency() { return 1000000000; }

void PlatformSetCounter(std::int64_t (*read)(void* context), void* context)
{
    counterRead = read;
    counterContext = read ? context : nullptr;
}

std::uint32_t PlatformTickCount()
{
    // Nanoseconds divided by 1e6 give milliseconds, so 5,000,000,000 reads 5000; the cast to 32
    // bits wraps after about 49.7 days.
    return static_cast<std::uint32_t>(PlatformPerformanceCounter() / 1000000);
}

std::string PlatformTempPath()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && dir[0]) ? dir : "/tmp";
    // The fallback keeps the path non-empty, so back() is valid; "/var/tmp" becomes "/var/tmp/".
    if (path.back() != '/')
        path += '/';
    return path;
}

namespace {

// The folder and its parent, as PlatformSetFaultFolder gave them (no trailing '/').
char g_faultFolder[PATH_MAX] = "";
char g_faultParent[PATH_MAX] = "";

}  // namespace

void PlatformSetFaultFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // A path too long for the buffer is dropped, which leaves the folder empty and makes removal
    // do nothing.
    if (path.size() >= sizeof g_faultFolder)
        path.clear();
    const std::size_t slash = path.rfind('/');
    // The parent goes too when it is the shared "quennet" folder and empty, as at a clean end.
    std::string parent = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
    // "/home/u/quennet/run1" keeps the parent "/home/u/quennet"; any other parent is cleared.
    if (parent.size() < 8 || parent.compare(parent.size() - 8, 8, "/quennet") != 0)
        parent.clear();
    g_faultFolder[0] = '\0';
    std::memcpy(g_faultParent, parent.c_str(), parent.size() + 1);
    std::memcpy(g_faultFolder, path.c_str(), path.size() + 1);
}

void PlatformRemoveFaultFolder()
{
    if (g_faultFolder[0] == '\0')
        return;
    const int dir = ::open(g_faultFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // getdents64 fills the buffer with records of this layout.
        struct Entry {
            std::uint64_t Inode;
            std::int64_t Offset;
            unsigned short Length;
            unsigned char Type;
            char Name[1];
        };
        alignas(8) char buffer[4096];
        // Reading stops when getdents64 returns 0 at the end or a negative value on error.
        for (long n; (n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0;) {
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const Entry*>(buffer + at);
                // The "." and ".." entries are skipped.
                const bool self = e->Name[0] == '.' && (e->Name[1] == '\0' || (e->Name[1] == '.' && e->Name[2] == '\0'));
                // Plain unlinkat fails on a directory, so it is retried as a directory removal,
                // which succeeds only when that directory is empty.
                if (!self && ::unlinkat(dir, e->Name, 0) != 0)
                    ::unlinkat(dir, e->Name, AT_REMOVEDIR);
                at += e->Length;
            }
        }
        ::close(dir);
    }
    ::rmdir(g_faultFolder);
    // rmdir removes the parent only when it is empty.
    if (g_faultParent[0] != '\0')
        ::rmdir(g_faultParent);
}

int PlatformProcessId() { return static_cast<int>(getpid()); }
