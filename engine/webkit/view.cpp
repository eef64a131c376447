#include "engine/webkit/view.h"

#include <cmath>

#include "engine/address.h"
#include "engine/ownpages.h"
#include "engine/pagetext.h"
#include "engine/webkit/contentblocker.h"
#include "engine/webkit/webkitview.h"
#include "settingsfile/error.h"

namespace webkit {

WebKitView::WebKitView(std::shared_ptr<Profile> profile) : profile_(std::move(profile))
{
    box_.set_hexpand(true);
    box_.set_vexpand(true);
    status_text_change_.connect([this](const std::string& text) { status_shown_ = text; });
    download_progress_.connect([this](const std::string& text, const std::function<void()>&) { status_shown_ = text; });
    network_ended_ = profile_->network().signal_ended().connect(sigc::mem_fun(*this, &WebKitView::network_ended));
    // A slot of the view's own signal: it goes with the view.
    profile_->signal_notice().connect(status_text_change_.make_slot());
}

WebKitView::~WebKitView()
{
    network_ended_.disconnect();
    profile_->loading(this, false);
    // The page is asked nothing more before its view goes, so that no answer
    // comes to a tab that is gone.
    hung_.stop();
    windows_.forget_all();
    dialogs_.answer(false);
    prompts_.drop_sign_in();
}

void WebKitView::Navigate(const std::string& address)
{
    if (early_) {
        const bool same = *early_ == address;
        end_early();
        if (same)
            return;
    }
    // Not a note: the page the engine then shows for the words loaded as an
    // address would clear it before it was read.
    const std::string uri = complete_address(address, [this] { return search_address_.emit(); },
                                             [this] { status_text_change_.emit(ownpages::search_refused_notice); });
    // A javascript: address would run in the page shown, and an alert it
    // opened would hold back every address typed after it until closed.
    // Addresses open pages; they do not run scripts in them.
    if (is_script_address(uri))
        return;
    if (!engine_shows(uri)) {
        windows_.open_elsewhere(uri);
        return;
    }
    load(uri);
}

void WebKitView::StartEarly(const std::string& address)
{
    // Words to search for wait too: the search address is the window's.
    bool searched = false;
    const std::string uri = complete_address(
        address,
        [&searched] {
            searched = true;
            return std::string();
        },
        [] {});
    if (searched || is_script_address(uri) || !engine_shows(uri))
        return;
    early_ = address;
    start(uri);
}

// The window listens from the command that follows the early start on.
void WebKitView::end_early()
{
    early_.reset();
    tell_new_view();
}

void WebKitView::load(const std::string& uri)
{
    leave_page();
    start(uri);
}

void WebKitView::start(const std::string& uri)
{
    hung_.command([this, uri] {
        stands_for_.clear();
        profile_->navigating(uri);
        WebKitWebView* web_view = view();
        ViewGate::of(web_view)->expect_user_load(uri);
        webkit_web_view_load_uri(web_view, uri.c_str());
    });
}

void WebKitView::GoBack()
{
    leave_page();
    if (windows_.step(-1))
        return;
    if (!view_ || !webkit_web_view_can_go_back(view_))
        throw PlatformError("Není žádná předchozí stránka");
    hung_.command([this] {
        stands_for_.clear();
        webkit_web_view_go_back(view_);
    });
}

void WebKitView::GoForward()
{
    leave_page();
    if (windows_.step(1))
        return;
    if (!view_ || !webkit_web_view_can_go_forward(view_))
        throw PlatformError("Není žádná další stránka");
    hung_.command([this] {
        stands_for_.clear();
        webkit_web_view_go_forward(view_);
    });
}

void WebKitView::Refresh()
{
    if (!view_ && stands_for_.empty())
        return;
    leave_page();
    hung_.command([this] {
        if (!stands_for_.empty()) {
            std::string uri = std::move(stands_for_);
            stands_for_.clear();
            webkit_web_view_load_uri(view(), uri.c_str());
        } else {
            webkit_web_view_reload(view_);
        }
    });
}

void WebKitView::Stop()
{
    if (early_)
        end_early();
    if (!view_)
        return;
    dialogs_.answer(false);
    hung_.forget_command();
    if (hung_.held()) {
        hung_.end_hung_page();
        return;
    }
    webkit_web_view_stop_loading(view_);
    // A page that does not stop is asked whether it answers at all.
    hung_.ask_page();
}

std::string WebKitView::LocationURL() const
{
    if (!stands_for_.empty())
        return stands_for_;
    const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void WebKitView::Print(Gtk::Window& parent)
{
    WebKitPrintOperation* op = webkit_print_operation_new(view());
    webkit_print_operation_run_dialog(op, parent.gobj());
    g_object_unref(op);
}

double WebKitView::ZoomLevel() const
{
    return view_ ? webkit_web_view_get_zoom_level(view_) : zoom_;
}

void WebKitView::SetZoomLevel(double level)
{
    zoom_ = level;
    if (view_)
        webkit_web_view_set_zoom_level(view_, level);
}

void WebKitView::Find(const std::string& text)
{
    if (!view_) {
        find_result_.emit(0);
        return;
    }
    WebKitFindController* find = webkit_web_view_get_find_controller(view_);
    const guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    webkit_find_controller_search(find, text.c_str(), options, G_MAXUINT);
    webkit_find_controller_count_matches(find, text.c_str(), options, G_MAXUINT);
}

void WebKitView::FindNext()
{
    if (view_)
        webkit_find_controller_search_next(webkit_web_view_get_find_controller(view_));
}

void WebKitView::FindPrevious()
{
    if (view_)
        webkit_find_controller_search_previous(webkit_web_view_get_find_controller(view_));
}

void WebKitView::FindFinish()
{
    if (view_)
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
}

WebKitWebView* WebKitView::view()
{
    if (!view_) {
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(profile_->context()));
        attach(view_);
        windows_.add_own(view_);
        put_in_tab(view_);
        if (!early_)
            tell_new_view();
    }
    return view_;
}

// A new view has nowhere to go back or forward to; it says so at once
// rather than at the first page's commit.
void WebKitView::tell_new_view()
{
    report_history();
    const std::string notice = profile_->take_notice();
    if (!notice.empty())
        status_text_change_.emit(notice);
}

// Takes an engine view of this tab (it is kept while out of the tab) and
// connects it. Only the one on show (view_) speaks for the tab.
void WebKitView::attach(WebKitWebView* view)
{
    g_object_ref_sink(view);
    // First, so that it sees every load end, also those that the view's own
    // failure page takes over, and every navigation, also those that the
    // row of windows refuses.
    gates_[view] = std::make_unique<ViewGate>(
        view, input_, [this](const std::string& text) { status_text_change_.emit(text); },
        [this](const std::string& text, const std::function<void()>& cancel) {
            download_progress_.emit(text, cancel);
        },
        [this, view](const std::string& text) { note(view, Notice::download_refused, text); },
        [this](const std::shared_ptr<Download>& download) { download_started_.emit(download); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitView::on_decide_policy), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&WebKitView::on_progress), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitView::on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitView::on_crashed), this);
    input_.attach(view);
    spelling_.attach(view);
    hung_.attach(view);
    dialogs_.attach(view);
    g_signal_connect(view, "load-failed", G_CALLBACK(&WebKitView::on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&WebKitView::on_tls_failed), this);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(&WebKitView::on_enter_full_screen), this);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(&WebKitView::on_leave_full_screen), this);
    full_screen_notice_.attach(view);
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                     G_CALLBACK(&WebKitView::on_history_changed), this);
    windows_.attach(view);
    menus_.attach(view);
    g_signal_connect(webkit_web_view_get_find_controller(view), "counted-matches",
                     G_CALLBACK(&WebKitView::on_counted_matches), this);
    prompts_.attach(view);
    where_.attach(view);
    form_hold_.attach(view);
    logins_.attach(view);
    profile_->blocker().attach(
        view, [this](const std::string& text) { status_text_change_.emit(text); },
        [this, view](const std::vector<std::string>& hosts) {
            if (view == view_)
                blocked_change_.emit(hosts);
        });
    g_signal_connect(view, "notify::title", G_CALLBACK(&WebKitView::on_title), this);
    webkit_web_view_set_zoom_level(view, zoom_);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
}

void WebKitView::detach(WebKitWebView* view)
{
    gates_.erase(view);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), this);
    g_signal_handlers_disconnect_by_data(view, this);
    input_.detach(view);
    spelling_.detach(view);
    full_screen_notice_.detach(view);
    hung_.detach(view);
    dialogs_.detach(view);
    windows_.detach(view);
    menus_.detach(view);
    prompts_.detach(view);
    where_.detach(view);
    logins_.detach(view);
    profile_->blocker().detach(view);
}

void WebKitView::put_in_tab(WebKitWebView* view)
{
    gtk_box_pack_end(GTK_BOX(box_.gobj()), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_widget_show(GTK_WIDGET(view));
}

void WebKitView::show_window(WebKitWebView* window)
{
    if (view_ == window && gtk_widget_get_parent(GTK_WIDGET(window)))
        return;
    if (view_ && view_ != window) {
        webkit_web_view_set_is_muted(view_, TRUE);
        gtk_container_remove(GTK_CONTAINER(box_.gobj()), GTK_WIDGET(view_));
    }
    page_gone();
    stands_for_.clear();
    // The bars spoke for the page that was on show.
    dialogs_.answer(false);
    hung_.reset();
    view_ = window;
    webkit_web_view_set_is_muted(window, FALSE);
    put_in_tab(window);
    report_history();
    if (webkit_web_view_is_loading(window))
        progress_change_.emit(
            static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(window) * 100)), 100);
    else
        progress_change_.emit(-1, 100);
    form_hold_.refuse_form();
    where_.shown(window);
}

void WebKitView::on_progress(WebKitWebView* view, GParamSpec*, WebKitView* self)
{
    if (view != self->view_ || !webkit_web_view_is_loading(view))
        return;
    const double estimate = webkit_web_view_get_estimated_load_progress(view);
    self->progress_change_.emit(static_cast<int>(std::lround(estimate * 100)), 100);
}

// The download gate first: it sees every navigation and response, also
// those a later step refuses. Then the row of windows (addresses for other
// programs, links opened behind the page), the sign-ins (which a click in
// the page lets ask again, and which decide nothing), and last the hold on
// password forms bound for HTTP. The first step that decides ends it; what
// no step decides, the engine decides itself.
gboolean WebKitView::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, WebKitView* self)
{
    return ViewGate::of(view)->decide(decision, type) || self->windows_.decide(view, decision, type) ||
           self->prompts_.decide(decision, type) || self->form_hold_.decide(view, decision, type);
}

// The download gate first, which ends what a load started; the tab itself
// (its history, its questions, the page shown); where the page is; the hold
// on password forms; and the logins of the page.
void WebKitView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebKitView* self)
{
    ViewGate::of(view)->load_changed(event);
    self->load_changed(view, event);
    self->where_.load_changed(view, event);
    self->form_hold_.load_changed(view, event);
    self->logins_.load_changed(view, event);
}

void WebKitView::load_changed(WebKitWebView* view, WebKitLoadEvent event)
{
    if (view != view_)
        return;
    if (event == WEBKIT_LOAD_STARTED)
        profile_->loading(this, true);
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The page asked to leave has gone: nothing is left to carry out.
        hung_.forget_command();
        report_history();
        page_gone();
        profile_->network().look();
        report_page_shown();
    } else if (event == WEBKIT_LOAD_FINISHED) {
        progress_change_.emit(-1, 100);
        profile_->loading(this, false);
        profile_->page_loaded();
    }
}

void WebKitView::on_history_changed(WebKitBackForwardList* list, WebKitBackForwardListItem* added, gpointer,
                                    WebKitView* self)
{
    if (!self->view_ || list != webkit_web_view_get_back_forward_list(self->view_))
        return;
    if (added)
        self->windows_.close_after(self->view_);
    self->report_history();
}

void WebKitView::on_counted_matches(WebKitFindController*, guint matches, WebKitView* self)
{
    self->find_result_.emit(matches);
}

// A page not on show takes no screen. The one on show gets the keyboard, so
// that Escape, which the engine takes to leave full screen, reaches it
// wherever the focus was; the engine then makes the window full screen.
gboolean WebKitView::on_enter_full_screen(WebKitWebView* view, WebKitView* self)
{
    if (view != self->view_)
        return TRUE;
    gtk_widget_grab_focus(GTK_WIDGET(view));
    self->full_screen_change_.emit(true);
    return FALSE;
}

gboolean WebKitView::on_leave_full_screen(WebKitWebView*, WebKitView* self)
{
    self->full_screen_change_.emit(false);
    return FALSE;
}

void WebKitView::report_history()
{
    const bool forward = view_ && (webkit_web_view_can_go_forward(view_) || windows_.beside(view_, 1));
    const bool back = view_ && (webkit_web_view_can_go_back(view_) || windows_.beside(view_, -1));
    command_state_change_.emit(CSC_NAVIGATEFORWARD, forward ? 1 : 0);
    command_state_change_.emit(CSC_NAVIGATEBACK, back ? 1 : 0);
}

// What the page on show asked for before, and the presses in it, lead to no
// save dialog once the user takes the tab elsewhere; a sign-in the user
// cancelled may be asked again.
void WebKitView::leave_page()
{
    if (early_)
        end_early();
    prompts_.user_navigates();
    input_.forfeit(UserInput::Grant::save_dialog);
    if (view_)
        ViewGate::of(view_)->leave();
}

// In the tab's bottom panel until the tab shows another page.
void WebKitView::note(WebKitWebView* view, Notice kind, const std::string& text)
{
    if (view != view_)
        return;
    // A press in the page starts the count again: what it does after the
    // user's action is counted afresh.
    if (note_.empty() || kind != note_kind_ || note_after_press_ != input_.presses())
        note_count_ = 0;
    note_kind_ = kind;
    note_after_press_ = input_.presses();
    note_ = pagetext::counted(text, ++note_count_);
    status_text_change_.emit(note_);
}

void WebKitView::page_gone()
{
    if (!note_.empty() && status_shown_ == note_)
        status_text_change_.emit("");
    note_.clear();
    page_gone_.emit();
}

}  // namespace webkit

WebViewFactory webkit_view_factory(DataFolder& folder)
{
    auto profile = std::make_shared<webkit::Profile>(folder);
    return [profile]() -> std::unique_ptr<WebView> { return std::make_unique<webkit::WebKitView>(profile); };
}
