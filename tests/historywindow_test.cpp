// The window "Historie" with recording views: the pages visited listed under
// their day and found as the address box finds them, a page visited while
// it is open coming into the list, a page opened in the active tab by a
// double click or Enter, and a page forgotten by Delete or "Smazat" for good.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class HistoryWindowTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
    }
    static void visit(RecordingView& view, const std::string& address, const std::string& title = {})
    {
        view.RaisePageShown(address);
        if (!title.empty())
            view.RaiseTitleChange(address, title);
    }
    // Ctrl+H in the main window (or Nástroje → Historie), and the window
    // once it is on screen.
    static HistoryWindow& open_history(bool by_menu = false)
    {
        if (by_menu)
            Form1->Historie1.activate();
        else
            press_key(Form1->adr, GDK_KEY_h, GDK_CONTROL_MASK);
        EXPECT_TRUE(Form1->HistoryForm);
        HistoryWindow& window = *Form1->HistoryForm;
        EXPECT_TRUE(pump_until([&window] { return window.get_mapped(); }));
        return window;
    }
    // The rows as listed: each day's heading, then its pages' titles and
    // shown addresses, indented.
    static std::vector<std::string> rows(HistoryWindow& window)
    {
        std::vector<std::string> out;
        for (const auto& day : window.Pages()->children()) {
            out.push_back(Glib::ustring(day[window.columns.title]));
            for (const auto& page : day.children())
                out.push_back("  " + Glib::ustring(page[window.columns.title]) + " | " +
                              Glib::ustring(page[window.columns.shown]));
        }
        return out;
    }
    static bool shows(HistoryWindow& window, const std::vector<std::string>& expected)
    {
        return rows(window) == expected;
    }
    // The pages' addresses as listed, from the top.
    static std::vector<std::string> addresses(HistoryWindow& window)
    {
        std::vector<std::string> listed;
        for (const auto& day : window.Pages()->children())
            for (const auto& page : day.children())
                listed.push_back(Glib::ustring(page[window.columns.address]));
        return listed;
    }
    static Gtk::TreeModel::Path path_of(HistoryWindow& window, const std::string& address)
    {
        for (const auto& day : window.Pages()->children())
            for (const auto& page : day.children())
                if (Glib::ustring(page[window.columns.address]) == address)
                    return window.Pages()->get_path(page);
        return {};
    }
    static void type(Gtk::Entry& box, const std::string& text)
    {
        for (gunichar letter : Glib::ustring(text))
            press_key(box, gdk_unicode_to_keyval(letter));
        EXPECT_EQ(box.get_text(), text);
    }
    // Two clicks on the row's title, as the pointer gives them.
    static void double_click(HistoryWindow& window, const Gtk::TreeModel::Path& path)
    {
        settle(window.List);
        Gdk::Rectangle cell;
        window.List.get_cell_area(path, *window.List.get_column(0), cell);
        GdkWindow* bin = window.List.get_bin_window()->gobj();
        for (int i = 0; i < 2; ++i)
            click_at(bin, cell.get_x() + cell.get_width() / 2.0, cell.get_y() + cell.get_height() / 2.0);
    }
};

TEST_F(HistoryWindowTest, ListsTodaysPagesAndFindsThemWithoutCaseOrDiacritics)
{
    visit(view1(), "http://example.org/kniha", "Žluťoučká kniha");
    visit(view2(), "http://example.org/%C5%BEirafa");
    visit(view1(), "http://example.org/jina", "Jiná stránka");
    HistoryWindow& window = open_history();
    EXPECT_TRUE(window.Search.has_focus());
    // Pages visited in one second come in the order of their addresses;
    // later visits come first (the history's own tests show it).
    ASSERT_TRUE(pump_until([&window] {
        return shows(window, {"Dnes", "  Žluťoučká kniha | http://example.org/kniha",
                              "  Jiná stránka | http://example.org/jina",
                              "  http://example.org/žirafa | http://example.org/žirafa"});
    })) << testing::PrintToString(rows(window));

    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } searches[] = {
        {"ZLUTOUCK", {"Dnes", "  Žluťoučká kniha | http://example.org/kniha"}},
        {"žirafa", {"Dnes", "  http://example.org/žirafa | http://example.org/žirafa"}},
        {"nikde", {}},
    };
    for (const auto& search : searches) {
        window.Search.set_text("");
        type(window.Search, search.typed);
        EXPECT_TRUE(pump_until([&] { return shows(window, search.expected); }))
            << search.typed << ": " << testing::PrintToString(rows(window));
    }

    // A page visited while the window is open comes in, when it is found.
    window.Search.set_text("");
    type(window.Search, "kniha");
    ASSERT_TRUE(pump_until([&] { return shows(window, searches[0].expected); }))
        << testing::PrintToString(rows(window));
    visit(view1(), "http://example.org/nova", "Nová kniha");
    EXPECT_TRUE(pump_until([&window] {
        return shows(window, {"Dnes", "  Nová kniha | http://example.org/nova",
                              "  Žluťoučká kniha | http://example.org/kniha"});
    })) << testing::PrintToString(rows(window));
    // Escape empties the box, then closes the window; Ctrl+H brings it back.
    press_key(window.Search, GDK_KEY_Escape);
    EXPECT_EQ(window.Search.get_text(), "");
    press_key(window.Search, GDK_KEY_Escape);
    EXPECT_FALSE(window.get_visible());
    EXPECT_EQ(&open_history(), &window);
    EXPECT_TRUE(pump_until([&window] { return rows(window).size() == 5; })) << testing::PrintToString(rows(window));
}

// The page opens in the active tab as an address typed into the box does:
// the box and the tab take its real address.
TEST_F(HistoryWindowTest, DoubleClickOrEnterOpensThePageInTheActiveTab)
{
    const std::string kniha = "http://example.org/kniha-n%C3%A1v%C5%A1t%C4%9Bv";
    visit(view1(), kniha, "Kniha návštěv");
    HistoryWindow& window = open_history();
    ASSERT_TRUE(pump_until([&] { return !path_of(window, kniha).empty(); }));
    Form1->PageControl1.set_current_page(1);
    view1().calls.clear();
    double_click(window, path_of(window, kniha));
    EXPECT_EQ(view2().calls, std::vector<std::string>{"Navigate " + kniha});
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_EQ(Form1->TabSheet2.Caption(), kniha);
    EXPECT_EQ(Form1->adr.get_text(), kniha);
    // The window stays open beside the main window.
    EXPECT_TRUE(window.get_visible());

    Form1->PageControl1.set_current_page(0);
    view2().calls.clear();
    window.List.set_cursor(path_of(window, kniha));
    press_key(window.List, GDK_KEY_Return);
    EXPECT_EQ(view1().calls, std::vector<std::string>{"Navigate " + kniha});
    EXPECT_TRUE(view2().calls.empty());
    EXPECT_EQ(Form1->TabSheet1.Caption(), kniha);
}

// Delete on a page, or "Smazat", forgets that page alone, at once and for
// the next run; the next page is selected for the next one.
TEST_F(HistoryWindowTest, DeleteOrSmazatForgetsTheSelectedPage)
{
    for (const char* page : {"http://a.example/", "http://b.example/", "http://c.example/"})
        visit(view1(), page);
    HistoryWindow& window = open_history();
    ASSERT_TRUE(pump_until([&window] { return rows(window).size() == 4; }));
    // A day's row is not a page: Delete on it forgets nothing.
    window.List.set_cursor(Gtk::TreeModel::Path("0"));
    EXPECT_FALSE(window.Smazat.get_sensitive());
    press_key(window.List, GDK_KEY_Delete);
    EXPECT_EQ(rows(window).size(), 4u);

    window.List.set_cursor(path_of(window, "http://b.example/"));
    EXPECT_TRUE(window.Smazat.get_sensitive());
    press_key(window.List, GDK_KEY_Delete);
    EXPECT_EQ(rows(window), (std::vector<std::string>{"Dnes", "  http://c.example/ | http://c.example/",
                                                      "  http://a.example/ | http://a.example/"}));
    EXPECT_EQ(window.List.get_selection()->get_selected(), window.Pages()->get_iter(path_of(window, "http://a.example/")));
    click(window.Smazat);
    EXPECT_EQ(rows(window), (std::vector<std::string>{"Dnes", "  http://c.example/ | http://c.example/"}));

    restart();
    show_main();
    // Right after Nastavení.
    EXPECT_EQ(Form1->NastavenMenu.get_children().at(1), &Form1->Historie1);
    HistoryWindow& next = open_history(true);
    EXPECT_TRUE(pump_until([&next] { return shows(next, {"Dnes", "  http://c.example/ | http://c.example/"}); }))
        << testing::PrintToString(rows(next));
}

// Of many pages, a part is listed; scrolled to its end, the list goes on
// with the next part, each page once; a refresh at the top lists one part.
TEST_F(HistoryWindowTest, ScrolledToTheEndTheListGoesOn)
{
    const int pages = HistoryWindow::rows_per_part * 2 + 20;
    for (int i = 0; i < pages; ++i)
        view1().RaisePageShown("http://p" + std::to_string(i) + ".example/");
    HistoryWindow& window = open_history();
    auto listed = [&window] {
        const std::vector<std::string> rows = addresses(window);
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size()) << "a page listed twice";
        return static_cast<int>(rows.size());
    };
    ASSERT_TRUE(pump_until([&] { return listed() == HistoryWindow::rows_per_part; })) << listed();
    settle(window.List);
    auto scroll = window.Scroll.get_vadjustment();
    double upper = 0;
    for (int part = 2; part <= 3; ++part) {
        // Once the rows listed are laid out.
        ASSERT_TRUE(pump_until([&] { return scroll->get_upper() > std::max(upper, 2 * scroll->get_page_size()); }));
        upper = scroll->get_upper();
        scroll->set_value(upper - scroll->get_page_size());
        EXPECT_TRUE(pump_until([&] { return listed() == std::min(pages, part * HistoryWindow::rows_per_part); }))
            << listed();
    }
    // Back at the top, a page visited comes in above the others (also in
    // the same second: "z" after "p"); the rows far below are let go, to be
    // asked for again when scrolled to.
    scroll->set_value(0);
    pump();
    view1().RaisePageShown("http://z.example/");
    EXPECT_TRUE(pump_until([&] {
        const auto top = window.Pages()->children().begin()->children().begin();
        return Glib::ustring((*top)[window.columns.address]) == "http://z.example/" &&
               listed() < 2 * HistoryWindow::rows_per_part;
    })) << listed();
}

// Far down many rows, a visit does not list them all again: the page
// visited goes from its row to the top, a title that came later goes into
// its row, and every other row stays as it was.
TEST_F(HistoryWindowTest, FarDownTheRowsAVisitChangesOnlyWhatChanged)
{
    // Pages seen before, a second apart, through another copy of the
    // program on the same file.
    const int pages = HistoryWindow::rows_per_part * 2 + 20;
    {
        std::int64_t seen = g_get_real_time() / G_USEC_PER_SEC - 2 * pages;
        History before(folder().dir() + "/history.sqlite", [&seen] { return ++seen; });
        before.open();
        for (int i = 0; i < pages; ++i)
            before.visited("http://p" + std::to_string(i) + ".example/");
        ASSERT_TRUE(before.flush(std::chrono::seconds(30)));
    }
    HistoryWindow& window = open_history();
    auto scroll = window.Scroll.get_vadjustment();
    while (static_cast<int>(addresses(window).size()) < pages) {
        const std::size_t before = addresses(window).size();
        settle(window.List);
        scroll->set_value(scroll->get_upper() - scroll->get_page_size());
        ASSERT_TRUE(pump_until([&] { return addresses(window).size() > before; })) << before;
    }
    settle(window.List);
    scroll->set_value(scroll->get_upper() - scroll->get_page_size());
    const Gtk::TreeRowReference kept(window.Pages(), path_of(window, "http://p7.example/"));

    view1().RaisePageShown("http://p3.example/");
    view1().RaisePageShown("http://new.example/");
    // The rows as the history lists its pages now (the order of pages seen
    // in one second is the history's).
    std::vector<std::string> expected;
    bool listed = false;
    folder().history().list("", {}, pages + 1, [&](const std::vector<History::Visit>& now) {
        for (const auto& page : now)
            expected.push_back(page.address);
        listed = true;
    });
    ASSERT_TRUE(pump_until([&] { return listed; }));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(pages + 1));
    ASSERT_TRUE(pump_until([&] { return addresses(window) == expected; }))
        << addresses(window).size() << " rows, the first " << addresses(window).front();
    view1().RaiseTitleChange("http://new.example/", "Nová stránka");
    EXPECT_TRUE(pump_until([&] {
        const auto row = window.Pages()->get_iter(path_of(window, "http://new.example/"));
        return row && Glib::ustring((*row)[window.columns.title]) == "Nová stránka";
    }));
    EXPECT_EQ(addresses(window), expected);
    EXPECT_TRUE(kept.is_valid()) << "the rows were made anew";
    std::set<std::string> headings;
    for (const auto& day : window.Pages()->children())
        EXPECT_TRUE(headings.insert(Glib::ustring(day[window.columns.title])).second) << "a day's heading twice";
}

// The day's heading: today and yesterday by name, any other day by its date
// in Czech, days going by the local time.
TEST(HistoryDayHeading, NamesTodayYesterdayAndDates)
{
    auto at = [](int year, int month, int day, int hour, int minute) {
        GDateTime* time = g_date_time_new_local(year, month, day, hour, minute, 0);
        const std::int64_t seconds = g_date_time_to_unix(time);
        g_date_time_unref(time);
        return seconds;
    };
    const std::int64_t now = at(2026, 12, 15, 0, 5);
    const struct {
        std::int64_t visit;
        const char* heading;
    } cases[] = {
        {at(2026, 12, 15, 0, 1), "Dnes"},
        {at(2026, 12, 14, 23, 59), "Včera"},
        {at(2026, 12, 14, 0, 0), "Včera"},
        {at(2026, 12, 13, 23, 59), "neděle 13. prosince 2026"},
        {at(2026, 3, 2, 12, 0), "pondělí 2. března 2026"},
        {at(2025, 7, 1, 12, 0), "úterý 1. července 2025"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryWindow::DayHeading(c.visit, now), c.heading);
    // The first of a month: yesterday is in the month before.
    EXPECT_EQ(HistoryWindow::DayHeading(at(2026, 2, 28, 22, 0), at(2026, 3, 1, 1, 0)), "Včera");
}

}  // namespace
