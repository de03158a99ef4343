#include "Command.h"

#include "Unit1.h"

#include "platform/Files.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Progress on standard error, where it is a terminal that the joined bytes do not go to:
// the share done, or the bytes done while the total is not known ahead. Sets `shown` once
// it has written a line.
JoinProgress progressOnTerminal(const std::string& output, bool& shown)
{
    if (!::isatty(STDERR_FILENO) || (output == "-" && ::isatty(STDOUT_FILENO)))
        return {};
    return [&shown, last = -2](std::uint64_t copied, std::uint64_t total) mutable {
        const int percent = ProgressStep(copied, total, 100);
        if (percent >= 0 && percent == last)
            return true;
        last = percent;
        if (percent >= 0)
            std::fprintf(stderr, "\rplave: %3d%% (%llu of %llu MiB)\033[K", percent,
                         static_cast<unsigned long long>(copied / MiB),
                         static_cast<unsigned long long>(total / MiB));
        else
            std::fprintf(stderr, "\rplave: %llu MiB\033[K",
                         static_cast<unsigned long long>(copied / MiB));
        shown = true;
        return true;
    };
}

} // namespace

const platform::CommandLine::Syntax& CommandSyntax()
{
    static const platform::CommandLine::Syntax syntax = {
        "plave",
        QStringLiteral("PLAVE joins files byte for byte, in the order given. With --output it\n"
                       "joins without a window; otherwise its window starts and lists the\n"
                       "FILEs."),
        {
            {{QStringLiteral("o"), QStringLiteral("output")},
             QStringLiteral("Join the FILEs into OUT, without a window. OUT - is standard "
                            "output, written as it stands."),
             QStringLiteral("OUT")},
            {{QStringLiteral("f"), QStringLiteral("force")},
             QStringLiteral("Replace OUT if it exists.")},
        },
        QStringLiteral("FILE"),
        QStringLiteral("The files to join, in order. A FILE - is standard input; ./- names a "
                       "file called -."),
    };
    return syntax;
}

std::optional<int> RunCommand(const platform::CommandLine& line)
{
    if (!line.isSet(QStringLiteral("output"))) {
        if (line.isSet(QStringLiteral("force")))
            return line.usageError("--force goes with --output.");
        return std::nullopt;
    }
    if (line.files().empty())
        return line.usageError("No FILE to join.");
    const std::string output = line.value(QStringLiteral("output"));
    bool shown = false;
    const auto clearProgress = [&shown] {
        if (std::exchange(shown, false))
            std::fputs("\r\033[K", stderr);
    };
    try {
        // Standard output is written as it stands: there is nothing there to keep.
        if (output != "-" && !line.isSet(QStringLiteral("force")) && platform::FileExists(output))
            return line.fail(output, "exists; --force replaces it.");
        JoinFiles(line.files(), output, progressOnTerminal(output, shown));
        clearProgress();
        return 0;
    } catch (...) {
        clearProgress();
        return line.reportFailure(output);
    }
}
