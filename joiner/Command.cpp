// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include "Unit1.h"

#include "platform/Files.h"
#include "platform/Language.h"
#include "platform/Text.h"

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
        const QString text =
            percent >= 0 ? platform::translated("PLAVE", "%1% (%2 of %3 MiB)")
                               .arg(QStringLiteral("%1").arg(percent, 3),
                                    QString::number(copied / MiB), QString::number(total / MiB))
                         : platform::translated("PLAVE", "%1 MiB").arg(copied / MiB);
        std::fprintf(stderr, "\rplave: %s\033[K", text.toUtf8().constData());
        shown = true;
        return true;
    };
}

// A finding's line, the name of the file it concerns printed as names are.
std::string findingText(const SplitFinding& finding)
{
    return SplitFindingText(finding.kind, platform::printableName(finding.name())) + ".";
}

// The usage error's exit code where the options do not go together, else nothing; sets
// `report` to the digest --hash asks for.
std::optional<int> refuseWrongOptions(const platform::CommandLine& line,
                                      std::optional<HashKind>& report)
{
    if (!line.isSet(QStringLiteral("output"))) {
        for (const char* option : {"force", "force-parts", "hash"})
            if (line.isSet(QString::fromLatin1(option)))
                return line.usageError("--" + std::string(option) + " goes with --output.");
        return std::nullopt;
    }
    if (line.files().empty())
        return line.usageError("No FILE to join.");
    if (line.isSet(QStringLiteral("hash"))) {
        report = HashKindNamed(line.value(QStringLiteral("hash")));
        if (!report || *report == HashKind::sha512)
            return line.usageError("--hash takes crc32, md5, sha1 or sha256.");
    }
    return std::nullopt;
}

// Prints the line sha256sum prints for `output` whose digest is `digest`: on standard
// output, or on standard error where the output is standard output, so that it cannot
// mix with the bytes.
void printDigest(const std::string& digest, const std::string& output)
{
    const std::string text = SumsLine(digest, output) + "\n";
    if (output == "-") {
        std::fputs(text.c_str(), stderr);
        return;
    }
    platform::Stream out = platform::Stream::output();
    out.write(text);
    out.close();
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
            {QStringLiteral("force-parts"),
             QStringLiteral("Join the parts of a split file even when one is missing, out of "
                            "place or cut short.")},
            {QStringLiteral("hash"),
             QStringLiteral("After the join, print OUT's ALGO digest (crc32, md5, sha1 or "
                            "sha256) as sha256sum prints it; on standard error with -o -."),
             QStringLiteral("ALGO")},
        },
        QStringLiteral("FILE"),
        QStringLiteral("The files to join, in order. A FILE - is standard input; ./- names a "
                       "file called -."),
    };
    return syntax;
}

std::optional<int> RunCommand(const platform::CommandLine& line)
{
    std::optional<HashKind> report;
    if (const std::optional<int> wrong = refuseWrongOptions(line, report))
        return wrong;
    if (!line.isSet(QStringLiteral("output")))
        return std::nullopt;
    const std::string output = line.value(QStringLiteral("output"));
    bool shown = false;
    const auto clearProgress = [&shown] {
        if (std::exchange(shown, false))
            std::fputs("\r\033[K", stderr);
    };
    try {
        // The parts of a split set are checked before anything is written.
        SplitSetFiles split = LookAtSplitSet(line.files());
        if (!line.isSet(QStringLiteral("force-parts")) && !split.findings.empty()) {
            for (const SplitFinding& finding : split.findings)
                line.fail(finding.path, findingText(finding));
            return 1;
        }
        // Standard output is written as it stands: there is nothing there to keep.
        if (output != "-" && !line.isSet(QStringLiteral("force")) && platform::FileExists(output))
            return line.fail(output, "exists; --force replaces it.");
        split.checks.report = report;
        const std::optional<JoinResult> joined =
            JoinFiles(line.files(), output, progressOnTerminal(output, shown), split.checks);
        clearProgress();
        if (joined && joined->digest)
            printDigest(*joined->digest, output);
        return 0;
    } catch (const EChecksumMismatch& mismatch) {
        clearProgress();
        return line.fail(mismatch.path().value_or(output),
                         ChecksumMismatchText(platform::printableName(mismatch.name())) + ".");
    } catch (...) {
        clearProgress();
        return line.reportFailure(output);
    }
}
