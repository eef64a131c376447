/*
 * Keeps an integer range and a position; each setter clamps the position and sets the bar's
 * fraction from them. Its width request is zero.
 */
#include "platform/controls/progressbar.h"

#include <algorithm>

ProgressBar::ProgressBar()
{
    update();
}

void ProgressBar::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    minimum = natural = 0;
}

void ProgressBar::SetMin(int value)
{
    min_ = value;
    // Raising the minimum above the maximum drags the maximum along.
    max_ = std::max(max_, min_);
    update();
}

void ProgressBar::SetMax(int value)
{
    max_ = value;
    min_ = std::min(min_, max_);
    update();
}

void ProgressBar::SetPosition(int value)
{
    position_ = value;
    update();
}

void ProgressBar::update()
{
    position_ = std::clamp(position_, min_, max_);
    const double span = max_ - min_;
    // With min 0, max 200 and position 50, the fraction is 0.25. An empty range gives 0.
    set_fraction(span > 0 ? (position_ - min_) / span : 0.0);
}
