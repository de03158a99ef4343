// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskBarProgress.h"

#include "SessionBus.h"

#include <QDBusMessage>
#include <QGuiApplication>

TaskBarProgress::~TaskBarProgress()
{
    if (visible_)
        send({{QStringLiteral("progress-visible"), false}});
}

void TaskBarProgress::setPercent(int percent)
{
    // Negative steps, such as ProgressStep's -1 while the total is unknown, and repeats of the
    // last percent send nothing.
    if (percent < 0 || percent == percent_)
        return;
    // Recorded before sending, so a failed send is not retried for the same percent.
    percent_ = percent;
    // The entry takes a fraction, not a percent: 42 is sent as 0.42.
    const QVariantMap properties{{QStringLiteral("progress"), percent / 100.0},
                                 {QStringLiteral("progress-visible"), true}};
    // Only a delivered signal marks the entry as showing, which the destructor checks before
    // hiding the progress.
    if (send(properties))
        visible_ = true;
}

bool TaskBarProgress::send(const QVariantMap& properties) const
{
    const QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        return false;
    std::optional<QDBusConnection> bus = AnnouncedSessionBus();
    if (!bus)
        return false;
    // The sender's object: the id as a path, org.example.App as /org/example/App.
    QString path = QLatin1Char('/') + id;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QStringLiteral("application://") + id + QStringLiteral(".desktop") << properties;
    return bus->send(signal);
}
