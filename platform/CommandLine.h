// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the kit's programs. With an option that names its work, a program
// does that work without a window and exits; with --help or --version it prints and
// exits; without options its window starts, and the files named arrive as its first
// drop. All of it is decided before any application object exists, so that none of it
// needs a display. Qt's own options (-platform, -style, ...) are not taken; its
// environment variables are.
//
// Paths are the bytes that argv holds: QCoreApplication::arguments() decodes them
// through the locale and loses names that are not valid in it. Every name a message
// prints (the program's, an option's, a file's) is printed by printableName().
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CommandLine
{
public:
    // What a program takes besides --help and --version.
    struct Syntax
    {
        const char* name; // the command's own name, "plave": --version prints it, and
                          // messages name the program by it when argv names none
        QString description;
        QList<QCommandLineOption> options;
        QString files;     // what the usage line calls the files, say "FILE"; nothing
                           // when the program takes no files
        QString filesHelp; // what they are
    };

    CommandLine(int argc, char** argv, const Syntax& syntax);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    bool isSet(const QString& name) const { return parser_.isSet(name); }
    // An option's value, as bytes.
    std::string value(const QString& name) const;
    // The files named, as bytes, in their order.
    const std::vector<std::string>& files() const { return files_; }

    // The program's work without a window: `work` is given the command line when no
    // usage error was found, and returns the exit code when the command line names its
    // work, or nothing when the window is to start.
    using Work = std::function<std::optional<int>(const CommandLine&)>;
    // The exit code when no window is to start: 0 after --help or --version, 2 after a
    // usage error, 1 when they cannot be written, or what `work` returned. Nothing when
    // the window is to start.
    std::optional<int> exitWithoutWindow(const Work& work) const;

    // Reports a usage error (UTF-8 text) on standard error; returns its exit code, 2.
    int usageError(std::string_view message) const;
    // Reports "program: path: message" on standard error; returns the exit code of a
    // failure, 1.
    int fail(const std::string& path, const std::string& message) const;
    // Reports "program: path: warning: message" on standard error.
    void warn(const std::string& path, const std::string& message) const;
    // Reports the failure in flight (call it in a catch block) as fail() does, with its
    // message as the window's failure report shows it, on the file it names or else on
    // `path`; with neither, as "program: message".
    int reportFailure(const std::optional<std::string>& path = std::nullopt) const;

    // The two lines that tell that no window can open, and why.
    std::string windowFailure(const std::string& reason) const;

private:
    int writeHelp() const;
    int writeVersion() const;
    int print(const std::string& text) const;
    std::string parseError() const;

    int argc_;
    char** argv_;
    const char* name_;
    std::string program_; // as messages print it
    QCommandLineParser parser_;
    bool parsed_;
    std::vector<std::string> files_;
};

} // namespace platform
