// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinerWindow.h"

#include "platform/SysCalls.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

// Chooses nothing when `path` is empty, which answerFileDialog() takes as a cancel; any other path
// becomes the one name chosen.
void answerSaveDialog(const std::string& path, FileDialogSeen* seen)
{
    answerFileDialog(path.empty() ? std::vector<std::string>{} : std::vector{path}, seen);
}

void slowCopy(int failAt)
{
    // The count of uses lives in the mutable capture, so each call of slowCopy() counts again from
    // 1; with failAt 0 no use ever matches. Each copy moves at most 5 bytes, whatever length is
    // asked for, after sleeping 5 ms.
    platform::sys.copyFileRange = [failAt, uses = 0](int in, off_t* inAt, int out, off_t* outAt,
                                                     size_t, unsigned flags) mutable -> ssize_t {
        if (++uses == failAt) {
            errno = EIO;
            return -1;
        }
        ::usleep(5000);
        return ::copy_file_range(in, inAt, out, outAt, 5, flags);
    };
}

BusMonitor::BusMonitor(const char* rule)
{
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    // The monitor's standard output goes to the log file, which contains() and logUntil() read
    // back.
    posix_spawn_file_actions_addopen(&output, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {"dbus-monitor", "--session", rule, nullptr};
    const int failed =
        ::posix_spawnp(&pid_, argv[0], &output, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&output);
    if (failed)
        throw std::runtime_error("dbus-monitor does not start");
    // It tells its bus name lost once it has become a monitor.
    while (!contains("member=NameLost")) {
        if (!running())
            throw std::runtime_error("dbus-monitor ended (is there a session bus?)");
        ::usleep(10000);
    }
}

BusMonitor::~BusMonitor()
{
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    // Reaps the child, waiting again when a signal breaks the wait.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string BusMonitor::logUntil(const char* text)
{
    // Polls every 10 ms, at most 500 times: five seconds, less when the text shows or the monitor
    // has ended.
    for (int i = 0; i < 500 && running() && !contains(text); ++i)
        ::usleep(10000);
    return readFile(log_);
}

bool BusMonitor::running()
{
    if (ended_)
        return false;
    // With WNOHANG, waitpid returns the PID only once the child has exited, and reaps it then;
    // ended_ keeps that, since the PID must not be waited for again.
    ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    return !ended_;
}

bool BusMonitor::contains(const char* text) const
{
    return readFile(log_).find(text) != std::string::npos;
}
