// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionBus.h"

#include <QFileInfo>

std::optional<QDBusConnection> AnnouncedSessionBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without DBUS_SESSION_BUS_ADDRESS or a "bus" entry in XDG_RUNTIME_DIR, sessionBus() is never
    // called, so libdbus gets no chance to autolaunch.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An announced bus that cannot be reached also yields nothing.
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}
