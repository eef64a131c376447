#pragma once
// The base of every window of the program: a top-level window with a fixed
// client area, an optional designed screen position, the dialogs' font, modal
// showing, and the window transparency (AlphaBlend / AlphaBlendValue).
#include <gtkmm.h>

#include <cstdint>
#include <optional>

struct FormLayout {
    const char* caption;
    int client_width;
    int client_height;
    bool sizeable = true;
    std::optional<Gdk::Point> position = std::nullopt;  // none: where the window manager puts new windows
    bool tool_window = false;
    bool escape_closes = false;  // Escape closes the window as its close button does
};

class Form : public Gtk::Window {
public:
    explicit Form(const FormLayout& layout);

    // Transparency: while AlphaBlend is off the window is opaque whatever the
    // level; the level is kept for when it is switched on again.
    bool AlphaBlend() const { return alpha_blend_; }
    std::uint8_t AlphaBlendValue() const { return alpha_value_; }
    void SetAlphaBlend(bool on);
    void SetAlphaBlendValue(long long level);  // takes the low 8 bits
    double EffectiveOpacity() const;

    // Shows the window modally over the window that has the focus (see
    // modal_owner()) and returns
    // when it is closed. Other windows keep drawing and pages keep loading.
    void ShowModal();
    bool IsModalShowing() const { return static_cast<bool>(modal_loop_); }

    // Hides the window; a modal showing returns.
    void Close();

protected:
    bool on_delete_event(GdkEventAny* event) override;
    bool on_key_press_event(GdkEventKey* event) override;
    void on_show() override;

private:
    void apply_opacity();
    Gtk::Window* modal_owner() const;

    bool texts_fitted_ = false;
    const bool escape_closes_;

    bool alpha_blend_ = false;
    std::uint8_t alpha_value_ = 255;
    Glib::RefPtr<Glib::MainLoop> modal_loop_;
};
