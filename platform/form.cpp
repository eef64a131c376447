#include "platform/form.h"

#include "platform/controls/style.h"

Form::Form(const FormLayout& layout) : escape_closes_(layout.escape_closes)
{
    set_title(layout.caption);
    set_resizable(layout.sizeable);
    set_default_size(layout.client_width, layout.client_height);
    if (layout.position) {
        set_position(Gtk::WIN_POS_NONE);
        move(layout.position->get_x(), layout.position->get_y());
    }
    if (layout.tool_window) {
        // A tool window stays with its owner: out of the task bar, and
        // offering the window manager only moving and closing, never
        // minimising it away from the window it blocks.
        set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
        set_skip_taskbar_hint(true);
        set_skip_pager_hint(true);
        signal_realize().connect([this] {
            get_window()->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
            get_window()->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_TITLE);
        });
    }
    set_font(*this, 11);
    // GTK drops an opacity set before the window exists on screen.
    signal_realize().connect(sigc::mem_fun(*this, &Form::apply_opacity), true);
    signal_map().connect(sigc::mem_fun(*this, &Form::apply_opacity), true);
}

void Form::SetAlphaBlend(bool on)
{
    alpha_blend_ = on;
    apply_opacity();
}

void Form::SetAlphaBlendValue(long long level)
{
    alpha_value_ = static_cast<std::uint8_t>(level & 0xFF);
    apply_opacity();
}

double Form::EffectiveOpacity() const
{
    return alpha_blend_ ? alpha_value_ / 255.0 : 1.0;
}

void Form::apply_opacity()
{
    set_opacity(EffectiveOpacity());
}

void Form::ShowModal()
{
    if (modal_loop_)
        return;
    if (Gtk::Window* owner = modal_owner())
        set_transient_for(*owner);
    set_modal(true);
    modal_loop_ = Glib::MainLoop::create();
    auto loop = modal_loop_;
    show_all();
    present();
    loop->run();
    modal_loop_.reset();
    set_modal(false);
}

// The window with the focus; before any has it (at start, or with no window
// manager to give it), the dialog showing modally, else the main window.
Gtk::Window* Form::modal_owner() const
{
    Gtk::Window *active = nullptr, *modal = nullptr, *main = nullptr;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w == this || !w->is_visible() || w->get_type_hint() == Gdk::WINDOW_TYPE_HINT_TOOLTIP)
            continue;
        if (w->property_is_active())
            active = w;
        else if (w->get_modal())
            modal = w;
        else if (!w->get_transient_for() && w->get_type_hint() == Gdk::WINDOW_TYPE_HINT_NORMAL)
            main = w;
    }
    return active ? active : modal ? modal : main;
}

void Form::Close()
{
    hide();
    if (modal_loop_)
        modal_loop_->quit();
}

void Form::on_show()
{
    // Put together by now, with the fonts it inherits.
    if (!texts_fitted_) {
        texts_fitted_ = true;
        fit_texts(*this);
    }
    Gtk::Window::on_show();
}

bool Form::on_key_press_event(GdkEventKey* event)
{
    if (Gtk::Window::on_key_press_event(event))
        return true;
    if (!escape_closes_ || event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask()))
        return false;
    // The same request as the title bar's close button, through the delete event.
    close();
    return true;
}

bool Form::on_delete_event(GdkEventAny*)
{
    Close();
    return true;
}
