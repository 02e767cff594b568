/*
 * Keeps a bar's range and position consistent after each setter and turns them into pixels, with
 * Paint drawing the rectangle FilledRect reports.
 */
#include "dashboard/seprogress.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace gaugeloft {

void TSEProgress::SetMin(int value)
{
    m_min = value;
    Normalize();
}

void TSEProgress::SetMax(int value)
{
    m_max = value;
    Normalize();
}

void TSEProgress::SetPosition(int value)
{
    m_position = value;
    Normalize();
}

void TSEProgress::Normalize()
{
    // The range is settled first because std::clamp needs a low bound no greater than the high
    // one.
    if (m_max < m_min)
        m_max = m_min;
    m_position = std::clamp(m_position, m_min, m_max);
}

QRect TSEProgress::FilledRect(const QRect& rect) const
{
    if (m_position == m_min || m_min == m_max)
        return {};
    // Position 50 of 0 to 100 in 128 pixels: 51 / 101 * 128 is 64.6, so 65, and 63 after the
    // inset.
    const double part = (double(m_position) - m_min + 1) / (double(m_max) - m_min + 1);
    const int width = std::max(3, int(std::nearbyint(part * rect.width())));
    const QRect filled = QRect(rect.left(), rect.top(), width, rect.height()).adjusted(1, 1, -1, -1);
    return filled.isValid() ? filled : QRect();
}

void TSEProgress::Paint(QPainter& painter, const QRect& rect) const
{
    painter.fillRect(rect, ToQColor(BackColor));
    const QRect filled = FilledRect(rect);
    if (!filled.isEmpty())
        painter.fillRect(filled, ToQColor(BarColor));
}

} // namespace gaugeloft
