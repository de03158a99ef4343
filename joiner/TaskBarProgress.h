// SPDX-License-Identifier: GPL-3.0-or-later
// A long task's progress on the program's entry in the desktop's task bar or dock.
#pragma once

#include <QVariantMap>

// Sends the progress as the launcher entry Update signal of Unity's API
// (com.canonical.Unity.LauncherEntry) on the session bus, which KDE Plasma's task
// manager and several docks show. The entry is the program's desktop file
// (QGuiApplication::desktopFileName()). Nothing is sent without one, or without a
// session bus: none is started, and nothing waits for a reply.
class TaskBarProgress
{
public:
    TaskBarProgress() = default;
    // Takes the progress off the entry again, if any was shown.
    ~TaskBarProgress();
    TaskBarProgress(const TaskBarProgress&) = delete;
    TaskBarProgress& operator=(const TaskBarProgress&) = delete;

    // Shows `percent` (0 to 100) of the task done. The percent last given, or -1 (not
    // known), sends nothing.
    void setPercent(int percent);

private:
    bool send(const QVariantMap& properties) const;

    int percent_ = -1;     // the percent last asked to show
    bool visible_ = false; // whether the entry shows progress
};
