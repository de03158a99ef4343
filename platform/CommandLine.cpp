#include "CommandLine.h"

#include "Exceptions.h"

#include <QCoreApplication>

#include <cstdio>

namespace platform {

namespace {

const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help and exit."));
const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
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

} // namespace

CommandLine::CommandLine(int argc, char** argv, const Syntax& syntax) : argc_(argc), argv_(argv)
{
    const std::string invoked = argc > 0 ? argv[0] : "";
    program_ = invoked.substr(invoked.rfind('/') + 1);
    parser_.setApplicationDescription(syntax.description);
    parser_.addOption(helpOption);
    parser_.addOption(versionOption);
    parser_.addOptions(syntax.options);
    if (!syntax.files.isEmpty())
        parser_.addPositionalArgument(syntax.files, syntax.filesHelp,
                                      QStringLiteral("[%1...]").arg(syntax.files));
    parsed_ = parser_.parse(byteArguments(argc, argv));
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
        return usageError(parser_.errorText());
    if (parser_.isSet(helpOption)) {
        // The usage line names the program as it was started.
        int argc = argc_;
        const QCoreApplication application(argc, argv_);
        std::fputs(parser_.helpText().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (parser_.isSet(versionOption)) {
        std::printf("%s %s\n", program_.c_str(), KIT_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return work(*this);
}

int CommandLine::usageError(const QString& message) const
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_.c_str(),
                 message.toLocal8Bit().constData(), program_.c_str());
    return 2;
}

int CommandLine::fail(const std::string& path, const std::string& message) const
{
    std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), path.c_str(), message.c_str());
    return 1;
}

int CommandLine::reportFailure(const std::string& path) const
{
    const Failure failure = describeFailure(std::current_exception());
    return fail(failure.path.empty() ? path : failure.path, failure.message + ".");
}

} // namespace platform
