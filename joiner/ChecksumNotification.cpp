// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChecksumNotification.h"

#include "SessionBus.h"

#include "platform/Language.h"
#include "platform/Text.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>

namespace {

// The name of the file at `path`, without its folder, as messages print it.
QString shownName(std::string_view path)
{
    return QString::fromStdString(platform::printableName(platform::namePart(path)));
}

// `text` with "&", "<" and ">" written as the markup that servers may read in a body
// writes them.
QString markupEscaped(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

} // namespace

QVariantList ChecksumsMatchedNotification(const QString& appId, std::string_view output,
                                          const std::vector<std::string>& checksumFiles)
{
    QStringList names;
    for (const std::string& file : checksumFiles)
        names << shownName(file);
    const QString body = markupEscaped(platform::translated("PLAVE", "ﾁｪｯｸｻﾑが一致しました: %1")
                                           .arg(names.join(QStringLiteral(", "))));
    return {QStringLiteral("PLAVE"),
            QVariant::fromValue(std::uint32_t{0}),
            appId,
            shownName(output),
            body,
            QStringList(),
            QVariantMap{{QStringLiteral("desktop-entry"), appId}},
            QVariant::fromValue(std::int32_t{-1})};
}

void NotifyChecksumsMatched(std::string_view output, const std::vector<std::string>& checksumFiles)
{
    const QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        return;
    std::optional<QDBusConnection> bus = AnnouncedSessionBus();
    if (!bus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call.setArguments(ChecksumsMatchedNotification(id, output, checksumFiles));
    // A call sent, not made: its reply (the notification's id) is of no use here.
    bus->send(call);
}
