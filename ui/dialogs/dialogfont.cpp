/*
 * Copies the desktop's general font on each call, overriding only its point size.
 */
#include "ui/dialogs/dialogfont.h"

#include <QFontDatabase>

namespace gaugeloft {

QFont LayoutFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(kLayoutFontPoints);
    return font;
}

} // namespace gaugeloft
