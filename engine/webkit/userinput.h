#pragma once
// Presses of keys and buttons in a tab's pages. A page's script may do some
// things only at the user's click: open a window, offer a file to save. A
// press earns the page one of each, however many its script asks for, so a
// click cannot be turned into a stack of windows or save dialogs.
#include <webkit2/webkit2.h>

#include <array>

namespace webkit {

class UserInput {
public:
    enum class Grant { new_window, save_dialog };

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // Whether a press earned the grant and it is not used yet; uses it up.
    bool spend(Grant grant);
    // The user left the page: what a press in it earned is gone.
    void forfeit(Grant grant) { earned_[index(grant)] = false; }
    // Presses so far, to tell what a script asked for at one from the next.
    unsigned presses() const { return presses_; }

private:
    static constexpr std::size_t index(Grant grant) { return static_cast<std::size_t>(grant); }
    static gboolean on_press(GtkWidget*, GdkEvent*, UserInput* self);

    std::array<bool, 2> earned_{};
    unsigned presses_ = 0;
};

}  // namespace webkit
