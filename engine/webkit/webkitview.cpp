#include "engine/webkit/webkitview.h"

#include <webkit2/webkit2.h>

#include <cmath>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "engine/address.h"
#include "engine/download.h"
#include "engine/downloadgate.h"
#include "engine/ownpages.h"
#include "settingsfile/error.h"
#include "engine/memorylimit.h"
#include "platform/shell.h"
#include "platform/signin.h"

namespace {

// A context whose web processes the engine ends, with the Czech "out of
// memory" page in their tabs, once one uses more than its share of memory.
// Left to the kernel, a runaway page would take the whole desktop down with
// it first. Polled every second: at the engine's own pace (30 s) a page
// allocating fast would meet the kernel's limit before the engine's.
WebKitWebContext* context_with_memory_limit(WebKitWebsiteDataManager* manager)
{
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, memorylimit::web_process_limit_mib());
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, 1.0);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                    "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    return context;
}

// Cookies are kept on disk in the profile, as any browser keeps them, so
// that a login lasts past Konec. Local storage and the disk cache live in the
// data and cache folders the data manager is given.
void keep_cookies(WebKitWebsiteDataManager* manager, const std::string& data_dir)
{
    g_mkdir_with_parents(data_dir.c_str(), 0700);
    const std::string file = Glib::build_filename(data_dir, "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

// Marks the context menu's items that are the program's own (already in
// Czech) among the engine's.
constexpr const char* own_menu_item = "kormolens-own-item";

// What the user asked one view for. A download may start only where the
// user's own action led to it (a click on a link, an address typed, a menu
// item); what a page's script or hidden frame starts on its own is refused.
class DownloadGate {
public:
    using Status = std::function<void(const std::string&)>;

    DownloadGate(WebKitWebView* view, Status status) : view_(view), status_(std::move(status))
    {
        g_object_set_data(G_OBJECT(view_), key, this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&DownloadGate::on_decide_policy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&DownloadGate::on_load_changed), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&DownloadGate::on_load_failed), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&DownloadGate::on_context_menu), this);
        menu_action_ = g_simple_action_new("download", G_VARIANT_TYPE_STRING);
        g_signal_connect(menu_action_, "activate", G_CALLBACK(&DownloadGate::on_menu_download), this);
    }

    ~DownloadGate()
    {
        g_signal_handlers_disconnect_by_data(view_, this);
        g_signal_handlers_disconnect_by_data(menu_action_, this);
        g_object_unref(menu_action_);
        g_object_set_data(G_OBJECT(view_), key, nullptr);
    }

    DownloadGate(const DownloadGate&) = delete;
    DownloadGate& operator=(const DownloadGate&) = delete;

    static DownloadGate* of(WebKitWebView* view)
    {
        return view ? static_cast<DownloadGate*>(g_object_get_data(G_OBJECT(view), key)) : nullptr;
    }

    // The program is about to load an address of the user's (typed, Home,
    // the home page at start): it and its redirects are the user's.
    void expect_user_load(const std::string& uri) { decisions_.expect_user_load(uri); }

    // Whether a download of the address follows the user's own action: the
    // latest request for it says, and is used up (two clicks, two downloads).
    bool take(const std::string& uri) { return decisions_.take(uri); }

    void status(const std::string& text) { status_(text); }

    WebKitWebView* view() const { return view_; }

private:
    static constexpr const char* key = "kormolens-download-gate";
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     DownloadGate* self)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!download::saves_response(
                    webkit_response_policy_decision_is_mime_type_supported(response_decision),
                    webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response_decision))))
                return FALSE;
            // What the view cannot show is the user's to save, not dropped.
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const gchar* loading = webkit_web_view_get_uri(self->view_);
        self->decisions_.navigation(uri ? uri : "", webkit_navigation_action_is_user_gesture(action),
                                    webkit_navigation_action_is_redirect(action),
                                    loading ? std::optional<std::string>(loading) : std::nullopt);
        return FALSE;  // the engine's own decision stands
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, DownloadGate* self)
    {
        if (event == WEBKIT_LOAD_COMMITTED)
            self->decisions_.load_ended();
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, DownloadGate* self)
    {
        self->decisions_.load_ended();
        return FALSE;
    }

    // The engine's download items start their downloads where the gate
    // cannot see them: they are replaced by items of the program's own.
    struct MenuDownload {
        WebKitContextMenuAction action;
        const char* label;
        const gchar* (*uri)(WebKitHitTestResult*);
    };
    static constexpr MenuDownload menu_downloads[] = {
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "Stáhnout odkaz…", webkit_hit_test_result_get_link_uri},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Stáhnout obrázek…", webkit_hit_test_result_get_image_uri},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Stáhnout video…", webkit_hit_test_result_get_media_uri},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Stáhnout zvuk…", webkit_hit_test_result_get_media_uri},
    };

    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                    DownloadGate* self)
    {
        for (GList* node = webkit_context_menu_get_items(menu); node;) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
            node = node->next;
            const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
            const MenuDownload* replaced = nullptr;
            for (const MenuDownload& entry : menu_downloads)
                if (entry.action == action)
                    replaced = &entry;
            if (!replaced)
                continue;
            if (const gchar* uri = replaced->uri(hit)) {
                const gint position = g_list_index(webkit_context_menu_get_items(menu), item);
                WebKitContextMenuItem* own = webkit_context_menu_item_new_from_gaction(
                    G_ACTION(self->menu_action_), replaced->label, g_variant_new_string(uri));
                g_object_set_data(G_OBJECT(own), own_menu_item, GINT_TO_POINTER(1));
                webkit_context_menu_insert(menu, own, position);
            }
            webkit_context_menu_remove(menu, item);
        }
        return FALSE;
    }

    static void on_menu_download(GSimpleAction*, GVariant* uri, DownloadGate* self)
    {
        const gchar* address = g_variant_get_string(uri, nullptr);
        self->decisions_.menu_download(address);
        g_object_unref(webkit_web_view_download_uri(self->view_, address));
    }

    WebKitWebView* view_;
    Status status_;
    GSimpleAction* menu_action_;
    download::Gate decisions_;
};

// Every download of the program's views, from start to end: the user picks
// where it goes in a save dialog; it is written to a file of the program's
// own beside that and takes its name only when complete, never replacing a
// file unless the user confirmed just that.
class Downloads {
public:
    explicit Downloads(WebKitWebContext* context) : context_(context)
    {
        g_signal_connect(context_, "download-started", G_CALLBACK(&Downloads::on_started), this);
    }

    // Downloads still running when the program ends leave nothing behind.
    ~Downloads() { g_signal_handlers_disconnect_by_data(context_, this); }

    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

private:
    class Item;

    static void on_started(WebKitWebContext*, WebKitDownload* download, Downloads* self);
    static gboolean hold_back(WebKitDownload*, gchar*, gpointer) { return TRUE; }

    WebKitWebContext* context_;
    std::list<std::unique_ptr<Item>> items_;
};

class Downloads::Item {
public:
    explicit Item(WebKitDownload* download) : download_(WEBKIT_DOWNLOAD(g_object_ref(download)))
    {
        g_signal_connect(download_, "decide-destination", G_CALLBACK(&Item::on_decide_destination), this);
        g_signal_connect(download_, "created-destination", G_CALLBACK(&Item::on_created_destination), this);
        g_signal_connect(download_, "received-data", G_CALLBACK(&Item::on_received_data), this);
        g_signal_connect(download_, "failed", G_CALLBACK(&Item::on_failed), this);
        g_signal_connect(download_, "finished", G_CALLBACK(&Item::on_finished), this);
    }

    ~Item()
    {
        progress_timer_.disconnect();
        g_signal_handlers_disconnect_by_data(download_, this);
        if (!ended_)
            webkit_download_cancel(download_);
        temporary_.reset();
        g_object_unref(download_);
    }

    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    bool over() const { return ended_ && !asking_; }

private:
    static constexpr unsigned status_interval_ms = 200;

    void status(const std::string& text)
    {
        if (DownloadGate* gate = DownloadGate::of(webkit_download_get_web_view(download_)))
            gate->status(text);
    }

    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, Item* self)
    {
        self->ask(suggested ? suggested : "");
        return TRUE;  // the destination is set once the user has chosen
    }

    void ask(const std::string& suggested)
    {
        name_ = download::safe_name(suggested);
        const std::string folder = download::default_folder();
        dialog_ = std::make_unique<Gtk::FileChooserDialog>("Uložit soubor", Gtk::FILE_CHOOSER_ACTION_SAVE);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webkit_download_get_web_view(download_)));
        if (GTK_IS_WINDOW(top))
            dialog_->set_transient_for(*Glib::wrap(GTK_WINDOW(top)));
        dialog_->set_modal(true);
        dialog_->add_button("Zrušit", Gtk::RESPONSE_CANCEL);
        dialog_->add_button("Uložit", Gtk::RESPONSE_ACCEPT);
        dialog_->set_default_response(Gtk::RESPONSE_ACCEPT);
        dialog_->set_current_folder(folder);
        dialog_->set_current_name(download::free_name(folder, name_));
        dialog_->set_do_overwrite_confirmation(true);
        dialog_->signal_confirm_overwrite().connect(sigc::mem_fun(*this, &Item::confirm_overwrite), false);
        dialog_->signal_response().connect(sigc::mem_fun(*this, &Item::on_response));
        asking_ = true;
        dialog_->present();
    }

    Gtk::FileChooserConfirmation confirm_overwrite()
    {
        const std::string path = dialog_->get_filename();
        Gtk::MessageDialog question(*dialog_, download::overwrite_question(Glib::path_get_basename(path)), false,
                                    Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
        question.set_title("Nahradit soubor");
        // Read out by its title, not by the toolkit's English "Question".
        question.get_accessible()->set_name(question.get_title());
        question.set_secondary_text(download::overwrite_detail());
        question.add_button("Zrušit", Gtk::RESPONSE_CANCEL);
        question.add_button("Nahradit", Gtk::RESPONSE_ACCEPT);
        question.set_default_response(Gtk::RESPONSE_CANCEL);
        if (question.run() != Gtk::RESPONSE_ACCEPT)
            return Gtk::FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
        confirmed_ = path;
        return Gtk::FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME;
    }

    void on_response(int response)
    {
        const std::string path = response == Gtk::RESPONSE_ACCEPT ? dialog_->get_filename() : "";
        // Kept until the download is over: it is still in its own handler.
        dialog_->hide();
        asking_ = false;
        if (ended_)
            return;
        if (path.empty()) {
            stop(download::cancelled_text(name_));
            return;
        }
        name_ = Glib::path_get_basename(path);
        replace_ = path == confirmed_;
        try {
            // The engine writes beside its destination to that name with
            // ".wkdownload" added, and moves it onto the destination at the end.
            temporary_ = std::make_unique<download::TemporaryFile>(Glib::path_get_dirname(path),
                                                         std::vector<std::string>{".wkdownload"});
        } catch (const PlatformError&) {
            stop(download::failed_text(name_, download::Failure::cannot_write));
            return;
        }
        // The destination is the program's own empty file, made for it.
        webkit_download_set_allow_overwrite(download_, TRUE);
        gchar* uri = g_filename_to_uri(temporary_->path().c_str(), nullptr, nullptr);
        webkit_download_set_destination(download_, uri);
        g_free(uri);
        status(download::progress_text(name_, 0, 0));
    }

    // Ends the download on the program's side, saying why.
    void stop(const std::string& why)
    {
        stopped_ = true;
        status(why);
        webkit_download_cancel(download_);
    }

    static void on_created_destination(WebKitDownload*, gchar*, Item* self) { self->report_progress(); }

    static void on_received_data(WebKitDownload*, guint64, Item* self) { self->report_progress(); }

    // A few lines a second at most, and the amount last received always
    // shows (a download that stalls shows where it stands).
    void report_progress()
    {
        if (progress_timer_.connected()) {
            progress_pending_ = true;
            return;
        }
        show_progress();
        progress_timer_ = Glib::signal_timeout().connect(
            [this] {
                if (!progress_pending_)
                    return false;
                progress_pending_ = false;
                show_progress();
                return true;
            },
            status_interval_ms);
    }

    void show_progress()
    {
        WebKitURIResponse* response = webkit_download_get_response(download_);
        status(download::progress_text(name_, webkit_download_get_received_data_length(download_),
                                       response ? webkit_uri_response_get_content_length(response) : 0));
    }

    static void on_failed(WebKitDownload*, GError* error, Item* self)
    {
        self->failed_ = true;
        self->progress_timer_.disconnect();
        // The engine removes its destination and intermediate files on a
        // failure: they are the program's own, and so is what it removes here.
        self->temporary_.reset();
        if (self->asking_)
            self->dialog_->hide();
        self->asking_ = false;
        if (self->stopped_)
            return;
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
            self->status(download::cancelled_text(self->name_));
            return;
        }
        download::Failure why = download::Failure::network;
        WebKitURIResponse* response = webkit_download_get_response(self->download_);
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
            why = download::destination_failure(error->message);
        else if (response && webkit_uri_response_get_status_code(response) >= 400)
            why = download::Failure::server;
        self->status(download::failed_text(self->name_, why));
    }

    static void on_finished(WebKitDownload*, Item* self)
    {
        self->ended_ = true;
        self->progress_timer_.disconnect();
        if (self->failed_ || !self->temporary_)
            return;
        try {
            const std::string taken = self->temporary_->publish(self->name_, self->replace_);
            self->status(download::done_text(taken, self->temporary_->folder()));
        } catch (const PlatformError&) {
            self->status(download::failed_text(self->name_, download::Failure::cannot_write));
        }
        self->temporary_.reset();
    }

    WebKitDownload* download_;
    std::unique_ptr<Gtk::FileChooserDialog> dialog_;
    bool asking_ = false;
    // The name offered, then the one chosen.
    std::string name_;
    // The path the user confirmed to overwrite in the dialog.
    std::string confirmed_;
    bool replace_ = false;
    std::unique_ptr<download::TemporaryFile> temporary_;
    bool stopped_ = false;
    bool failed_ = false;
    bool ended_ = false;
    sigc::connection progress_timer_;
    bool progress_pending_ = false;
};

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, Downloads* self)
{
    self->items_.remove_if([](const std::unique_ptr<Item>& item) { return item->over(); });
    DownloadGate* gate = DownloadGate::of(webkit_download_get_web_view(download));
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string address = uri ? uri : "";
    if (!gate || !gate->take(address)) {
        // Stopped before it has a destination: nothing is written anywhere.
        g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::hold_back), nullptr);
        webkit_download_cancel(download);
        if (gate)
            gate->status(download::refused_text(address));
        return;
    }
    self->items_.push_back(std::make_unique<Item>(download));
}

// The engine context shared by the program's views.
class Engine {
public:
    Engine()
    {
        const std::string app = "kormolens";
        const std::string data = Glib::build_filename(Glib::get_user_data_dir(), app);
        const std::string cache = Glib::build_filename(Glib::get_user_cache_dir(), app);
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
        context_ = context_with_memory_limit(manager);
        cookie_dir_ = data;
        g_object_unref(manager);
        webkit_web_context_set_sandbox_enabled(context_, TRUE);
        // Pages are asked for in Czech, like the program's own texts.
        const gchar* const languages[] = {"cs", nullptr};
        webkit_web_context_set_preferred_languages(context_, languages);
        downloads_ = std::make_unique<Downloads>(context_);
    }
    ~Engine()
    {
        downloads_.reset();
        g_object_unref(context_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The context for a new view. The cookie file is named with the first
    // one: naming it starts the engine's network process, which has nothing
    // to do before a page is asked for and would only slow the building of
    // the windows at start. No view loads anything before it is named.
    WebKitWebContext* context()
    {
        if (!cookie_dir_.empty()) {
            keep_cookies(webkit_web_context_get_website_data_manager(context_), cookie_dir_);
            cookie_dir_.clear();
        }
        return context_;
    }

private:
    WebKitWebContext* context_;
    std::string cookie_dir_;  // until the cookie file is named
    std::unique_ptr<Downloads> downloads_;
};

class WebKitView : public WebView {
public:
    explicit WebKitView(std::shared_ptr<Engine> engine) : engine_(std::move(engine))
    {
        // The engine's view (and its web process) is made when the view is
        // first used, so an untouched tab costs nothing.
        box_.set_hexpand(true);
        box_.set_vexpand(true);
        status_text_change_.connect([this](const std::string& text) { status_shown_ = text; });
    }

    ~WebKitView() override
    {
        replay_.disconnect();
        ask_again_.disconnect();
        question_.disconnect();
        g_cancellable_cancel(cancel_questions_);
        g_object_unref(cancel_questions_);
        while (!windows_.empty())
            forget(windows_.back().view);
        answer_script_dialog(false);
        drop_sign_in();
    }

    Gtk::Widget& widget() override { return box_; }

    void Navigate(const std::string& address) override
    {
        const std::string uri = complete_address(address, [this] { return search_address_.emit(); });
        // A javascript: address would run in the page shown, and an alert it
        // opened would hold back every address typed after it until closed.
        // Addresses open pages; they do not run scripts in them.
        if (is_script_address(uri))
            return;
        if (!engine_shows(uri)) {
            open_elsewhere(uri);
            return;
        }
        command([this, uri] {
            crashed_uri_.clear();
            WebKitWebView* web_view = view();
            DownloadGate::of(web_view)->expect_user_load(uri);
            webkit_web_view_load_uri(web_view, uri.c_str());
        });
    }

    void GoBack() override
    {
        if (step_to_window(-1))
            return;
        if (!view_ || !webkit_web_view_can_go_back(view_))
            throw PlatformError("Není žádná předchozí stránka");
        command([this] {
            crashed_uri_.clear();
            webkit_web_view_go_back(view_);
        });
    }

    void GoForward() override
    {
        if (step_to_window(1))
            return;
        if (!view_ || !webkit_web_view_can_go_forward(view_))
            throw PlatformError("Není žádná další stránka");
        command([this] {
            crashed_uri_.clear();
            webkit_web_view_go_forward(view_);
        });
    }

    void Refresh() override
    {
        if (!view_ && crashed_uri_.empty())
            return;
        command([this] {
            if (!crashed_uri_.empty()) {
                std::string uri = std::move(crashed_uri_);
                crashed_uri_.clear();
                webkit_web_view_load_uri(view(), uri.c_str());
            } else {
                webkit_web_view_reload(view_);
            }
        });
    }

    void Stop() override
    {
        if (!view_)
            return;
        answer_script_dialog(false);
        pending_ = nullptr;
        if (held()) {
            end_hung_page();
            return;
        }
        webkit_web_view_stop_loading(view_);
        // A page that does not stop is asked whether it answers at all.
        ask_page();
    }

    std::string LocationURL() const override
    {
        if (!crashed_uri_.empty())
            return crashed_uri_;
        const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }

    void Print(Gtk::Window& parent) override
    {
        WebKitPrintOperation* op = webkit_print_operation_new(view());
        webkit_print_operation_run_dialog(op, parent.gobj());
        g_object_unref(op);
    }

    double ZoomLevel() const override { return view_ ? webkit_web_view_get_zoom_level(view_) : zoom_; }

    void SetZoomLevel(double level) override
    {
        zoom_ = level;
        if (view_)
            webkit_web_view_set_zoom_level(view_, level);
    }

    void Find(const std::string& text) override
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

    void FindNext() override
    {
        if (view_)
            webkit_find_controller_search_next(webkit_web_view_get_find_controller(view_));
    }

    void FindPrevious() override
    {
        if (view_)
            webkit_find_controller_search_previous(webkit_web_view_get_find_controller(view_));
    }

    void FindFinish() override
    {
        if (view_)
            webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
    }

private:
    WebKitWebView* view()
    {
        if (!view_) {
            view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(engine_->context()));
            attach(view_);
            windows_.push_back({view_, false});
            put_in_tab(view_);
            // A new view has nowhere to go back or forward to; say so at once
            // rather than at the first page's commit.
            report_history();
        }
        return view_;
    }

    // Takes an engine view of this tab (it is kept while out of the tab) and
    // connects it. Only the one on show (view_) speaks for the tab.
    void attach(WebKitWebView* view)
    {
        g_object_ref_sink(view);
        // First, so that it sees every load end, also those that the view's
        // own failure page takes over.
        gates_[view] = std::make_unique<DownloadGate>(
            view, [this](const std::string& text) { status_text_change_.emit(text); });
        g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&WebKitView::on_progress), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitView::on_load_changed), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitView::on_crashed), this);
        g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(&WebKitView::on_responsiveness), this);
        g_signal_connect(view, "script-dialog", G_CALLBACK(&WebKitView::on_script_dialog), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(&WebKitView::on_load_failed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&WebKitView::on_tls_failed), this);
        g_signal_connect(view, "button-press-event", G_CALLBACK(&WebKitView::on_input), this);
        g_signal_connect(view, "key-press-event", G_CALLBACK(&WebKitView::on_input), this);
        g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                         G_CALLBACK(&WebKitView::on_history_changed), this);
        connect_window_signals(view);
        // After the windows' handler, which notes what the menu was opened on.
        connect_czech_engine_texts(view);
        connect_find(view);
        connect_permission_requests(view);
        webkit_web_view_set_zoom_level(view, zoom_);
        gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
        gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    }

    // Below the tab's bars.
    void put_in_tab(WebKitWebView* view)
    {
        gtk_box_pack_end(GTK_BOX(box_.gobj()), GTK_WIDGET(view), TRUE, TRUE, 0);
        gtk_widget_show(GTK_WIDGET(view));
    }

    // Ends an engine view of this tab and its page.
    void forget(WebKitWebView* view)
    {
        detach(view);
        windows_.erase(find_window(view));
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
    }

    void detach(WebKitWebView* view)
    {
        gates_.erase(view);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), this);
        g_signal_handlers_disconnect_by_data(view, this);
    }

    static void on_progress(WebKitWebView* view, GParamSpec*, WebKitView* self)
    {
        if (view != self->view_ || !webkit_web_view_is_loading(view))
            return;
        const double estimate = webkit_web_view_get_estimated_load_progress(view);
        self->progress_change_.emit(static_cast<int>(std::lround(estimate * 100)), 100);
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebKitView* self)
    {
        if (view != self->view_)
            return;
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The page asked to leave has gone: nothing is left to carry out.
            self->pending_ = nullptr;
            self->report_history();
            self->clear_note();
        } else if (event == WEBKIT_LOAD_FINISHED) {
            self->progress_change_.emit(-1, 100);
        }
    }

    static void on_history_changed(WebKitBackForwardList* list, WebKitBackForwardListItem* added, gpointer,
                                   WebKitView* self)
    {
        if (!self->view_ || list != webkit_web_view_get_back_forward_list(self->view_))
            return;
        // A new page in the view on show: the windows after it are no longer
        // ahead in the tab's history, as pages after the current one are not.
        if (added)
            self->close_windows_after(self->view_);
        self->report_history();
    }

    // The page's web process died: say so in place of the page, keeping its
    // address for Refresh. The view itself and the other tab run on.
    static void on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebKitView* self)
    {
        if (view != self->view_)
            return;
        self->hide_hung_bar();
        self->answer_script_dialog(false);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->ending_) {
            // Ended by the program itself (end_page), which says why.
            self->ending_ = false;
            return;
        }
        const gchar* uri = webkit_web_view_get_uri(view);
        self->crashed_uri_ = uri ? uri : "";
        const std::string page =
            ownpages::crash_page(self->crashed_uri_, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
        webkit_web_view_load_alternate_html(view, page.c_str(), self->crashed_uri_.c_str(), nullptr);
        self->progress_change_.emit(-1, 100);
    }

    // A load that failed: the program's own page in its place, in Czech,
    // keeping the address for Refresh. A cancelled load (Stop, another
    // address) and one handed on elsewhere are no failures to the user.
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const gchar* uri, GError* error,
                                   WebKitView* self)
    {
        if (view != self->view_)
            return FALSE;
        self->pending_ = nullptr;
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
            return FALSE;
        const std::string address = uri ? uri : "";
        self->show_instead(address, ownpages::failure_page(address, ownpages::failure_of(error)));
        return TRUE;
    }

    // ---- Finding text ----

    void connect_find(WebKitWebView* view)
    {
        WebKitFindController* find = webkit_web_view_get_find_controller(view);
        g_signal_connect(find, "counted-matches", G_CALLBACK(&WebKitView::on_counted_matches), this);
    }

    static void on_counted_matches(WebKitFindController*, guint matches, WebKitView* self)
    {
        self->find_result_.emit(matches);
    }

    // ---- What pages ask the user for ----

    void connect_permission_requests(WebKitWebView* view)
    {
        g_signal_connect(view, "permission-request", G_CALLBACK(&WebKitView::on_permission_request), this);
    }

    // Location and notifications go to the window to ask; the engine
    // refuses everything else.
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, WebKitView* self)
    {
        PermissionRequest asked;
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
            asked.kind = PermissionRequest::Kind::Location;
        else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
            asked.kind = PermissionRequest::Kind::Notifications;
        else
            return FALSE;
        asked.origin = origin_of(webkit_web_view_get_uri(view));
        // Held until answered; let go unanswered, the engine refuses it.
        std::shared_ptr<WebKitPermissionRequest> held(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)),
                                                      [](WebKitPermissionRequest* r) { g_object_unref(r); });
        auto answered = std::make_shared<bool>(false);
        asked.answer = [held, answered](bool allow) {
            if (*answered)
                return;
            *answered = true;
            if (allow)
                webkit_permission_request_allow(held.get());
            else
                webkit_permission_request_deny(held.get());
        };
        self->permission_request_.emit(asked);
        return TRUE;
    }

    static std::string origin_of(const gchar* uri)
    {
        if (!uri)
            return {};
        WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
        gchar* text = webkit_security_origin_to_string(origin);
        std::string result = text ? text : uri;
        g_free(text);
        webkit_security_origin_unref(origin);
        return result;
    }

    // ---- The engine's own texts in Czech ----

    void connect_czech_engine_texts(WebKitWebView* view)
    {
        g_signal_connect(view, "context-menu", G_CALLBACK(&WebKitView::on_czech_context_menu), this);
        g_signal_connect(view, "authenticate", G_CALLBACK(&WebKitView::on_authenticate), this);
        g_signal_connect(view, "run-file-chooser", G_CALLBACK(&WebKitView::on_file_chooser), this);
    }

    // The engine's context menu, each item labelled in Czech; items the
    // program has no Czech label for (the editing of rich text, input
    // methods, the inspector) are left out. The program's own items (the
    // downloads') are Czech already and stay.
    static gboolean on_czech_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, WebKitView*)
    {
        struct Label {
            WebKitContextMenuAction action;
            const char* text;
        };
        static const Label labels[] = {
            {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "Zpět"},
            {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "Vpřed"},
            {WEBKIT_CONTEXT_MENU_ACTION_STOP, "Zastavit"},
            {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "Obnovit"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "Otevřít odkaz"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "Otevřít odkaz v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "Uložit odkazovaný soubor"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "Kopírovat adresu odkazu"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "Otevřít obrázek v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Uložit obrázek"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "Kopírovat obrázek"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "Kopírovat adresu obrázku"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "Otevřít video v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "Otevřít zvuk v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, "Kopírovat adresu videa"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, "Kopírovat adresu zvuku"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Uložit video"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Uložit zvuk"},
            {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, "Přehrát"},
            {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, "Pozastavit"},
            {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, "Ztlumit"},
            {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, "Ovládací prvky"},
            {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, "Přehrávat dokola"},
            {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, "Celá obrazovka"},
            {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Vyjmout"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY, "Kopírovat"},
            {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Vložit"},
            {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "Vložit jako prostý text"},
            {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Smazat"},
            {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Vybrat vše"},
            {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "Vložit emoji"},
            {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "Ignorovat pravopis"},
            {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "Přidat do slovníku"},
        };
        std::vector<WebKitContextMenuItem*> kept;
        for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
            const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
            if (webkit_context_menu_item_is_separator(item)) {
                // Never two in a row, nor one first.
                if (!kept.empty() && !webkit_context_menu_item_is_separator(kept.back()))
                    kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
            } else if (action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS ||
                       g_object_get_data(G_OBJECT(item), own_menu_item)) {
                // Its label is the word suggested.
                kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
            } else {
                for (const Label& label : labels)
                    if (label.action == action) {
                        kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(
                            g_object_ref_sink(webkit_context_menu_item_new_from_stock_action_with_label(action,
                                                                                                         label.text))));
                        break;
                    }
            }
        }
        while (!kept.empty() && webkit_context_menu_item_is_separator(kept.back())) {
            g_object_unref(kept.back());
            kept.pop_back();
        }
        webkit_context_menu_remove_all(menu);
        for (WebKitContextMenuItem* item : kept) {
            webkit_context_menu_append(menu, item);
            g_object_unref(item);
        }
        // An empty menu is not shown at all.
        return kept.empty();
    }

    // A server's request for a user name and password: the program's own
    // Czech dialog. The answer is kept for this run only, never on disk.
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, WebKitView* self)
    {
        switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_UNKNOWN:
            webkit_authentication_request_cancel(request);
            return TRUE;
        default:
            break;
        }
        self->drop_sign_in();
        self->sign_in_request_ = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
        g_signal_connect(request, "cancelled", G_CALLBACK(&WebKitView::on_sign_in_cancelled), self);
        if (!self->sign_in_) {
            self->sign_in_ = std::make_unique<SignInDialog>();
            self->sign_in_->signal_response().connect([self](int response) { self->sign_in_answered(response); });
        }
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        Gtk::Window* parent = GTK_IS_WINDOW(top) ? Glib::wrap(GTK_WINDOW(top)) : nullptr;
        const gchar* realm = webkit_authentication_request_get_realm(request);
        const std::string host = webkit_authentication_request_get_host(request);
        const guint port = webkit_authentication_request_get_port(request);
        self->sign_in_->Ask(parent, port ? host + ":" + std::to_string(port) : host, realm ? realm : "",
                            webkit_authentication_request_is_for_proxy(request),
                            webkit_authentication_request_is_retry(request));
        return TRUE;
    }

    void sign_in_answered(int response)
    {
        WebKitAuthenticationRequest* request = sign_in_request_;
        sign_in_request_ = nullptr;
        if (request) {
            g_signal_handlers_disconnect_by_data(request, this);
            if (response == Gtk::RESPONSE_OK) {
                WebKitCredential* credential =
                    webkit_credential_new(sign_in_->User.get_text().c_str(), sign_in_->Password.get_text().c_str(),
                                          WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                webkit_authentication_request_authenticate(request, credential);
                webkit_credential_free(credential);
            } else {
                webkit_authentication_request_cancel(request);
            }
            g_object_unref(request);
        }
        sign_in_->hide();
        sign_in_->Password.set_text("");
    }

    static void on_sign_in_cancelled(WebKitAuthenticationRequest*, WebKitView* self)
    {
        self->drop_sign_in();
    }

    // The question is gone (the page went on, or the view closes): so is the dialog.
    void drop_sign_in()
    {
        if (sign_in_request_) {
            g_signal_handlers_disconnect_by_data(sign_in_request_, this);
            g_object_unref(sign_in_request_);
            sign_in_request_ = nullptr;
        }
        if (sign_in_)
            sign_in_->Clear();
    }

    // The file chooser a page's file field opens, with a Czech title.
    static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, WebKitView*)
    {
        const bool many = webkit_file_chooser_request_get_select_multiple(request);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(many ? "Vybrat soubory" : "Vybrat soubor", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                        GTK_FILE_CHOOSER_ACTION_OPEN, "_Vybrat", "_Zrušit");
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), many);
        if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        g_object_set_data_full(G_OBJECT(chooser), "request", g_object_ref(request), g_object_unref);
        g_signal_connect(chooser, "response", G_CALLBACK(&WebKitView::on_file_chosen), nullptr);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
        return TRUE;
    }

    static void on_file_chosen(GtkNativeDialog* chooser, gint response, gpointer)
    {
        auto* request = WEBKIT_FILE_CHOOSER_REQUEST(g_object_get_data(G_OBJECT(chooser), "request"));
        if (response == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
            std::vector<const gchar*> names;
            for (GSList* f = files; f; f = f->next)
                names.push_back(static_cast<const gchar*>(f->data));
            names.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, names.data());
            g_slist_free_full(files, g_free);
        } else {
            webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(chooser);
    }

    // The engine refuses the certificate (the context's policy): the user
    // learns why and whose it is, with no way past it.
    static gboolean on_tls_failed(WebKitWebView* view, const gchar* uri, GTlsCertificate* certificate,
                                  GTlsCertificateFlags errors, WebKitView* self)
    {
        if (view != self->view_)
            return FALSE;
        self->pending_ = nullptr;
        const std::string address = uri ? uri : "";
        std::optional<ownpages::Certificate> fields;
        if (certificate)
            fields = ownpages::certificate_of(certificate);
        self->show_instead(address, ownpages::certificate_page(address, fields, errors));
        return TRUE;
    }

    void show_instead(const std::string& uri, const std::string& page)
    {
        crashed_uri_ = uri;
        webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), nullptr);
        progress_change_.emit(-1, 100);
    }

    void report_history()
    {
        const bool forward = view_ && (webkit_web_view_can_go_forward(view_) || window_beside(view_, 1));
        const bool back = view_ && (webkit_web_view_can_go_back(view_) || window_beside(view_, -1));
        command_state_change_.emit(CSC_NAVIGATEFORWARD, forward ? 1 : 0);
        command_state_change_.emit(CSC_NAVIGATEBACK, back ? 1 : 0);
    }

    // ---- A page that holds its tab ----
    //
    // A page whose script never returns (an endless loop, or one dialog after
    // another) cannot be asked to leave: the engine hands a navigation to the
    // page's own web process, which never gets to it. Every command is kept
    // until a new page commits; when the page proves held meanwhile, its web
    // process is ended and the command carried out on a new one.

    void command(std::function<void()> run)
    {
        // A dialog waiting for an answer holds the page's script: it is
        // dismissed, as in any browser that navigates away from it.
        answer_script_dialog(false);
        pending_ = run;
        pending_since_ = g_get_monotonic_time();
        if (held())
            end_page();
        run();
    }

    // Whether a command was given lately and no page has come of it yet. A
    // command the engine carried out without a new page (a move within the
    // page) is forgotten after a while, so that a dialog the page shows much
    // later is not taken for the page holding the tab.
    bool leaving() const
    {
        constexpr gint64 patience = 10 * G_USEC_PER_SEC;
        return pending_ && g_get_monotonic_time() - pending_since_ < patience;
    }

    // The page went on holding the tab after a command: it is ended and the
    // command carried out once the engine has returned from the event that
    // showed it.
    void replay_later()
    {
        if (replay_.connected())
            return;
        replay_ = Glib::signal_idle().connect([this] {
            if (std::function<void()> run = pending_) {
                end_page();
                run();
            }
            return false;
        });
    }

    // Ends the page's web process, keeping its address for Refresh; says so
    // in the bottom panel.
    void end_page()
    {
        ask_again_.disconnect();
        question_.disconnect();
        stalled_ = false;
        hide_hung_bar();
        answer_script_dialog(false);
        if (crashed_uri_.empty()) {
            const gchar* uri = webkit_web_view_get_uri(view_);
            crashed_uri_ = uri ? uri : "";
        }
        ending_ = true;
        webkit_web_view_terminate_web_process(view_);
        progress_change_.emit(-1, 100);
        status_text_change_.emit(ownpages::ended_notice);
    }

    // Ends the page and says so in its place, for Stop and "Ukončit stránku".
    void end_hung_page()
    {
        end_page();
        const std::string page = ownpages::ended_page(crashed_uri_);
        webkit_web_view_load_alternate_html(view_, page.c_str(), crashed_uri_.c_str(), nullptr);
    }

    // Whether the page's web process is known not to answer, by the engine
    // or by the program's own question.
    bool held() const
    {
        return view_ && (stalled_ || !webkit_web_view_get_is_web_process_responsive(view_));
    }

    void page_answers()
    {
        if (held())
            return;
        ask_again_.disconnect();
        hide_hung_bar();
    }

    void page_does_not_answer()
    {
        if (leaving())
            replay_later();
        else
            show_hung_bar();
    }

    static void on_responsiveness(WebKitWebView* view, GParamSpec*, WebKitView* self)
    {
        if (view != self->view_)
            return;
        if (webkit_web_view_get_is_web_process_responsive(view))
            self->page_answers();
        else
            self->page_does_not_answer();
    }

    // The engine asks a page whether it still answers when it loads, not
    // when the user clicks or types in it: after a click or a key in the page
    // the program asks it a question of its own, an empty script in a world
    // of the program's own, which a page that answers answers at once.
    static gboolean on_input(GtkWidget*, GdkEvent*, WebKitView* self)
    {
        self->ask_page();
        return FALSE;
    }

    void ask_page()
    {
        // A page waiting on its own dialog does not answer, and is not held.
        if (question_.connected() || dialog_ || held())
            return;
        question_ = Glib::signal_timeout().connect_seconds(
            [this] {
                stalled_ = true;
                page_does_not_answer();
                return false;
            },
            patience_seconds);
        webkit_web_view_evaluate_javascript(view_, "0", -1, "kormolens", nullptr, cancel_questions_,
                                            &WebKitView::on_answer, this);
    }

    static void on_answer(GObject* view, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
            g_object_unref(value);
        const bool gone = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (gone)
            return;
        // An answer, or an error from a process that ended: either way
        // nothing holds the tab any more.
        auto* self = static_cast<WebKitView*>(data);
        self->question_.disconnect();
        self->stalled_ = false;
        self->page_answers();
    }

    // The bars above the page are made the first time they are needed:
    // most runs never show them, and a tab's start costs less without.
    void show_hung_bar()
    {
        if (!hung_)
            build_hung_bar();
        hung_->bar.show();
    }

    void hide_hung_bar()
    {
        if (hung_)
            hung_->bar.hide();
    }

    void build_hung_bar()
    {
        hung_ = std::make_unique<HungBar>();
        Gtk::InfoBar& bar = hung_->bar;
        bar.set_message_type(Gtk::MESSAGE_WARNING);
        hung_->text.set_text("Stránka neodpovídá. Můžete počkat, až se vzpamatuje, nebo ji ukončit.");
        hung_->text.set_line_wrap(true);
        hung_->text.set_xalign(0);
        hung_->text.show();
        dynamic_cast<Gtk::Container&>(*bar.get_content_area()).add(hung_->text);
        bar.add_button("Čekat", wait_response);
        bar.add_button("Ukončit stránku", end_response);
        bar.signal_response().connect([this](int response) {
            hide_hung_bar();
            if (!held())
                return;
            if (response == end_response) {
                end_hung_page();
                return;
            }
            // Waited for long enough and still nothing: the user is asked again.
            ask_again_ = Glib::signal_timeout().connect_seconds(
                [this] {
                    if (held())
                        show_hung_bar();
                    return false;
                },
                ask_again_seconds);
        });
        // Above the script dialog's bar.
        box_.pack_start(bar, Gtk::PACK_SHRINK);
        box_.reorder_child(bar, 0);
        bar.set_no_show_all(true);
    }

    // ---- The page's script dialogs ----
    //
    // Shown in Czech in a bar above the page rather than as the engine's
    // dialog over it, so that the toolbar can always take the tab elsewhere.

    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, WebKitView* self)
    {
        // A window out of sight gets its dialogs dismissed unanswered.
        if (view != self->view_)
            return TRUE;
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (self->leaving() && type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // Asked to leave, the page answers with another dialog: it is
            // holding the tab. Returning unanswered dismisses this one.
            self->replay_later();
            return TRUE;
        }
        self->show_script_dialog(dialog);
        return TRUE;
    }

    void build_dialog_bar()
    {
        dialog_bar_ = std::make_unique<DialogBar>();
        DialogBar& d = *dialog_bar_;
        d.bar.set_message_type(Gtk::MESSAGE_QUESTION);
        d.text.set_line_wrap(true);
        d.text.set_selectable(true);
        d.text.set_xalign(0);
        d.text.set_max_width_chars(100);
        auto& content = dynamic_cast<Gtk::Box&>(*d.bar.get_content_area());
        content.set_orientation(Gtk::ORIENTATION_VERTICAL);
        content.pack_start(d.text, Gtk::PACK_SHRINK);
        content.pack_start(d.entry, Gtk::PACK_SHRINK);
        d.text.show();
        d.entry.set_activates_default(true);
        d.ok = d.bar.add_button("OK", Gtk::RESPONSE_OK);
        d.cancel = d.bar.add_button("Zrušit", Gtk::RESPONSE_CANCEL);
        d.ok->set_can_default(true);
        d.bar.signal_response().connect([this](int response) { answer_script_dialog(response == Gtk::RESPONSE_OK); });
        box_.pack_start(d.bar, Gtk::PACK_SHRINK);
        box_.reorder_child(d.bar, hung_ ? 1 : 0);
        d.bar.set_no_show_all(true);
    }

    void show_script_dialog(WebKitScriptDialog* dialog)
    {
        answer_script_dialog(false);
        if (!dialog_bar_)
            build_dialog_bar();
        DialogBar& d = *dialog_bar_;
        dialog_ = webkit_script_dialog_ref(dialog);
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
        // The engine's leave-page question carries an English text of its
        // own; the page's own text there is not shown by browsers either.
        d.text.set_text(leave ? "Opravdu chcete tuto stránku opustit? Co jste na ní změnili, nemusí být uloženo."
                              : webkit_script_dialog_get_message(dialog));
        d.ok->set_label(leave ? "Opustit stránku" : "OK");
        d.cancel->set_label(leave ? "Zůstat na stránce" : "Zrušit");
        d.cancel->set_visible(type != WEBKIT_SCRIPT_DIALOG_ALERT);
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            const gchar* text = webkit_script_dialog_prompt_get_default_text(dialog);
            d.entry.set_text(text ? text : "");
            d.entry.get_accessible()->set_name(webkit_script_dialog_get_message(dialog));
            d.entry.show();
        } else {
            d.entry.hide();
        }
        d.bar.show();
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
            d.entry.grab_focus();
        else
            d.ok->grab_focus();
        d.ok->grab_default();
    }

    void answer_script_dialog(bool ok)
    {
        if (!dialog_)
            return;
        WebKitScriptDialog* dialog = dialog_;
        dialog_ = nullptr;
        dialog_bar_->bar.hide();
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // Staying is the user's answer to the command that asked to leave.
            if (!ok)
                pending_ = nullptr;
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // Left unset, the page's prompt() returns null, as on Cancel.
            if (ok)
                webkit_script_dialog_prompt_set_text(dialog, dialog_bar_->entry.get_text().c_str());
            break;
        default:
            break;
        }
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }

    // ---- Windows pages open, links opened behind, addresses for the desktop ----
    //
    // A page's new window needs an engine view related to the opener's (the
    // opener's script holds it), and the tab it goes to keeps its own page
    // for Back: so the tab holds several engine views, one on show and the
    // others hidden and muted, and its history runs through them in the
    // order they were opened. Hidden views are out of the tab, so that
    // assistive technologies do not find their pages there either.

    struct Window {
        WebKitWebView* view;
        bool opened_by_page;  // a script may close it
    };

    // The tab's own view and the windows pages opened in it; older ones go.
    static constexpr std::size_t max_windows = 4;

    void connect_window_signals(WebKitWebView* view)
    {
        // Every window.open() comes to "create", which refuses those made
        // without the user's click and can say so in the tab.
        webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
        g_signal_connect(view, "create", G_CALLBACK(&WebKitView::on_create), this);
        g_signal_connect(view, "ready-to-show", G_CALLBACK(&WebKitView::on_ready_to_show), this);
        g_signal_connect(view, "close", G_CALLBACK(&WebKitView::on_close), this);
        g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitView::on_decide_navigation), this);
        g_signal_connect(view, "context-menu", G_CALLBACK(&WebKitView::on_context_menu), this);
        g_signal_connect(view, "context-menu-dismissed", G_CALLBACK(&WebKitView::on_context_menu_dismissed), this);
    }

    static const char* request_uri(WebKitNavigationAction* action)
    {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        return uri ? uri : "";
    }

    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, WebKitView* self)
    {
        const std::string uri = request_uri(action);
        if (!webkit_navigation_action_is_user_gesture(action) && !self->chosen_from_menu(uri)) {
            self->note(view, ownpages::popup_blocked_text(uri));
            return nullptr;
        }
        if (!engine_shows(uri)) {
            self->open_elsewhere(uri);
            return nullptr;
        }
        auto* target = dynamic_cast<WebKitView*>(self->new_window_.emit(true));
        return target ? GTK_WIDGET(target->open_window(view)) : nullptr;
    }

    // "Open in new window" from the page's context menu reaches "create" as
    // no click of the user's. It is let through for what the menu was opened
    // on, just after the menu closed (the item runs after that).
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                    WebKitView* self)
    {
        self->menu_targets_.clear();
        for (const gchar* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                                 webkit_hit_test_result_get_media_uri(hit)})
            if (uri)
                self->menu_targets_.push_back(uri);
        self->menu_closed_at_ = 0;
        return FALSE;
    }

    static void on_context_menu_dismissed(WebKitWebView*, WebKitView* self)
    {
        self->menu_closed_at_ = g_get_monotonic_time();
    }

    bool chosen_from_menu(const std::string& uri)
    {
        const bool chosen = menu_closed_at_ != 0 && g_get_monotonic_time() - menu_closed_at_ < G_USEC_PER_SEC &&
                            std::find(menu_targets_.begin(), menu_targets_.end(), uri) != menu_targets_.end();
        menu_targets_.clear();
        return chosen;
    }

    // A related view for the opener's new window, put after the one on show;
    // it is shown when the engine says it is ready.
    WebKitWebView* open_window(WebKitWebView* opener)
    {
        if (view_)
            close_windows_after(view_);
        while (windows_.size() >= max_windows && windows_.front().view != view_)
            forget(windows_.front().view);
        auto* window = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
        attach(window);
        windows_.push_back({window, true});
        return window;
    }

    static void on_ready_to_show(WebKitWebView* window, WebKitView* self)
    {
        self->show_window(window);
    }

    static void on_close(WebKitWebView* window, WebKitView* self)
    {
        const auto it = self->find_window(window);
        // The tab's own view is not a page's to close.
        if (it == self->windows_.end() || !it->opened_by_page)
            return;
        if (window != self->view_) {
            self->forget(window);
            self->report_history();
            return;
        }
        WebKitWebView* previous = self->window_beside(window, -1);
        WebKitWebView* next = self->window_beside(window, 1);
        self->view_ = nullptr;
        self->forget(window);
        if (WebKitWebView* shown = previous ? previous : next) {
            self->show_window(shown);
        } else {
            // Nothing was in the tab before: it is as if never used.
            self->crashed_uri_.clear();
            self->clear_note();
            self->report_history();
            self->progress_change_.emit(-1, 100);
        }
        self->window_closing_.emit();
    }

    void show_window(WebKitWebView* window)
    {
        if (view_ == window && gtk_widget_get_parent(GTK_WIDGET(window)))
            return;
        if (view_ && view_ != window) {
            webkit_web_view_set_is_muted(view_, TRUE);
            gtk_container_remove(GTK_CONTAINER(box_.gobj()), GTK_WIDGET(view_));
        }
        clear_note();
        crashed_uri_.clear();
        // The bars spoke for the page that was on show.
        answer_script_dialog(false);
        pending_ = nullptr;
        question_.disconnect();
        stalled_ = false;
        hide_hung_bar();
        view_ = window;
        webkit_web_view_set_is_muted(window, FALSE);
        put_in_tab(window);
        report_history();
        if (webkit_web_view_is_loading(window))
            progress_change_.emit(
                static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(window) * 100)), 100);
        else
            progress_change_.emit(-1, 100);
    }

    // Back from the first page of a window shows the window before it, and
    // forward from its last page the one after.
    bool step_to_window(int direction)
    {
        if (!view_)
            return false;
        const bool within = direction < 0 ? webkit_web_view_can_go_back(view_) : webkit_web_view_can_go_forward(view_);
        WebKitWebView* beside = within ? nullptr : window_beside(view_, direction);
        if (!beside)
            return false;
        show_window(beside);
        return true;
    }

    std::vector<Window>::iterator find_window(WebKitWebView* view)
    {
        return std::find_if(windows_.begin(), windows_.end(), [view](const Window& w) { return w.view == view; });
    }

    WebKitWebView* window_beside(WebKitWebView* view, int direction)
    {
        const auto it = find_window(view);
        if (it == windows_.end())
            return nullptr;
        const auto index = (it - windows_.begin()) + direction;
        return index >= 0 && index < static_cast<std::ptrdiff_t>(windows_.size()) ? windows_[index].view : nullptr;
    }

    void close_windows_after(WebKitWebView* view)
    {
        while (!windows_.empty() && windows_.back().view != view && find_window(view) != windows_.end())
            forget(windows_.back().view);
    }

    static gboolean on_decide_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, WebKitView* self)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = request_uri(action);
        if (!engine_shows(uri)) {
            // Pages start other programs only when the user clicks.
            if (webkit_navigation_action_is_user_gesture(action))
                self->open_elsewhere(uri);
            else
                self->note(view, ownpages::elsewhere_blocked_text(uri));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const bool behind = webkit_navigation_action_get_mouse_button(action) == 2 ||
                            (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK) != 0;
        if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && behind) {
            webkit_policy_decision_ignore(decision);
            if (WebView* target = self->new_window_.emit(false))
                target->Navigate(uri);
            return TRUE;
        }
        return FALSE;
    }

    // An address the engine does not show goes to the desktop's application
    // for it; the page stays.
    void open_elsewhere(const std::string& uri)
    {
        if (!open_on_desktop(uri))
            note(view_, ownpages::no_application_text(uri));
    }

    // A line about the page on show, in the tab's bottom panel until the tab
    // shows another page.
    void note(WebKitWebView* view, const std::string& text)
    {
        if (view != view_)
            return;
        note_ = text;
        status_text_change_.emit(text);
    }

    void clear_note()
    {
        if (!note_.empty() && status_shown_ == note_)
            status_text_change_.emit("");
        note_.clear();
    }

    static constexpr int wait_response = 1;
    static constexpr int end_response = 2;
    static constexpr int ask_again_seconds = 10;
    // As long as the engine waits before it takes a page for held.
    static constexpr int patience_seconds = 3;

    std::shared_ptr<Engine> engine_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    WebKitWebView* view_ = nullptr;
    std::map<WebKitWebView*, std::unique_ptr<DownloadGate>> gates_;
    // The address of the page that one of the program's own pages stands in
    // for (a crash, a failed load, an ended page), for Refresh.
    std::string crashed_uri_;
    double zoom_ = 1.0;
    std::unique_ptr<SignInDialog> sign_in_;
    WebKitAuthenticationRequest* sign_in_request_ = nullptr;
    // The last command, until a page commits; carried out again on a new web
    // process when the page turns out to hold the tab.
    std::function<void()> pending_;
    gint64 pending_since_ = 0;
    sigc::connection replay_;
    // Set while the program itself ends the web process.
    bool ending_ = false;
    struct HungBar {
        Gtk::InfoBar bar;
        Gtk::Label text;
    };
    std::unique_ptr<HungBar> hung_;
    sigc::connection ask_again_;
    // The program's own question to the page, and whether it went unanswered.
    sigc::connection question_;
    GCancellable* cancel_questions_ = g_cancellable_new();
    bool stalled_ = false;
    struct DialogBar {
        Gtk::InfoBar bar;
        Gtk::Label text;
        Gtk::Entry entry;
        Gtk::Button* ok = nullptr;
        Gtk::Button* cancel = nullptr;
    };
    std::unique_ptr<DialogBar> dialog_bar_;
    WebKitScriptDialog* dialog_ = nullptr;
    std::vector<Window> windows_;
    std::vector<std::string> menu_targets_;
    gint64 menu_closed_at_ = 0;
    std::string note_;
    std::string status_shown_;
};

}  // namespace

WebViewFactory webkit_view_factory()
{
    auto engine = std::make_shared<Engine>();
    return [engine]() -> std::unique_ptr<WebView> { return std::make_unique<WebKitView>(engine); };
}
