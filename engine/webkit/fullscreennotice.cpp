#include "engine/webkit/fullscreennotice.h"

#include "engine/whereami.h"

namespace webkit {

FullScreenNotice::FullScreenNotice()
{
    window_.set_name("kormolens-full-screen-notice");
    window_.set_accept_focus(false);
    window_.set_border_width(16);
    window_.override_background_color(Gdk::RGBA("#202020"));
    text_.override_color(Gdk::RGBA("#ffffff"));
    window_.add(text_);
    text_.show();
    // The notice takes no click nor key: what the pointer is on is the page.
    window_.signal_realize().connect([this] {
        const Cairo::RefPtr<Cairo::Region> none = Cairo::Region::create();
        window_.get_window()->input_shape_combine_region(none, 0, 0);
    });
    window_.get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
}

FullScreenNotice::~FullScreenNotice()
{
    place_.disconnect();
    hide_.disconnect();
}

void FullScreenNotice::attach(WebKitWebView* view)
{
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(&FullScreenNotice::on_enter), this);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(&FullScreenNotice::on_leave), this);
}

void FullScreenNotice::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

// Only a view the tab shows goes to full screen (the tab refuses the others
// before this is asked).
gboolean FullScreenNotice::on_enter(WebKitWebView* view, FullScreenNotice* self)
{
    self->show_over(view);
    return FALSE;
}

gboolean FullScreenNotice::on_leave(WebKitWebView*, FullScreenNotice* self)
{
    self->hide();
    return FALSE;
}

void FullScreenNotice::show_over(WebKitWebView* view)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    text_.set_text(whereami::full_screen_notice(uri ? uri : ""));
    // At the top of the page, in the middle, once the window has its place
    // on the whole screen.
    place_.disconnect();
    place_ = Glib::signal_idle().connect([this, view] {
        GdkWindow* page = gtk_widget_get_window(GTK_WIDGET(view));
        int x = 0, y = 0, width = 0, unused = 0;
        if (page)
            gdk_window_get_origin(page, &x, &y);
        window_.get_preferred_width(unused, width);
        window_.move(x + (gtk_widget_get_allocated_width(GTK_WIDGET(view)) - width) / 2, y + 32);
        window_.show();
        return false;
    });
    hide_.disconnect();
    hide_ = Glib::signal_timeout().connect_seconds(
        [this] {
            hide();
            return false;
        },
        shown_seconds);
}

void FullScreenNotice::hide()
{
    place_.disconnect();
    hide_.disconnect();
    window_.hide();
}

}  // namespace webkit
