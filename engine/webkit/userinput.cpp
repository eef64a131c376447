/*
 * Every key or button press in an attached view marks each grant earned and counts the press,
 * while spend hands out each grant once, then clears it.
 */
#include "engine/webkit/userinput.h"

#include <utility>

namespace webkit {

void UserInput::attach(WebKitWebView* view)
{
    g_signal_connect(view, "button-press-event", G_CALLBACK(&UserInput::on_press), this);
    g_signal_connect(view, "key-press-event", G_CALLBACK(&UserInput::on_press), this);
}

void UserInput::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

bool UserInput::spend(Grant grant)
{
    return std::exchange(earned_[index(grant)], false);
}

gboolean UserInput::on_press(GtkWidget*, GdkEvent*, UserInput* self)
{
    self->earned_.fill(true);
    ++self->presses_;
    // FALSE lets the press carry on to the page.
    return FALSE;
}

}  // namespace webkit
