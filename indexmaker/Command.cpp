#include "Command.h"

#include "Unit1.h"

#include "platform/Files.h"

const platform::CommandLine::Syntax& CommandSyntax()
{
    static const platform::CommandLine::Syntax syntax = {
        QStringLiteral("BRASKEL writes TALVERON.TXT, the index of a code list, beside the\n"
                       "list. With a layout option it indexes each LIST without a window and\n"
                       "prints each index's path; otherwise its window starts and indexes the\n"
                       "first LIST in the layout its check box starts with."),
        {
            {QStringLiteral("header-marked"),
             QStringLiteral("Index each LIST without a window: an entry begins with a line #Title# "
                            "and runs to the next.")},
            {QStringLiteral("quoted-title"),
             QStringLiteral("Index each LIST without a window: an entry begins with a line "
                            "\"Title\" and ends with a line .end.")},
        },
        QStringLiteral("LIST"),
        QStringLiteral("The code lists to index."),
    };
    return syntax;
}

std::optional<int> RunCommand(const platform::CommandLine& line)
{
    const bool headerMarked = line.isSet(QStringLiteral("header-marked"));
    const bool quotedTitle = line.isSet(QStringLiteral("quoted-title"));
    if (!headerMarked && !quotedTitle)
        return std::nullopt;
    if (headerMarked && quotedTitle)
        return line.usageError(QStringLiteral("--header-marked and --quoted-title exclude "
                                              "each other."));
    if (line.files().empty())
        return line.usageError(QStringLiteral("No LIST to index."));
    platform::Stream out = platform::Stream::output();
    int code = 0;
    // A list that fails is reported; the others are still indexed.
    for (const std::string& list : line.files()) {
        try {
            if (headerMarked)
                ScanHeaderMarkedList(list);
            else
                ScanQuotedTitleList(list);
            out.write(IndexPath(list) + "\n");
        } catch (...) {
            code = line.reportFailure(list);
        }
    }
    try {
        out.close();
    } catch (...) {
        code = line.reportFailure({});
    }
    return code;
}
