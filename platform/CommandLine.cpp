// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Exceptions.h"
#include "Files.h"
#include "Text.h"

#include <QStringList>

#include <cstdio>

namespace platform {

namespace {

const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help and exit."));
const QCommandLineOption versionOption({QStringLiteral("V"), QStringLiteral("version")},
                                       QStringLiteral("Show the version and exit."));

// The arguments with every byte kept: Latin-1 maps each byte to one character and back.
QStringList byteArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);
    return arguments;
}

std::string bytes(const QString& argument)
{
    return argument.toLatin1().toStdString();
}

// An option's name in a usage message: in quotes when it prints as it is, else in the
// shell's quoting that printableName() gives it.
std::string optionName(const QString& name)
{
    const std::string raw = bytes(name);
    const std::string printed = printableName(raw);
    return printed == raw ? "'" + raw + "'" : printed;
}

void writeError(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

CommandLine::CommandLine(int argc, char** argv, const Syntax& syntax)
    : argc_(argc), argv_(argv), name_(syntax.name)
{
    const std::string invoked = argc > 0 ? argv[0] : "";
    const std::string base = invoked.substr(invoked.rfind('/') + 1);
    program_ = printableName(base.empty() ? name_ : base);
    parser_.setApplicationDescription(syntax.description);
    parser_.addOption(helpOption);
    parser_.addOption(versionOption);
    parser_.addOptions(syntax.options);
    if (!syntax.files.isEmpty())
        parser_.addPositionalArgument(syntax.files, syntax.filesHelp,
                                      QStringLiteral("[%1...]").arg(syntax.files));
    // The first argument names the program; with none at all, it goes by its own name.
    parsed_ = parser_.parse(argc > 0 ? byteArguments(argc, argv)
                                     : QStringList{QString::fromLatin1(name_)});
    for (const QString& file : parser_.positionalArguments())
        files_.push_back(bytes(file));
}

std::string CommandLine::value(const QString& name) const
{
    return bytes(parser_.value(name));
}

std::optional<int> CommandLine::exitWithoutWindow(const Work& work) const
{
    if (!parsed_)
        return usageError(parseError());
    if (parser_.isSet(helpOption))
        return writeHelp();
    if (parser_.isSet(versionOption))
        return writeVersion();
    return work(*this);
}

// Qt's texts name an option by the Latin-1 reading of its bytes, which would reach the
// terminal in the wrong encoding: unknown options are named from their bytes. Qt's other
// errors name only options of the program's own.
std::string CommandLine::parseError() const
{
    const QStringList unknown = parser_.unknownOptionNames();
    const QString text = parser_.errorText();
    if (unknown.isEmpty() || !text.startsWith(QStringLiteral("Unknown option")))
        return bytes(text);
    if (unknown.size() == 1)
        return "Unknown option " + optionName(unknown.first()) + ".";
    std::string names;
    for (const QString& name : unknown)
        names += (names.empty() ? "" : ", ") + optionName(name);
    return "Unknown options: " + names + ".";
}

int CommandLine::writeHelp() const
{
    // Without an application object, Qt's usage line names no program: it is named here
    // as it was started.
    std::string help = parser_.helpText().toStdString();
    const std::string unnamed = "<executable_name>";
    const std::string invoked = argc_ > 0 && *argv_[0] ? argv_[0] : name_;
    if (const size_t at = help.find(unnamed); at != std::string::npos)
        help.replace(at, unnamed.size(), printableName(invoked));
    return print(help);
}

int CommandLine::writeVersion() const
{
    return print(std::string(name_) + " " + KIT_VERSION +
                 "\n"
                 "Copyright (C) 2026 the Talveron Kit maintainers.\n"
                 "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n");
}

// Writes `text` to standard output, whose failure (a full disk, a closed stream) is
// reported as any other. Returns the exit code.
int CommandLine::print(const std::string& text) const
{
    try {
        Stream out = Stream::output();
        out.write(text);
        out.close();
        return 0;
    } catch (...) {
        return reportFailure();
    }
}

int CommandLine::usageError(std::string_view message) const
{
    writeError(program_ + ": " + std::string(message) + "\nTry '" + program_ +
               " --help' for more information.\n");
    return 2;
}

int CommandLine::fail(const std::string& path, const std::string& message) const
{
    writeError(program_ + ": " + printableName(path) + ": " + message + "\n");
    return 1;
}

void CommandLine::warn(const std::string& path, const std::string& message) const
{
    fail(path, "warning: " + message);
}

int CommandLine::reportFailure(const std::optional<std::string>& path) const
{
    const Failure failure = describeFailure(std::current_exception());
    const std::string message = failure.message + ".";
    if (const std::optional<std::string>& file = failure.path ? failure.path : path)
        return fail(*file, message);
    writeError(program_ + ": " + message + "\n");
    return 1;
}

std::string CommandLine::windowFailure(const std::string& reason) const
{
    return program_ + ": cannot open a window: " + reason + "\nTry '" + program_ +
           " --help' for the command line.\n";
}

} // namespace platform
