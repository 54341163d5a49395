#pragma once
// The picture the splash window and the About box share: the product title over a quiet
// gradient, drawn rather than shipped as an image.
#include <QPixmap>
#include <QString>

namespace nv {

// 279 x 275 design pixels, scaled for `devicePixelRatio`.
QPixmap BrandPicture(qreal devicePixelRatio = 1.0);
QString VersionText();  // "Version: x.y.z"

}  // namespace nv
