// SPDX-License-Identifier: GPL-3.0-or-later
// Starting one of the kit's programs: its command line first, then its window. Where no
// window can open (no display server named, no platform plugin that Qt can initialise, a
// platform without a screen), the program says so in two lines and exits with 1, instead
// of Qt's abort and core dump or a crash.
#pragma once

#include "Application.h"
#include "CommandLine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What main() hands startProgram(): the program's names, its command line and its window.
struct Program
{
    QString title;           // the application title, "PLAVE"
    QString desktopFileName; // the reverse-DNS id of its menu entry and Wayland app id
    const CommandLine::Syntax& syntax;
    CommandLine::Work work; // its work without a window
    // Creates the main form, given the files named on the command line.
    std::function<void(Application& application, const std::vector<std::string>& files)>
        startWindow;
};

// A program's main(): does the work the command line names, or runs the window. Returns
// the exit code.
int startProgram(int argc, char** argv, const Program& program);

// What decides where a window opens: QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY, each
// empty when unset.
struct DisplayEnvironment
{
    std::string platform;
    std::string display;
    std::string waylandDisplay;

    static DisplayEnvironment current();
};

// Why no window can open, known before Qt is asked: Qt would look only for an X11 or a
// Wayland server (QT_QPA_PLATFORM unset, or naming xcb or wayland alone or as each other's
// fallback) and neither DISPLAY nor WAYLAND_DISPLAY names one. Nothing where Qt is to try.
std::optional<std::string> missingDisplay(const DisplayEnvironment& environment);

// Why no window opened once Qt could not initialise a platform plugin: with
// WAYLAND_DISPLAY set and no Wayland plugin in any of `pluginFolders`, that the plugin is
// not installed; otherwise `qtWarning`, the first warning Qt gave.
std::string platformFailure(const DisplayEnvironment& environment, const std::string& qtWarning,
                            const QStringList& pluginFolders);

// The folders Qt looks for its platform plugins in, in its order.
QStringList platformPluginFolders();

} // namespace platform
