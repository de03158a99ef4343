// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's icon, one 32x32 picture of 16 colours, at the sizes a desktop asks for.
#pragma once

#include <QImage>

#include "KitIcon.xpm"

namespace platform {

// The icon at `size` pixels square, the same picture at every size: drawn larger pixel
// for pixel, without smoothing, so that no edge blurs; drawn smaller smoothed, where
// dropping pixels would drop the picture's one-pixel lines.
inline QImage kitIconImage(int size)
{
    static const QImage picture(kitIconXpm); // read once, whatever the sizes asked
    return picture.scaled(size, size, Qt::IgnoreAspectRatio,
                          size < picture.width() ? Qt::SmoothTransformation
                                                 : Qt::FastTransformation);
}

} // namespace platform
