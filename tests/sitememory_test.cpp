// The main window's memory of browsing, with recording views: each site's
// zoom given back to its pages in either tab and after a restart, Ctrl+0
// forgetting it; the address box offering favourites and visited pages for
// what the user types, without going to any.
#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class SiteMemoryTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
    }
    static void zoom_key(RecordingView& view, guint key)
    {
        press_key(view.widget(), key, GDK_CONTROL_MASK);
    }
};

TEST_F(SiteMemoryTest, ZoomIsKeptPerSiteForBothTabsAndRuns)
{
    view1().RaisePageShown("http://a.example/one");
    zoom_key(view1(), GDK_KEY_plus);
    zoom_key(view1(), GDK_KEY_plus);
    ASSERT_DOUBLE_EQ(view1().zoom, 1.25);

    // The other tab: the same site at its zoom, another one at its own size.
    Form1->PageControl1.set_current_page(1);
    view2().zoom = 2.0;
    view2().RaisePageShown("https://a.example:8443/two");
    EXPECT_DOUBLE_EQ(view2().zoom, 1.25);
    view2().RaisePageShown("http://b.example/");
    EXPECT_DOUBLE_EQ(view2().zoom, 1.0);

    restart();
    show_main();
    // The levels are read from the file away from the window, and given to
    // the page on show when they come.
    view1().RaisePageShown("http://a.example/");
    EXPECT_TRUE(pump_until([this] { return view1().zoom == 1.25; }));
    // Ctrl+0 forgets it, for this run and the next.
    zoom_key(view1(), GDK_KEY_0);
    EXPECT_DOUBLE_EQ(view1().zoom, 1.0);
    view1().RaisePageShown("http://a.example/one");
    EXPECT_DOUBLE_EQ(view1().zoom, 1.0);
    view1().RaisePageShown("http://b.example/");
    zoom_key(view1(), GDK_KEY_minus);
    const double b_zoom = view1().zoom;
    restart();
    show_main();
    view2().zoom = 3.0;
    view2().RaisePageShown("http://a.example/");
    view1().RaisePageShown("http://b.example/");
    ASSERT_TRUE(pump_until([this, b_zoom] { return view1().zoom == b_zoom; }));
    EXPECT_DOUBLE_EQ(view2().zoom, 1.0);
}

// The completion list GTK shows under the box, when it is on screen: the
// addresses it offers.
std::vector<std::string> offers_on_screen()
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (window->get_window_type() != Gtk::WINDOW_POPUP || !window->get_mapped())
            continue;
        std::vector<Gtk::Widget*> widgets{window};
        while (!widgets.empty()) {
            Gtk::Widget* widget = widgets.back();
            widgets.pop_back();
            if (auto* list = dynamic_cast<Gtk::TreeView*>(widget)) {
                std::vector<std::string> addresses;
                for (const auto& row : list->get_model()->children()) {
                    Glib::ustring address;
                    row.get_value(0, address);
                    addresses.push_back(address);
                }
                return addresses;
            }
            if (auto* container = dynamic_cast<Gtk::Container*>(widget))
                for (Gtk::Widget* child : container->get_children())
                    widgets.push_back(child);
        }
    }
    return {};
}

// Each key after the other, not each in place of the one before: the box
// taking the keyboard for a key does not select its text.
void type(const std::string& letters)
{
    auto select_on_focus = Gtk::Settings::get_default()->property_gtk_entry_select_on_focus();
    const bool selects = select_on_focus.get_value();
    select_on_focus = false;
    for (char letter : letters)
        WindowTest::press_key(Form1->adr, gdk_unicode_to_keyval(static_cast<guchar>(letter)));
    select_on_focus = selects;
    ASSERT_EQ(Form1->adr.get_text(), letters);
}

TEST_F(SiteMemoryTest, TypingOffersVisitedPagesAndGoesNowhere)
{
    view1().RaisePageShown("http://example.org/kniha");
    view1().RaiseTitleChange("http://example.org/kniha", "Žluťoučká kniha");
    view1().RaisePageShown("http://example.org/jina");
    view1().RaisePageShown("http://example.org/jina");
    // Found by the title, without its diacritics, the most visited first.
    view1().RaiseTitleChange("http://example.org/jina", "Jiná žlutá");
    Form1->adr.set_text("");
    view1().calls.clear();
    type("zlut");
    ASSERT_TRUE(pump_until([] { return !offers_on_screen().empty(); }));
    EXPECT_EQ(offers_on_screen(), (std::vector<std::string>{"http://example.org/jina", "http://example.org/kniha"}));
    // Typing alone goes nowhere, and the tab keeps its address.
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");
}

// Favourites come first, in their own order, then the pages visited not
// among them; eight offers at most.
TEST_F(SiteMemoryTest, FavouritesAreOfferedBeforeVisitedPages)
{
    const std::string kniha = "http://example.org/kniha", oblibena = "https://fav.example/";
    for (int i = 0; i < 3; ++i)
        view1().RaisePageShown("http://example.org/jina");
    view1().RaiseTitleChange("http://example.org/jina", "Jiná žlutá");
    view1().RaisePageShown(kniha);
    view1().RaisePageShown(kniha);
    view1().RaiseTitleChange(kniha, "Žluťoučká kniha");
    Form1->Pridat1Click();
    view1().RaisePageShown(oblibena);
    view1().RaiseTitleChange(oblibena, "Žlutá oblíbená");
    Form1->Pridat1Click();
    for (int i = 0; i < 8; ++i)
        view1().RaisePageShown("http://example.org/zlut-" + std::to_string(i));
    // A favourite that does not match is not offered.
    view1().RaisePageShown("https://other.example/");
    Form1->Pridat1Click();
    Form1->adr.set_text("");
    type("zlut");
    ASSERT_TRUE(pump_until([] { return !offers_on_screen().empty(); }));
    const std::vector<std::string> offered = offers_on_screen();
    ASSERT_EQ(offered.size(), 8u);
    EXPECT_EQ(offered[0], kniha);
    EXPECT_EQ(offered[1], oblibena);
    EXPECT_EQ(offered[2], "http://example.org/jina");
    for (std::size_t i = 3; i < offered.size(); ++i)
        EXPECT_TRUE(offered[i].starts_with("http://example.org/zlut-")) << offered[i];
}

}  // namespace
