// The menu "Oblíbené" with recording views: Ctrl+D adds the active tab's
// page once, its item opens it as a typed address does, the list is kept
// for the next run, and the dialog renames, moves and deletes.
#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "app/windowset.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class FavouritesMenuTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
    }

    // The favourites' items of the menu: label and tooltip.
    static std::vector<std::pair<std::string, std::string>> items()
    {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& item : Form1->OblibeneItems)
            shown.emplace_back(item->get_label(), item->get_tooltip_text());
        return shown;
    }
    static bool has_items(std::size_t count)
    {
        return pump_until([count] { return Form1->OblibeneItems.size() == count; });
    }
    // Ctrl+D while the widget has the keyboard.
    static void add_key(Gtk::Widget& focus)
    {
        press_key(focus, GDK_KEY_d, GDK_CONTROL_MASK);
    }
};

TEST_F(FavouritesMenuTest, CtrlDAddsTheActivePageOnceAndTheNextRunHasIt)
{
    const std::string kniha = "https://a.example/kniha-n%C3%A1v%C5%A1t%C4%9Bv";
    view1().RaisePageShown(kniha);
    view1().RaiseTitleChange(kniha, "Kniha návštěv");
    add_key(view1().widget());
    ASSERT_TRUE(has_items(1));
    EXPECT_EQ(Form1->Tab1.StatusText.get_text(), "Stránka je přidána do oblíbených.");
    // The same page again: not added twice.
    add_key(view1().widget());
    EXPECT_EQ(Form1->Tab1.StatusText.get_text(), "Stránka už v oblíbených je.");

    // The other tab's page, untitled and with a long address, from the
    // address box; an unused tab adds nothing.
    Form1->PageControl1.set_current_page(1);
    add_key(Form1->adr);
    const std::string long_address = "https://b.example/" + std::string(100, 'x');
    view2().RaisePageShown(long_address);
    add_key(Form1->adr);
    ASSERT_TRUE(has_items(2));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Kniha návštěv", "https://a.example/kniha-návštěv"},
        {"https://b.example/" + std::string(42, 'x') + "…", long_address}};
    EXPECT_EQ(items(), expected);
    EXPECT_TRUE(Form1->OblibeneSeparator.get_visible());

    restart();
    show_main();
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(Form1->OblibeneSeparator.get_visible());
    // Opening the menu reads them.
    Form1->OblibeneMenu.show();
    ASSERT_TRUE(has_items(2));
    EXPECT_EQ(items(), expected);
}

// The item goes the way Enter in the address box goes: into the active
// tab, the box and the tab's caption taking the real address.
TEST_F(FavouritesMenuTest, AnItemOpensItsPageAsATypedAddressDoes)
{
    const std::string kniha = "https://a.example/kniha-n%C3%A1v%C5%A1t%C4%9Bv";
    view1().RaisePageShown(kniha);
    view1().RaiseTitleChange(kniha, "Kniha návštěv");
    Form1->Pridat1.activate();
    ASSERT_TRUE(has_items(1));

    Form1->PageControl1.set_current_page(1);
    view1().calls.clear();
    Form1->OblibeneItems[0]->activate();
    EXPECT_EQ(view2().calls, std::vector<std::string>{"Navigate " + kniha});
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_EQ(Form1->adr.get_text(), kniha);
    EXPECT_EQ(Form1->TabSheet2.Caption(), kniha);
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");

    // What typing the same address and Enter does, for comparison.
    Form1->PageControl1.set_current_page(0);
    Form1->adr.set_text(kniha);
    press_key(Form1->adr, GDK_KEY_Return);
    EXPECT_EQ(view1().calls, view2().calls);
    EXPECT_EQ(Form1->TabSheet1.Caption(), Form1->TabSheet2.Caption());
}

// The dialog edits the list the menu follows; its controls are named for
// screen readers.
TEST_F(FavouritesMenuTest, TheDialogRenamesMovesAndDeletes)
{
    for (const char* address : {"https://a.example/", "https://b.example/", "https://c.example/"}) {
        view1().RaisePageShown(address);
        view1().RaiseTitleChange(address, std::string("Stránka ") + address[8]);
        Form1->Pridat1.activate();
    }
    ASSERT_TRUE(has_items(3));
    EXPECT_EQ(Form1->OblibeneDialog, nullptr);
    Form1->Upravit1.activate();
    FavouritesDialog& dialog = *Form1->OblibeneDialog;
    ASSERT_TRUE(pump_until([&] { return dialog.get_mapped(); }));
    EXPECT_TRUE(dialog.get_modal());
    EXPECT_EQ(dialog.get_transient_for(), Form1);
    EXPECT_EQ(dialog.List.get_accessible()->get_name(), "Oblíbené stránky");
    EXPECT_EQ(dialog.TitleBox.get_accessible()->get_name(), "Název");
    EXPECT_EQ(dialog.TitleLabel.get_mnemonic_widget(), &dialog.TitleBox);
    for (Gtk::Button* button : {&dialog.Up, &dialog.Down, &dialog.Delete, dialog.CloseButton})
        EXPECT_TRUE(button->get_use_underline()) << button->get_label();
    auto labels = [] {
        std::vector<std::string> shown;
        for (const auto& [label, tooltip] : items())
            shown.push_back(label);
        return shown;
    };

    // The first is chosen, once the list is read: it cannot go up.
    ASSERT_TRUE(pump_until([&] { return dialog.Down.get_sensitive(); }));
    EXPECT_EQ(dialog.TitleBox.get_text(), "Stránka a");
    EXPECT_FALSE(dialog.Up.get_sensitive());
    dialog.Down.clicked();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "Stránka a", "Stránka c"}));
    dialog.Down.clicked();
    EXPECT_FALSE(dialog.Down.get_sensitive());
    dialog.Up.clicked();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "Stránka a", "Stránka c"}));

    // Renamed by Enter in the title box; an empty title shows the address.
    dialog.TitleBox.set_text("Áčko");
    dialog.TitleBox.activate();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "Áčko", "Stránka c"}));
    // Typed, then another chosen before the box has lost the keyboard:
    // the title goes to the one it was typed for.
    dialog.TitleBox.set_text("Áčko znovu");
    dialog.List.get_selection()->select(Gtk::TreeModel::Path("0"));
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "Áčko znovu", "Stránka c"}));
    EXPECT_EQ(dialog.TitleBox.get_text(), "Stránka b");
    dialog.List.get_selection()->select(Gtk::TreeModel::Path("1"));
    dialog.Delete.clicked();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "Stránka c"}));
    // The next one is chosen, its own title in the box.
    EXPECT_EQ(dialog.TitleBox.get_text(), "Stránka c");
    dialog.TitleBox.set_text("");
    dialog.CloseButton->clicked();
    EXPECT_FALSE(dialog.get_visible());
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "https://c.example/"}));
    // Shown again, the one chosen last is still chosen; Esc closes it.
    Form1->Upravit1.activate();
    ASSERT_TRUE(pump_until([&] { return dialog.get_mapped(); }));
    EXPECT_EQ(dialog.TitleBox.get_text(), "");
    EXPECT_TRUE(dialog.Up.get_sensitive());
    press_key(dialog.List, GDK_KEY_Escape);
    EXPECT_FALSE(dialog.get_visible());

    restart();
    show_main();
    Form1->Upravit1.activate();
    ASSERT_TRUE(has_items(2));
    EXPECT_EQ(labels(), (std::vector<std::string>{"Stránka b", "https://c.example/"}));
    EXPECT_EQ(Form1->OblibeneDialog->TitleBox.get_text(), "Stránka b");
}

// A damaged file is moved aside when the list is first read, and the active
// tab's bottom panel says so; adding goes on in a fresh file.
TEST_F(FavouritesMenuTest, ADamagedFileIsTold)
{
    write_file(dir + "/favourites.sqlite", binary_junk());
    restart();
    show_main();
    Form1->PageControl1.set_current_page(1);
    Form1->OblibeneMenu.show();
    EXPECT_TRUE(pump_until([] {
        return Form1->Tab2.StatusText.get_text() ==
               "Soubor s oblíbenými stránkami byl poškozený nebo nešel zapisovat, a proto byl odložen jako "
               "„favourites.sqlite.poškozený-1“. Oblíbené stránky se ukládají do nového souboru.";
    }));
    view2().RaisePageShown("https://a.example/");
    Form1->Pridat1.activate();
    ASSERT_TRUE(has_items(1));
    EXPECT_EQ(Form1->Tab2.StatusText.get_text(), "Stránka je přidána do oblíbených.");
    EXPECT_EQ(read_file(dir + "/favourites.sqlite.poškozený-1"), binary_junk());
}

// Without the user asking, the list is read once the home page has loaded.
TEST_F(FavouritesMenuTest, TheHomePagesLoadReadsThem)
{
    view1().RaisePageShown("https://a.example/");
    Form1->Pridat1.activate();
    ASSERT_TRUE(has_items(1));
    write_settings("[Setting]\nFirstRunned=1\nhome_adress=https://home.example/\n");
    restart();
    show_main();
    Form1->Timer1Timer();
    view1().RaiseProgressChange(-1, 100);
    EXPECT_TRUE(has_items(1));
}

}  // namespace
