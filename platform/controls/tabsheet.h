#pragma once
#include <gtkmm.h>

#include <string>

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
