// The engine's web view in this process: a real WebKit view with no main
// window, against a loopback server, each test waiting on the view's own
// signals. One test a step of the navigation policy (the download gate, new
// windows, addresses for other programs, the hold on password forms), the
// page's own dialog asked as a question, and the tab's pages put back.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gdk/gdkkeysyms.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/datafolder.h"
#include "engine/download.h"
#include "engine/ownpages.h"
#include "engine/pagetext.h"
#include "engine/webkit/webkitview.h"
#include "engine/whereami.h"
#include "settingsfile/paths.h"

namespace {

// Pages by path, served on 127.0.0.1 at a free port; the paths asked for,
// in order.
class LoopbackServer {
public:
    struct Page {
        std::string type = "text/html; charset=utf-8";
        std::string body{};
        std::string disposition{};
    };

    LoopbackServer()
    {
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server_, nullptr, &LoopbackServer::on_request, this, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        if (error)
            ADD_FAILURE() << error->message;
        g_clear_error(&error);
        GSList* uris = soup_server_get_uris(server_);
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~LoopbackServer() { g_object_unref(server_); }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool asked(const std::string& path) const
    {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

    std::map<std::string, Page> pages;
    std::vector<std::string> paths;

private:
    static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<LoopbackServer*>(data);
        self->paths.push_back(path);
        auto page = self->pages.find(path);
        if (page == self->pages.end()) {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        if (!page->second.disposition.empty())
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Content-Disposition",
                                        page->second.disposition.c_str());
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(message, page->second.type.c_str(), SOUP_MEMORY_COPY,
                                         page->second.body.data(), page->second.body.size());
    }

    SoupServer* server_;
    int port_ = 0;
};

std::string page_with(const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + body +
           "</body></html>";
}

class EngineTest : public testing::Test {
public:
    void SetUp() override
    {
        static DataFolder folder(paths::data_dir());
        static const WebViewFactory views = webkit_view_factory(folder);
        view = views();
        window.add(view->widget());
        window.show_all();
        view->signal_question().connect([this](const WebView::Question& question) { questions.push_back(question); });
        view->signal_status_text_change().connect([this](const std::string& text) { lines.push_back(text); });
        view->signal_new_window().connect([this](bool) -> WebView* {
            ++windows_asked;
            return nullptr;
        });
        view->signal_search_address().connect([] { return std::string(); });
    }
    void TearDown() override
    {
        window.remove();
        view.reset();
    }

    // Runs the event loop until the condition holds; false when the engine
    // has not got there in a long while.
    static bool until(const std::function<bool()>& condition)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Wakes the loop now and then, so that it can give up.
        sigc::connection wake = Glib::signal_timeout().connect([] { return true; }, 200);
        bool held = condition();
        while (!held && std::chrono::steady_clock::now() < give_up) {
            g_main_context_iteration(nullptr, TRUE);
            held = condition();
        }
        wake.disconnect();
        return held;
    }
    bool said(const std::string& line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    const WebView::Question* asked(WebView::Question::Kind kind) const
    {
        for (const auto& question : questions)
            if (question.kind == kind)
                return &question;
        return nullptr;
    }
    // Loads the address and waits for the server to be asked for the path.
    void load(const std::string& path)
    {
        view->Navigate(server.url(path));
        ASSERT_TRUE(until([&] { return server.asked(path); })) << path;
    }

    LoopbackServer server;
    Gtk::OffscreenWindow window;
    std::unique_ptr<WebView> view;
    std::vector<WebView::Question> questions;
    std::vector<std::string> lines;
    int windows_asked = 0;
};

// The download gate: what a page starts on its own, without a click of the
// user's, is refused and the tab says so; the page asked for afterwards
// shows the page went on.
TEST_F(EngineTest, DownloadGateRefusesWhatAPageStartsOnItsOwn)
{
    server.pages["/file.bin"] = {.type = "application/octet-stream", .body = "data",
                                 .disposition = "attachment; filename=\"file.bin\""};
    server.pages["/"] = {.body = page_with("<script>location = '/file.bin';</script>")};
    load("/");
    ASSERT_TRUE(until([&] { return !lines.empty() && lines.back() != ""; }));
    EXPECT_TRUE(said(pagetext::counted(download::refused_text(server.url("/file.bin")), 1)))
        << testing::PrintToString(lines);
}

// New windows: a page's window.open() and a target="_blank" link it clicks
// itself are blocked without the user's click, counted on one line, and the
// window is never asked for.
TEST_F(EngineTest, NewWindowsWithoutAClickAreBlockedAndCounted)
{
    server.pages["/"] = {.body = page_with(
                             "<a id=a target=_blank href='/other'>a</a><script>window.open('/popup');"
                             "document.getElementById('a').click(); fetch('/done');</script>")};
    load("/");
    ASSERT_TRUE(until([&] { return server.asked("/done") && said(pagetext::counted(
                                        ownpages::popup_blocked_text(server.url("/other")), 2)); }))
        << testing::PrintToString(lines);
    EXPECT_TRUE(said(pagetext::counted(ownpages::popup_blocked_text(server.url("/popup")), 1)));
    EXPECT_EQ(windows_asked, 0);
    EXPECT_FALSE(server.asked("/popup"));
    EXPECT_FALSE(server.asked("/other"));
}

// Addresses for other programs: a page may hand one over only at a click;
// otherwise the tab says so and the page stays.
TEST_F(EngineTest, APageHandsAnAddressToAnotherProgramOnlyAtAClick)
{
    server.pages["/"] = {.body = page_with("<script>location = 'mailto:jana@example.cz';</script>")};
    load("/");
    ASSERT_TRUE(until([&] { return said(pagetext::counted(ownpages::elsewhere_blocked_text("mailto:jana@example.cz"), 1)); }))
        << testing::PrintToString(lines);
    EXPECT_EQ(view->LocationURL(), server.url("/"));
}

// The hold on password forms: a form with a password bound for HTTP waits
// as the tab's question, and goes only on "Odeslat"; kept back, nothing is
// sent, as the next page's load shows.
TEST_F(EngineTest, APasswordFormBoundForHttpWaitsForTheAnswer)
{
    server.pages["/form"] = {.body = page_with(
                                 "<form method=post action='/login'><input type=password name=p value=tajne>"
                                 "</form><script>document.forms[0].submit();</script>")};
    server.pages["/login"] = {.body = page_with("přihlášeno")};
    server.pages["/next"] = {.body = page_with("dál")};
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer == 0 ? "kept back" : "sent");
        questions.clear();
        server.paths.clear();
        load("/form");
        ASSERT_TRUE(until([&] { return asked(WebView::Question::Kind::HeldForm) != nullptr; }));
        const WebView::Question held = *asked(WebView::Question::Kind::HeldForm);
        EXPECT_EQ(held.text, whereami::password_question(server.url("/login")));
        EXPECT_FALSE(server.asked("/login"));
        held.answer(answer, {});
        if (answer == 1) {
            EXPECT_TRUE(until([&] { return server.asked("/login"); }));
        } else {
            load("/next");
            EXPECT_FALSE(server.asked("/login"));
        }
    }
}

// The page's alert is the tab's question; the page goes on once it is
// answered, and not before.
TEST_F(EngineTest, APagesAlertIsAQuestionItWaitsOn)
{
    server.pages["/"] = {.body = page_with("<script>alert('Ahoj'); fetch('/after');</script>")};
    load("/");
    ASSERT_TRUE(until([&] { return asked(WebView::Question::Kind::PageDialog) != nullptr; }));
    const WebView::Question alert = *asked(WebView::Question::Kind::PageDialog);
    EXPECT_EQ(alert.text, "Ahoj");
    EXPECT_EQ(alert.answers, std::vector<std::string>{"OK"});
    EXPECT_FALSE(server.asked("/after"));
    alert.answer(0, {});
    EXPECT_TRUE(until([&] { return server.asked("/after"); }));
}

// The engine's own view in the tab's widget.
GtkWidget* engine_view(WebView& view)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(view.widget().gobj()));
    GtkWidget* shown = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return shown;
}

void press_key(GtkWidget* widget, guint keyval)
{
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        auto* key = reinterpret_cast<GdkEventKey*>(event);
        key->window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        key->keyval = keyval;
        key->time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}

// A page whose alert is on show waits for the user: the engine finds its
// process busy with the alert when the user types in it, and the tab does
// not take the page for one that stopped responding.
TEST_F(EngineTest, APageWaitingOnItsAlertIsNotTakenForHung)
{
    server.pages["/"] = {.body = page_with("<script>alert('Ahoj');</script>")};
    load("/");
    ASSERT_TRUE(until([&] { return asked(WebView::Question::Kind::PageDialog) != nullptr; }));
    GtkWidget* shown = engine_view(*view);
    ASSERT_NE(shown, nullptr);
    bool busy = false;
    auto on_busy = +[](GObject* object, GParamSpec*, bool* busy) {
        gboolean responsive = TRUE;
        g_object_get(object, "is-web-process-responsive", &responsive, nullptr);
        *busy = *busy || !responsive;
    };
    const gulong watch = g_signal_connect(shown, "notify::is-web-process-responsive", G_CALLBACK(on_busy), &busy);
    gtk_widget_grab_focus(shown);
    press_key(shown, GDK_KEY_a);
    ASSERT_TRUE(until([&] { return busy; }));
    g_signal_handler_disconnect(shown, watch);
    EXPECT_EQ(asked(WebView::Question::Kind::HungPage), nullptr);
}

// The tab's pages as the engine keeps them: put back, the page that was on
// show loads and Back goes to the one before it; a state the engine cannot
// read changes nothing.
TEST_F(EngineTest, PagesPutBackLoadTheirPageAndKeepTheirHistory)
{
    EXPECT_TRUE(view->SessionState().empty());
    std::vector<std::string> shown;
    view->signal_page_shown().connect([&shown](const std::string& address) { shown.push_back(address); });
    const auto shows = [&shown](const std::string& address) {
        return until([&] { return !shown.empty() && shown.back() == address; });
    };
    load("/one");
    ASSERT_TRUE(shows(server.url("/one")));
    load("/two");
    ASSERT_TRUE(shows(server.url("/two")));
    const std::vector<std::uint8_t> state = view->SessionState();
    load("/three");
    ASSERT_TRUE(shows(server.url("/three")));

    const std::string junk = "not the engine's state";
    EXPECT_EQ(view->RestoreSession({junk.begin(), junk.end()}), "");
    EXPECT_EQ(view->LocationURL(), server.url("/three"));

    EXPECT_EQ(view->RestoreSession(state), server.url("/two"));
    ASSERT_TRUE(shows(server.url("/two")));
    view->GoBack();
    ASSERT_TRUE(shows(server.url("/one")));
    EXPECT_THROW(view->GoBack(), std::exception) << "the page before the first one was kept";
}

// The home page is started before the window is built: the window's own
// Navigate to it goes on with that load instead of asking again, once, and
// hears then what the new view tells of itself.
TEST_F(EngineTest, TheNavigateAfterAnEarlyStartGoesOnWithItsLoad)
{
    server.pages["/home"] = {.body = page_with("home")};
    const auto asked_home = [this] { return std::count(server.paths.begin(), server.paths.end(), "/home"); };
    std::vector<std::string> shown;
    view->signal_page_shown().connect([&shown](const std::string& address) { shown.push_back(address); });
    const std::string home = server.url("/home");

    view->StartEarly(home);
    ASSERT_TRUE(until([&] { return server.asked("/home"); }));
    std::vector<int> back_states;
    view->signal_command_state_change().connect([&back_states](int command, int enable) {
        if (command == WebView::CSC_NAVIGATEBACK)
            back_states.push_back(enable);
    });
    // Loaded again, the page would be shown only after a second request.
    view->Navigate(home);
    EXPECT_EQ(back_states, std::vector<int>{0}) << "the window, listening now, is not told there is no way back";
    ASSERT_TRUE(until([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<std::string>{home});
    EXPECT_EQ(asked_home(), 1);

    view->Navigate(home);
    EXPECT_TRUE(until([&] { return asked_home() == 2; })) << "a later Navigate loads the page again";
}

}  // namespace
