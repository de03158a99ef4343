// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time tool: writes the kit's icon as a PNG, scaled by a whole factor, so that
// every pixel stays a sharp square.
//
//   kit_icon_png FACTOR OUTPUT
#include <QImage>
#include <QString>

#include <cstdio>

#include "platform/KitIcon.h"

int main(int argc, char* argv[])
{
    bool isNumber = false;
    const int factor = argc == 3 ? QString::fromLatin1(argv[1]).toInt(&isNumber) : 0;
    if (!isNumber || factor < 1 || factor > 16) {
        std::fputs("usage: kit_icon_png FACTOR OUTPUT (FACTOR 1 to 16)\n", stderr);
        return 2;
    }
    const QImage icon = platform::kitIconImage(32 * factor);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "kit_icon_png: %s: cannot write the icon\n", argv[2]);
        return 1;
    }
    return 0;
}
