#include "engine/webkit/downloads.h"

#include <gtkmm.h>

#include <string>
#include <vector>

#include "engine/download.h"
#include "engine/webkit/viewgate.h"
#include "settingsfile/error.h"

namespace webkit {

class Downloads::Item : public std::enable_shared_from_this<Downloads::Item> {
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

    // The engine lost the download with its network process and will say
    // nothing more of it, nor take any call about it.
    void lost()
    {
        if (ended_ || failed_)
            return;
        ended_ = true;
        if (give_up())
            status(download::failed_text(name_, download::Failure::network));
        record_end(download::End::failed, download::failure_reason(download::Failure::network));
    }

private:
    static constexpr unsigned status_interval_ms = 200;

    ViewGate* gate() const { return ViewGate::of(webkit_download_get_web_view(download_)); }

    void status(const std::string& text)
    {
        if (ViewGate* gate = this->gate())
            gate->status(text);
    }

    // The line of a download that runs offers to cancel it, for as long as
    // the download is there to cancel.
    void progress(const std::string& text)
    {
        if (ViewGate* gate = this->gate())
            gate->progress(text, [item = weak_from_this()] {
                if (auto running = item.lock())
                    running->cancel();
            });
    }

    void cancel()
    {
        if (ended_ || failed_ || stopped_)
            return;
        stop(download::cancelled_text(name_));
        record_end(download::End::cancelled);
    }

    // The list of downloads follows the download from the moment it has a
    // destination.
    void record_start(const std::string& folder)
    {
        record_ = std::make_shared<WebView::Download>();
        record_->name = name_;
        record_->folder = folder;
        const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download_));
        record_->address = uri ? uri : "";
        WebKitURIResponse* response = webkit_download_get_response(download_);
        record_->total = response ? webkit_uri_response_get_content_length(response) : 0;
        record_->cancel = [item = weak_from_this()] {
            if (auto running = item.lock())
                running->cancel();
        };
        if (ViewGate* gate = this->gate())
            gate->started(record_);
    }

    void record_end(download::End end, const std::string& reason = {}, const std::string& name = {})
    {
        if (auto record = std::move(record_))
            record->ended.emit(end, reason, name, webkit_download_get_received_data_length(download_));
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
        progress(download::progress_text(name_, 0, 0));
        record_start(temporary_->folder());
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
        const guint64 received = webkit_download_get_received_data_length(download_);
        const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
        progress(download::progress_text(name_, received, total));
        if (record_)
            record_->received.emit(received, total);
    }

    // Ends a download that failed, leaving nothing of it: whether the reason
    // is still to be told (the program did not stop it itself).
    bool give_up()
    {
        failed_ = true;
        progress_timer_.disconnect();
        // The engine removes its destination and intermediate files on a
        // failure: they are the program's own, and so is what it removes here.
        temporary_.reset();
        if (asking_)
            dialog_->hide();
        asking_ = false;
        return !stopped_;
    }

    static void on_failed(WebKitDownload*, GError* error, Item* self)
    {
        if (!self->give_up())
            return;
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
            self->status(download::cancelled_text(self->name_));
            self->record_end(download::End::cancelled);
            return;
        }
        download::Failure why = download::Failure::network;
        WebKitURIResponse* response = webkit_download_get_response(self->download_);
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
            why = download::destination_failure(error->message);
        else if (response && webkit_uri_response_get_status_code(response) >= 400)
            why = download::Failure::server;
        self->status(download::failed_text(self->name_, why));
        self->record_end(download::End::failed, download::failure_reason(why));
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
            self->record_end(download::End::done, {}, taken);
        } catch (const PlatformError&) {
            self->status(download::failed_text(self->name_, download::Failure::cannot_write));
            self->record_end(download::End::failed, download::failure_reason(download::Failure::cannot_write));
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
    // What the list of downloads hears of it, until it ends.
    std::shared_ptr<WebView::Download> record_;
};

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, Downloads* self)
{
    self->items_.remove_if([](const std::shared_ptr<Item>& item) { return item->over(); });
    ViewGate* gate = ViewGate::of(webkit_download_get_web_view(download));
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string address = uri ? uri : "";
    if (!gate || !gate->take(address)) {
        // Stopped before it has a destination: nothing is written anywhere.
        g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::hold_back), nullptr);
        webkit_download_cancel(download);
        if (gate)
            gate->refused(address);
        return;
    }
    self->items_.push_back(std::make_shared<Item>(download));
    self->network_.look();
}

void Downloads::network_died()
{
    for (const auto& item : items_)
        item->lost();
}

Downloads::Downloads(WebKitWebContext* context, NetworkWatch& network) : context_(context), network_(network)
{
    g_signal_connect(context_, "download-started", G_CALLBACK(&Downloads::on_started), this);
    network_died_ = network_.signal_ended().connect(sigc::hide(sigc::mem_fun(*this, &Downloads::network_died)));
}

Downloads::~Downloads()
{
    network_died_.disconnect();
    g_signal_handlers_disconnect_by_data(context_, this);
}

}  // namespace webkit
