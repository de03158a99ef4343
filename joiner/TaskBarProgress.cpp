// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskBarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// Whether a session bus has been announced. Without one, libdbus would try to start a
// bus for the X display (autolaunch), which waits and leaves a daemon behind.
bool sessionBusAnnounced()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

TaskBarProgress::~TaskBarProgress()
{
    if (visible_)
        send({{QStringLiteral("progress-visible"), false}});
}

void TaskBarProgress::setPercent(int percent)
{
    if (percent < 0 || percent == percent_)
        return;
    percent_ = percent;
    const QVariantMap properties{{QStringLiteral("progress"), percent / 100.0},
                                 {QStringLiteral("progress-visible"), true}};
    if (send(properties))
        visible_ = true;
}

bool TaskBarProgress::send(const QVariantMap& properties) const
{
    const QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty() || !sessionBusAnnounced())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The sender's object: the id as a path, org.example.App as /org/example/App.
    QString path = QLatin1Char('/') + id;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QStringLiteral("application://") + id + QStringLiteral(".desktop") << properties;
    return bus.send(signal);
}
