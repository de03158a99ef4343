// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include "Unit1.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <set>

// The syntax is built once, as a function-local static, so the reference returned stays valid for
// the whole run.
const platform::CommandLine::Syntax& CommandSyntax()
{
    static const platform::CommandLine::Syntax syntax = {
        "braskel",
        QStringLiteral("BRASKEL writes TALVERON.TXT, the index of a code list, beside the\n"
                       "list. With a layout option it indexes each LIST without a window and\n"
                       "prints each index's path; otherwise its window starts, its check box\n"
                       "follows the layout of the first LIST, and that LIST is indexed.\n"
                       "Lists are read by CR line ends (CR or CR LF); a list with LF line\n"
                       "ends alone is one line."),
        {
            {QStringLiteral("header-marked"),
             QStringLiteral("Index each LIST without a window: an entry begins with a line #Title# "
                            "and runs to the next.")},
            {QStringLiteral("quoted-title"),
             QStringLiteral("Index each LIST without a window: an entry begins with a line "
                            "\"Title\" and ends with a line .end.")},
        },
        QStringLiteral("LIST"),
        QStringLiteral("The code lists to index. Two lists of one folder would share its "
                       "index: the second is refused."),
    };
    return syntax;
}

// Nothing is returned when neither option is set, which leaves the start to the window. With both
// options set, or with no LIST, only the usage error's code is returned. Otherwise each list is
// indexed in turn and its index path is printed.
std::optional<int> RunCommand(const platform::CommandLine& line)
{
    const bool headerMarked = line.isSet(QStringLiteral("header-marked"));
    const bool quotedTitle = line.isSet(QStringLiteral("quoted-title"));
    if (!headerMarked && !quotedTitle)
        return std::nullopt;
    if (headerMarked && quotedTitle)
        return line.usageError("--header-marked and --quoted-title exclude each other.");
    if (line.files().empty())
        return line.usageError("No LIST to index.");
    platform::Stream out = platform::Stream::output();
    // The code of the latest failure is kept: a later list that succeeds leaves it as it is.
    int code = 0;
    // The folders whose index this run wrote: a later list there would replace it.
    std::set<platform::FileId> written;
    for (const std::string& list : line.files()) {
        platform::FileId folder{};
        const auto refuseWritten = [&](const std::string& index) {
            folder = platform::folderIdOf(index);
            if (written.contains(folder))
                throw platform::Exception(platform::printableName(index) +
                                          " was written by an earlier LIST of this run");
        };
        const auto warnOfLF = [&] {
            line.warn(list,
                      "no CR in the list, so its LF line ends are read as bytes of one line.");
        };
        try {
            // No NoEntries is passed, so the default applies. A list with no entry writes an empty
            // index, unless an index with bytes already stands there, which raises ENoEntries.
            const ScanResult scan = headerMarked ? ScanHeaderMarkedList(list, refuseWritten)
                                                 : ScanQuotedTitleList(list, refuseWritten);
            // A folder counts as written only once its scan has returned. A list that fails after
            // the check leaves its folder open to a later list.
            written.insert(folder);
            if (scan.lfWithoutCR)
                warnOfLF();
            if (scan.empty)
                line.warn(list, std::string("no entry in the ") +
                                    (headerMarked ? "header-marked" : "quoted-title") +
                                    " layout, so the index is empty.");
            out.write(scan.indexPath + "\n");
        } catch (const ENoEntries& failure) {
            // The LF line ends tell why the list has no entry.
            if (failure.lfWithoutCR())
                warnOfLF();
            code = line.reportFailure(list);
        } catch (...) {
            // A list that fails is reported; the others are still indexed.
            code = line.reportFailure(list);
        }
    }
    // Closing the output can still fail. That failure is reported without a list's name and sets
    // the exit code.
    try {
        out.close();
    } catch (...) {
        code = line.reportFailure();
    }
    return code;
}
