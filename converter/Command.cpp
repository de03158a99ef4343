// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include "Unit1.h"

#include "platform/Files.h"

const platform::CommandLine::Syntax& CommandSyntax()
{
    // Built once, on the first call, and the same object is returned by every later call.
    static const platform::CommandLine::Syntax syntax = {
        "ruxmod",
        QStringLiteral("RUXMOD rewrites Super Famicom work-RAM codes as PS-PAR lines. With\n"
                       "--convert it converts standard input to standard output without a\n"
                       "window; otherwise its window starts."),
        {
            {QStringLiteral("convert"),
             QStringLiteral("Convert standard input to standard output: each line that holds a "
                            "code is rewritten, every other byte is kept, line ends too.")},
        },
        {},
        {},
    };
    return syntax;
}

std::optional<int> RunCommand(const platform::CommandLine& line)
{
    // This check comes before the one for --convert, so a file name is refused even alongside
    // --convert instead of being ignored.
    if (!line.files().empty())
        return line.usageError("RUXMOD takes no files: it converts standard input with --convert.");
    // Without --convert there is no exit code, and the caller starts the window.
    if (!line.isSet(QStringLiteral("convert")))
        return std::nullopt;
    try {
        platform::Stream in = platform::Stream::input();
        platform::Stream out = platform::Stream::output();
        // ConvertText keeps reading until the read returns 0, and hands on output in blocks.
        ConvertText([&in](char* buffer, size_t size) { return in.read(buffer, size); },
                    [&out](std::string_view bytes) { out.write(bytes); });
        // Closing inside the try means an exception from it is reported as a failure rather than
        // exit code 0.
        out.close();
        return 0;
    } catch (...) {
        // Any exception from opening, reading, converting or writing ends here.
        return line.reportFailure();
    }
}
