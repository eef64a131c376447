#pragma once
#include <gtkmm.h>

// A smooth progress bar with a range; a position outside it is clamped. Its
// width is its size request, however wide the theme would draw a bar.
class ProgressBar : public Gtk::ProgressBar {
public:
    ProgressBar();
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value);

protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;

private:
    void update();
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};
