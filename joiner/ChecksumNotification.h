// SPDX-License-Identifier: GPL-3.0-or-later
// The word to the desktop after a join whose checksums all matched: in the window a match
// shows nothing, so without it a verified join looks like one that no checksum file
// applied to.
#pragma once

#include <QString>
#include <QVariantList>

#include <string>
#include <string_view>
#include <vector>

// The arguments of org.freedesktop.Notifications.Notify that tell that the join into
// `output` matched the checksum files `checksumFiles` (their paths, in the order they
// were read), for the program whose desktop file name is `appId`: app name "PLAVE",
// replaces_id 0, app icon `appId`, summary the output's file name, body the text of the
// match with the checksum files' names, no actions, hints {"desktop-entry": appId},
// expire_timeout -1 (the server's choice). Names are printed as messages print them;
// the body, which servers may read as markup, has "&", "<" and ">" escaped.
QVariantList ChecksumsMatchedNotification(const QString& appId, std::string_view output,
                                          const std::vector<std::string>& checksumFiles);

// Sends that notification for this program (QGuiApplication::desktopFileName()) on the
// session bus, without waiting for a reply. Nothing is sent without a desktop file name
// (tests and tools that make no program) or without an announced session bus.
void NotifyChecksumsMatched(std::string_view output, const std::vector<std::string>& checksumFiles);
