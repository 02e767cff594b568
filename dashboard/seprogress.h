#pragma once

// The progress bar of a tile: a range, a position kept inside it, and its picture.

#include "dashboard/themepalette.h"

#include <QRect>

class QPainter;

namespace gaugeloft {

class TSEProgress {
public:
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }

    // Each setter stores its value, then keeps maximum >= minimum and the position inside.
    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value);

    // The part Paint fills in BarColor inside `rect`: empty when the position is the minimum
    // or the range is empty, else (position - min + 1) / (max - min + 1) * width wide,
    // rounded, at least 3, shrunk by one pixel on every side. The bar repaints only where
    // this changes.
    QRect FilledRect(const QRect& rect) const;

    // Paints into `rect`: all in BackColor, then FilledRect in BarColor.
    void Paint(QPainter& painter, const QRect& rect) const;

    TColor BackColor = 0;
    TColor BarColor = 0;

private:
    void Normalize();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};

} // namespace gaugeloft
