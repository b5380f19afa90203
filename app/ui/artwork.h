// The program's pictures, drawn for it: the application icon and the About page's picture.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace demojol {

// A retail scale on a blue tile, in the sizes a window manager asks for.
QIcon applicationIcon();

// The About page's picture, 300 x 143 pixels.
QPixmap aboutPicture();

}  // namespace demojol
