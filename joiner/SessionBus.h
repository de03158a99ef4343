// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's session bus, over which PLAVE tells the desktop how a join goes.
#pragma once

#include <QDBusConnection>

#include <optional>

// The session bus, when one has been announced (DBUS_SESSION_BUS_ADDRESS, or the bus in
// XDG_RUNTIME_DIR) and is reached; nothing otherwise. None is ever started: libdbus would
// try to start one for the X display (autolaunch), which waits and leaves a daemon
// behind.
std::optional<QDBusConnection> AnnouncedSessionBus();
