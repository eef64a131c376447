#pragma once
// Small controls the windows are built from, with the behaviour the program
// relies on: black panels, clickable pictures, progress bars that clamp their
// position to their range, and a one-shot-capable timer.
#include <gtkmm.h>

#include <string>

// Adds CSS rules to one widget.
void add_style(Gtk::Widget& widget, const std::string& css);

// Applies a font (Tahoma, falling back to the system's sans) of the given
// pixel height; colour is a CSS colour or empty.
void set_font(Gtk::Widget& widget, int pixel_height, bool bold = false,
              const std::string& colour = {}, bool underline = false);

// Places a widget at (left, top) in a fixed container; width and height of 0
// leave the widget at its natural size. A button or FixedLabel given both
// keeps that size whatever the font: see fit_texts().
void place(Gtk::Fixed& parent, Gtk::Widget& child, int left, int top, int width = 0, int height = 0);

// Fits the text of the buttons and fixed labels placed in the window into
// their designed sizes: the font is made a little smaller where the
// machine's font runs wider than the designed one; a button's text that
// still does not fit is cut short, whole in its tooltip. Called once the
// window is put together, before it is first shown.
void fit_texts(Gtk::Widget& window);

// A label of a fixed, designed size: it takes that size (its size request)
// whatever its text needs, and text that does not fit is cut at its edges.
class FixedLabel : public Gtk::Label {
public:
    using Gtk::Label::Label;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
};

// Paints a widget's background.
void set_background(Gtk::Widget& widget, const std::string& colour);

// A panel: a box with its own background that children are placed in. Like
// a form's panel it can be made narrower than its controls reach: they are
// cut at its edge, and the window holding it can shrink past them.
class Panel : public Gtk::EventBox {
public:
    explicit Panel(const std::string& colour = {});
    Gtk::Fixed& area() { return area_; }

private:
    class Area : public Gtk::Fixed {
    protected:
        void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    };
    Area area_;
};

// A control clicked with the mouse, and, once focusable, with Enter or the
// space bar; to assistive technologies a push button (or the role given)
// named by its accessible name, with a "click" action. Every way in runs
// the same signal_click().
class Clickable : public Gtk::EventBox {
public:
    sigc::signal<void()>& signal_click() { return click_; }
    // What the keyboard and the accessible action do.
    void Click() { click_.emit(); }

protected:
    // A derived class's constructor names the type: Glib::ObjectBase(type_name).
    static constexpr const char* type_name = "KormoClickable";
    Clickable();
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    sigc::signal<void()> click_;
};

// A picture that can be clicked (left button pressed and released over it)
// and reports pointer moves over it, the pointer's arrival included. A
// disabled picture gets neither.
class Picture : public Clickable {
public:
    Picture();
    void set_picture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);
    sigc::signal<void()>& signal_mouse_move() { return mouse_move_; }

protected:
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_enter_notify_event(GdkEventCrossing* event) override;

private:
    Gtk::Image image_;
    bool pressed_ = false;
    sigc::signal<void()> mouse_move_;
};

// A scroll bar that moves in whole steps. The arrow keys, its arrow buttons
// and presses in the track move it one step at a time; a held press repeats,
// in the track until the thumb reaches the pointer; the thumb can be
// dragged. It takes the keyboard focus like the other controls. A press ends
// as soon as a modal window opens over it: the release then goes to that
// window, and the repeat must not run on by itself.
class ScrollBar : public Gtk::Scrollbar {
public:
    explicit ScrollBar(const Glib::RefPtr<Gtk::Adjustment>& range);
    // Ends a press and its repeat.
    void EndPress();

protected:
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_change_value(Gtk::ScrollType scroll, double new_value) override;
    bool on_key_press_event(GdkEventKey* event) override;
    void on_grab_notify(bool was_grabbed) override;
    void on_unmap() override;

private:
    enum class Part { none, back, forward, track, thumb };
    Part part_at(double x) const;
    void move_to(double value);
    // One step of the held press; false once it has ended.
    bool step();
    bool start_repeating();

    Part pressed_ = Part::none;
    guint button_ = 0;
    int direction_ = 0;
    double pointer_x_ = 0;
    double drag_x_ = 0;
    double drag_value_ = 0;
    sigc::connection repeat_;
};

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

// A timer firing every Interval milliseconds while Enabled. Its connection
// is a member, so it cannot outlive its window.
class Timer {
public:
    Timer(unsigned interval_ms, bool enabled);
    ~Timer();
    bool Enabled() const { return connection_.connected(); }
    void SetEnabled(bool on);
    sigc::signal<void()>& signal_timer() { return timer_; }

private:
    bool fire();
    unsigned interval_;
    sigc::connection connection_;
    sigc::signal<void()> timer_;
};

// A tab sheet of a page control: its page and its caption (the tab label).
// signal_show() fires whenever the sheet is shown: when its window first
// appears with it as the active page, and when it becomes the active page.
// A long caption is shown cut short, whole in the tab's tooltip, so that an
// address of any length leaves the window its size.
class TabSheet : public Gtk::Box {
public:
    explicit TabSheet(const std::string& caption);
    std::string Caption() const { return label_.get_text(); }
    void SetCaption(const std::string& caption);
    Gtk::Label& TabLabel() { return label_; }
    sigc::signal<void()>& signal_show() { return show_; }

    // Characters a tab shows of its caption at most.
    static constexpr int caption_chars = 40;

private:
    Gtk::Label label_;
    sigc::signal<void()> show_;
};

// A clickable label (for a web address): hand pointer over it, a link to
// assistive technologies, in the Tab order. A click is the left button
// pressed and released over it; dragging off before the release cancels it.
class LinkLabel : public Clickable {
public:
    explicit LinkLabel(const std::string& text);
    Gtk::Label& label() { return label_; }

protected:
    void on_realize() override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;

private:
    Gtk::Label label_;
    bool pressed_ = false;
};
