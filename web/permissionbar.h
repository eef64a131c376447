#pragma once
// The bar at the top of a tab that asks whether its page may have what it
// asked for: the question, "Povolit" and "Zakázat" (or other answers, when
// it asks something else of the user: whether to save a password).
#include <gtkmm.h>

#include <string>

class PermissionBar : public Gtk::EventBox {
public:
    explicit PermissionBar(const char* allow = "Povolit", const char* refuse = "Zakázat");

    // Shows the question; the next click on a button answers it (true:
    // allowed) and hides the bar.
    void Ask(const std::string& question);

    Gtk::Box Row{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label Question;
    Gtk::Button Allow, Refuse;

    sigc::signal<void(bool)>& signal_answer() { return answer_; }

private:
    void answer(bool allowed);
    sigc::signal<void(bool)> answer_;
};
