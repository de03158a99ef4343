// SPDX-License-Identifier: GPL-3.0-or-later
#include "Start.h"

#include "Language.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether `platform`, a QT_QPA_PLATFORM value, names only platforms that need a display
// server: xcb and wayland (wayland-egl and its kin too), with or without their options,
// alone or as each other's fallback. An empty value leaves the choice to Qt, which takes
// one of them.
bool needsDisplayServer(const std::string& platform)
{
    size_t start = 0;
    do {
        const size_t end = std::min(platform.find(';', start), platform.size());
        const std::string entry = platform.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty() && name != "xcb" && !name.starts_with("wayland"))
            return false;
        start = end + 1;
    } while (start <= platform.size());
    return true;
}

bool holdsWaylandPlugin(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral("libqwayland*.so*")}, QDir::Files).isEmpty();
}

// Writes all of `text` to `fd`, as far as it can: there is nowhere to report a failure.
void writeBestEffort(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// While the application object is made, Qt's messages and whatever its platform plugins
// print to standard error are held back. If Qt cannot initialise a platform plugin, they
// are dropped and the program prints its own two lines and exits with 1, where Qt would
// abort. Once the application object stands, what was held back follows as it came.
class PlatformStart
{
public:
    // The one instance. It is never destroyed: a thread of Qt's may still be passing a
    // message through it when the program ends.
    static PlatformStart& instance()
    {
        static PlatformStart* const start = new PlatformStart;
        return *start;
    }

    void begin(const CommandLine& line, const DisplayEnvironment& environment)
    {
        const std::lock_guard lock(mutex_);
        line_ = &line;
        environment_ = environment;
        pluginFolders_ = platformPluginFolders();
        std::fflush(stderr);
        held_ = std::tmpfile();
        if (held_)
            savedError_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (savedError_ >= 0 && ::dup2(::fileno(held_), STDERR_FILENO) < 0) {
            ::close(savedError_);
            savedError_ = -1;
        }
        previous_ = qInstallMessageHandler(&PlatformStart::onMessage);
    }

    // A platform that started without a screen (linuxfb without a framebuffer) has no
    // place for a window: that is reported and the program exits.
    void requireScreen()
    {
        const std::lock_guard lock(mutex_);
        if (line_ && !QGuiApplication::primaryScreen())
            giveUp("no screen");
    }

    // Lets Qt's messages through again, after those held back. Once is enough.
    void end()
    {
        const std::lock_guard lock(mutex_);
        if (!line_)
            return;
        qInstallMessageHandler(previous_);
        line_ = nullptr;
        if (savedError_ >= 0) {
            std::fflush(stderr);
            ::dup2(savedError_, STDERR_FILENO);
            ::close(savedError_);
            savedError_ = -1;
            std::rewind(held_);
            char buffer[4096];
            while (const size_t n = std::fread(buffer, 1, sizeof buffer, held_))
                writeBestEffort(STDERR_FILENO, std::string(buffer, n));
        }
        if (held_)
            std::fclose(held_);
        held_ = nullptr;
    }

private:
    PlatformStart() = default;

    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        PlatformStart& start = instance();
        QtMessageHandler previous;
        {
            const std::lock_guard lock(start.mutex_);
            if (start.line_ && type == QtFatalMsg)
                start.fail(message.toStdString());
            // QStandardPaths warns of a missing XDG_RUNTIME_DIR before any platform is
            // tried: that is never why no window opens.
            if (start.line_ && (type == QtWarningMsg || type == QtCriticalMsg) &&
                start.firstWarning_.empty() &&
                !message.startsWith(QLatin1String("QStandardPaths:")))
                start.firstWarning_ = message.toStdString();
            previous = start.previous_;
        }
        previous(type, context, message);
    }

    // Reports that no window can open, with Qt's first warning or else the first line of
    // its fatal message, and exits: Qt would abort and leave a core dump.
    [[noreturn]] void fail(const std::string& fatal)
    {
        const std::string warning =
            firstWarning_.empty() ? fatal.substr(0, fatal.find('\n')) : firstWarning_;
        giveUp(platformFailure(environment_, warning, pluginFolders_));
    }

    // Reports that no window can open for `reason`, and exits, without Qt's lines.
    [[noreturn]] void giveUp(const std::string& reason)
    {
        writeBestEffort(savedError_ >= 0 ? savedError_ : STDERR_FILENO,
                        line_->windowFailure(reason));
        ::_exit(1);
    }

    std::mutex mutex_;
    const CommandLine* line_ = nullptr; // while the application object is made
    DisplayEnvironment environment_;
    QStringList pluginFolders_;
    QtMessageHandler previous_ = nullptr;
    std::FILE* held_ = nullptr;
    int savedError_ = -1; // standard error itself, while it is held back
    std::string firstWarning_;
};

} // namespace

DisplayEnvironment DisplayEnvironment::current()
{
    return {environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
            environmentValue("WAYLAND_DISPLAY")};
}

std::optional<std::string> missingDisplay(const DisplayEnvironment& environment)
{
    if (!needsDisplayServer(environment.platform) || !environment.display.empty() ||
        !environment.waylandDisplay.empty())
        return std::nullopt;
    return "DISPLAY and WAYLAND_DISPLAY are not set";
}

std::string platformFailure(const DisplayEnvironment& environment, const std::string& qtWarning,
                            const QStringList& pluginFolders)
{
    if (!environment.waylandDisplay.empty() &&
        std::none_of(pluginFolders.begin(), pluginFolders.end(), holdsWaylandPlugin))
        return "Qt's Wayland plugin is not installed (package qt6-wayland)";
    return qtWarning;
}

QStringList platformPluginFolders()
{
    QStringList folders;
    if (const QString folder = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
        !folder.isEmpty())
        folders << folder;
    const auto platformsIn = [](const QString& folder) {
        return folder + QStringLiteral("/platforms");
    };
    for (const QString& folder :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << platformsIn(folder);
    folders << platformsIn(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    // Qt looks beside the program too.
    folders << platformsIn(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    return folders;
}

int startProgram(int argc, char** argv, const Program& program)
{
    // Names are printed as the user's locale prints them, and every text of the kit's
    // own, from the command line's on, is in the user's language.
    std::setlocale(LC_ALL, "");
    chooseLanguage();
    const CommandLine commandLine(argc, argv, program.syntax);
    if (const std::optional<int> code = commandLine.exitWithoutWindow(program.work))
        return *code;
    const DisplayEnvironment environment = DisplayEnvironment::current();
    if (const std::optional<std::string> reason = missingDisplay(environment)) {
        const std::string text = commandLine.windowFailure(*reason);
        std::fputs(text.c_str(), stderr);
        return 1;
    }
    PlatformStart::instance().begin(commandLine, environment);
    // Ended as soon as the application object stands, or should making it raise.
    const auto endStart = qScopeGuard([] { PlatformStart::instance().end(); });
    Application application(argc, argv);
    PlatformStart::instance().requireScreen();
    PlatformStart::instance().end();
    try {
        application.setTitle(program.title);
        application.setDesktopFileName(program.desktopFileName);
        program.startWindow(application, commandLine.files());
        return application.run();
    } catch (...) {
        return application.showLastResort();
    }
}

} // namespace platform
