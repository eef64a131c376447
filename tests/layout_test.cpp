// Every window keeps its designed size, and its controls theirs, whatever
// the fonts on the machine: the dialogs' client areas and controls, the
// progress bars of the main window, and the main window itself with long
// addresses in its tab captions; and the designed bold texts drawn bold.
// Built twice: with the designed font
// (KORMO_DESIGNED_FONT), where every text shows whole, and without it, where
// texts are fitted.
#include <gdk/gdkkeysyms.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "aboutbox/about.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "platform/fonts.h"
#include "setbox/setbox.h"
#include "tests/windowfixture.h"
#include "varrx/varr.h"
#include "web/web.h"

namespace {

struct Box {
    int left, top, width, height;
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& b, std::ostream* os)
{
    *os << "(" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << ")";
}

// The widget's place within the container it is laid out in.
Box place_in(Gtk::Widget& widget, Gtk::Widget& container)
{
    int x = 0, y = 0;
    widget.translate_coordinates(container, 0, 0, x, y);
    return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
}

// The family of the font the label's text is drawn in.
std::string font_family(Gtk::Label& label)
{
    auto context = label.get_layout()->get_context();
    // Through Pango itself: pangomm's describe() leaks the copy it makes.
    PangoFontDescription* font = pango_font_describe(context->load_font(context->get_font_description())->gobj());
    const char* family = pango_font_description_get_family(font);
    std::string name = family ? family : "";
    pango_font_description_free(font);
    return name;
}

// The size of the label's font in pixels.
double font_pixels(Gtk::Label& label)
{
    const Pango::FontDescription font = label.get_layout()->get_context()->get_font_description();
    const double size = static_cast<double>(font.get_size()) / PANGO_SCALE;
    return font.get_size_is_absolute() ? size : size * 96.0 / 72.0;
}

struct Designed {
    const char* name;
    std::function<Form&()> window;
    int client_width, client_height;
    // The controls with a designed size, by name, getter and place.
    struct Control {
        const char* name;
        std::function<Gtk::Widget&()> widget;
        Box place;
    };
    std::vector<Control> controls;
};

class DesignedSizeTest : public WindowTest, public testing::WithParamInterface<Designed> {};

std::vector<Designed> designed_windows()
{
    return {
        {"Settings", [] () -> Form& { return *setbox1; }, 378, 131,
         {{"Edit1", [] () -> Gtk::Widget& { return setbox1->Edit1; }, {8, 32, 217, 21}},
          {"Button2", [] () -> Gtk::Widget& { return setbox1->Button2; }, {232, 31, 91, 25}},
          {"CheckBox1", [] () -> Gtk::Widget& { return setbox1->CheckBox1; }, {24, 96, 81, 17}},
          {"sc", [] () -> Gtk::Widget& { return setbox1->sc; }, {120, 96, 121, 17}},
          {"Button1", [] () -> Gtk::Widget& { return setbox1->Button1; }, {288, 96, 75, 25}}}},
        {"Warning", [] () -> Form& { return *varr; }, 293, 158,
         {{"Label5", [] () -> Gtk::Widget& { return varr->Label5; }, {240, 0, 25, 105}},
          {"Button1", [] () -> Gtk::Widget& { return varr->Button1; }, {8, 96, 217, 25}},
          {"Button2", [] () -> Gtk::Widget& { return varr->Button2; }, {136, 128, 89, 25}}}},
        {"Welcome", [] () -> Form& { return *frst; }, 428, 223,
         {{"Label1", [] () -> Gtk::Widget& { return frst->Label1; }, {48, 8, 329, 33}},
          {"Label2", [] () -> Gtk::Widget& { return frst->Label2; }, {280, 24, 97, 17}},
          {"Label3", [] () -> Gtk::Widget& { return frst->Label3; }, {16, 64, 289, 17}},
          {"Label4", [] () -> Gtk::Widget& { return frst->Label4; }, {32, 88, 265, 17}},
          {"Label5", [] () -> Gtk::Widget& { return frst->Label5; }, {32, 112, 265, 17}},
          {"Label6", [] () -> Gtk::Widget& { return frst->Label6; }, {32, 136, 313, 17}},
          {"Label7", [] () -> Gtk::Widget& { return frst->Label7; }, {16, 160, 289, 17}},
          {"Label8", [] () -> Gtk::Widget& { return frst->Label8; }, {32, 176, 313, 17}},
          {"Button1", [] () -> Gtk::Widget& { return frst->Button1; }, {344, 192, 75, 25}},
          {"Button2", [] () -> Gtk::Widget& { return frst->Button2; }, {320, 112, 105, 20}}}},
        {"About", [] () -> Form& { return *about; }, 426, 173,
         {{"Button1", [] () -> Gtk::Widget& { return about->Button1; }, {343, 128, 75, 25}}}},
    };
}

TEST_P(DesignedSizeTest, ClientAreaAndControlsKeepTheirDesignedSize)
{
    const Designed& d = GetParam();
    Form& window = d.window();
    window.show();
    ASSERT_TRUE(pump_until([&window] { return window.get_mapped(); }));
    settle(window);

    EXPECT_EQ(window.get_allocated_width(), d.client_width);
    EXPECT_EQ(window.get_allocated_height(), d.client_height);
    for (const auto& control : d.controls) {
        Gtk::Widget& widget = control.widget();
        EXPECT_EQ(place_in(widget, window), control.place) << control.name;
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        auto* label = button ? dynamic_cast<Gtk::Label*>(button->get_child()) : dynamic_cast<Gtk::Label*>(&widget);
        if (!label)
            continue;
#if KORMO_DESIGNED_FONT
        // In the font it was designed in, every text shows whole.
        EXPECT_EQ(font_family(*label), "Tahoma") << control.name;
        EXPECT_FALSE(label->get_layout()->is_ellipsized()) << control.name;
        EXPECT_EQ(widget.get_tooltip_text(), "") << control.name;
#else
        // Text cut to fit is still there to read.
        if (button && label->get_layout()->is_ellipsized()) {
            EXPECT_EQ(button->get_tooltip_text(), label->get_text()) << control.name;
        }
#endif
    }
    EXPECT_TRUE(reports.empty());
}

// The warning's first button: its text runs 214 pixels in the designed
// font, 249 in DejaVu Sans, and the button is 217 wide, its border included.
using WarningTextTest = WindowTest;

TEST_F(WarningTextTest, FirstButtonWholeInTheDesignedFontFittedWithoutIt)
{
    varr->show();
    ASSERT_TRUE(pump_until([] { return varr->get_mapped(); }));
    settle(*varr);
    auto& label = dynamic_cast<Gtk::Label&>(*varr->Button1.get_child());
#if KORMO_DESIGNED_FONT
    EXPECT_EQ(font_pixels(label), 11);
    EXPECT_FALSE(label.get_layout()->is_ellipsized());
    EXPECT_EQ(varr->Button1.get_tooltip_text(), "");
#else
    // Without it, the text is made smaller; cut, it is whole in the tooltip.
    EXPECT_NE(font_family(label), "Tahoma");
    EXPECT_LT(font_pixels(label), 11);
    if (label.get_layout()->is_ellipsized()) {
        EXPECT_EQ(varr->Button1.get_tooltip_text(), label.get_text());
    }
#endif
    int width = 0, height = 0;
    label.get_layout()->get_pixel_size(width, height);
    EXPECT_LE(width, label.get_allocated_width());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DesignedSizeTest, testing::ValuesIn(designed_windows()),
                         [](const auto& info) { return std::string(info.param.name); });

using MainWindowSizeTest = WindowTest;

TEST_F(MainWindowSizeTest, ProgressBarsAtTheirDesignedPlace)
{
    show_main();
    EXPECT_EQ(place_in(Form1->ProgressBar2, Form1->Panel8), (Box{532, 1, 150, 23}));
    Form1->PageControl1.set_current_page(1);
    settle(Form1->ProgressBar1);
    EXPECT_EQ(place_in(Form1->ProgressBar1, Form1->Panel11), (Box{532, 1, 150, 23}));
}

// Long addresses in the tabs' captions leave the window its designed size;
// the caption is still the whole address, shown whole in the tab's tooltip.
TEST_F(MainWindowSizeTest, LongCaptionsKeepTheWindowsSize)
{
    show_main();
    const int width = Form1->get_allocated_width();
    ASSERT_EQ(width, 691);
    const std::string long_address = "http://127.0.0.1/" + std::string(306, 'x');
    for (int tab : {1, 0}) {
        Form1->PageControl1.set_current_page(tab);
        pump();
        Form1->adr.set_text(long_address);
        press_key(Form1->adr, GDK_KEY_Return);
        settle(*Form1);
    }
    Form1->adr.set_text("blank");
    press_key(Form1->adr, GDK_KEY_Return);
    settle(*Form1);

    EXPECT_EQ(Form1->get_allocated_width(), width);
    EXPECT_EQ(Form1->TabSheet2.Caption(), long_address);
    EXPECT_EQ(Form1->TabSheet1.Caption(), "blank");
    EXPECT_TRUE(Form1->TabSheet2.TabLabel().get_layout()->is_ellipsized());
    EXPECT_EQ(Form1->TabSheet2.TabLabel().get_tooltip_text(), long_address);
    EXPECT_EQ(Form1->TabSheet1.TabLabel().get_tooltip_text(), "");
    // Both tabs stay within the window, where the pointer can reach them.
    for (TabSheet* sheet : {&Form1->TabSheet1, &Form1->TabSheet2}) {
        int x = 0, y = 0;
        ASSERT_TRUE(sheet->TabLabel().translate_coordinates(*Form1, 0, 0, x, y));
        EXPECT_LE(x + sheet->TabLabel().get_allocated_width(), width);
    }
    EXPECT_EQ(Form1->adr.get_text(), "blank");
    Form1->PageControl1.set_current_page(1);
    pump();
    EXPECT_EQ(Form1->adr.get_text(), long_address);
}

// The find bar takes its room in the bottom panel of the designed width,
// with everything else the panel may hold at once: the widest sign, a long
// address and status line, a download's Zrušit, the widest match count.
TEST_F(MainWindowSizeTest, FindBarKeepsTheWindowsSize)
{
    show_main();
    const int width = Form1->get_allocated_width();
    ASSERT_EQ(width, 691);
    view1().signal_security_change().emit(whereami::security_of("https://example.com/", ownpages::Certificate{}, true));
    view1().signal_location_change().emit("https://example.com/" + std::string(300, 'x'));
    view1().RaiseDownloadProgress("Stahuje se " + std::string(200, 'y'), [] {});
    Form1->FindClick();
    ASSERT_TRUE(Form1->Tab1.Finder && Form1->Tab1.Finder->get_visible());
    Form1->Tab1.Finder->Text.set_text("kormidelna kormidelníka");
    view1().RaiseFindResult(0);
    settle(*Form1);
    // What would make the window grow, before the display has done it.
    int minimum = 0, natural = 0;
    Form1->get_preferred_width(minimum, natural);
    EXPECT_LE(minimum, width);
    EXPECT_EQ(Form1->get_allocated_width(), width);
    EXPECT_EQ(place_in(Form1->ProgressBar2, Form1->Panel8), (Box{532, 1, 150, 23}));
    EXPECT_EQ(Form1->Tab1.Finder->Matches.get_text(), "Nenalezeno");
    int x = 0, y = 0;
    ASSERT_TRUE(Form1->Tab1.Finder->Matches.translate_coordinates(Form1->Panel8, 0, 0, x, y));
    EXPECT_LE(x + Form1->Tab1.Finder->Matches.get_allocated_width(), 532);
}

// The user can make the window narrower than the toolbar's controls reach.
TEST_F(MainWindowSizeTest, WindowCanBeMadeNarrow)
{
    show_main();
    Form1->resize(450, 500);
    EXPECT_TRUE(pump_until([] { return Form1->get_allocated_width() == 450; }))
        << "it is " << Form1->get_allocated_width() << " wide";
}

// ---- Bold texts ----

// The ink the layout's text leaves, drawn in black on nothing.
double ink(const Glib::RefPtr<Pango::Layout>& layout)
{
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_A8, width + 8, height + 8);
    auto cr = Cairo::Context::create(surface);
    cr->move_to(4, 4);
    layout->show_in_cairo_context(cr);
    surface->flush();
    double sum = 0;
    for (int y = 0; y < surface->get_height(); ++y)
        for (int x = 0; x < surface->get_width(); ++x)
            sum += surface->get_data()[y * surface->get_stride() + x];
    return sum / 255;
}

struct BoldText {
    const char* name;
    std::function<Gtk::Label&()> label;
    int pixels;
};

class BoldTextTest : public WindowTest, public testing::WithParamInterface<BoldText> {};

// Each designed bold text, laid out as its label lays it out, leaves clearly
// more ink than the same text in the regular face: the font's own bold
// where it is bold, emboldened where its bold is merely wider. (Without the
// designed font, at the size the text was fitted to.)
TEST_P(BoldTextTest, HeavierThanTheRegularFace)
{
    Gtk::Label& label = GetParam().label();
    Gtk::Widget* window = label.get_toplevel();
    window->show();
    ASSERT_TRUE(pump_until([window] { return window->get_mapped(); }));
    settle(*window);

    auto bold = label.get_layout()->copy();
    Pango::FontDescription font = bold->get_context()->get_font_description();
    ASSERT_EQ(font.get_weight(), Pango::WEIGHT_BOLD);
#if KORMO_DESIGNED_FONT
    EXPECT_NEAR(font_pixels(label), GetParam().pixels, 0.01);
#endif
    bold->set_font_description(font);
    auto regular = bold->copy();
    font.set_weight(Pango::WEIGHT_NORMAL);
    regular->set_font_description(font);
    EXPECT_GT(ink(bold), 1.25 * ink(regular)) << label.get_text() << " at " << GetParam().pixels << " px";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, BoldTextTest,
    testing::ValuesIn(std::vector<BoldText>{
        {"WelcomeTitle", [] () -> Gtk::Label& { return frst->Label1; }, 15},
        {"WelcomeVersion", [] () -> Gtk::Label& { return frst->Label2; }, 15},
        {"WelcomeLine", [] () -> Gtk::Label& { return frst->Label4; }, 13},
        {"WelcomeAuthor", [] () -> Gtk::Label& { return frst->Label8; }, 13},
        {"SettingsHome", [] () -> Gtk::Label& { return setbox1->Label1; }, 15},
        {"SettingsLook", [] () -> Gtk::Label& { return setbox1->Label2; }, 15},
        {"SettingsTranslucency", [] () -> Gtk::Label& { return setbox1->Label3; }, 11},
        {"AboutName", [] () -> Gtk::Label& { return about->Label1; }, 21},
        {"AboutNameGreen", [] () -> Gtk::Label& { return about->Label3; }, 21},
        {"AboutVersion", [] () -> Gtk::Label& { return about->Label4; }, 13},
        {"AboutWeb", [] () -> Gtk::Label& { return about->Label7.label(); }, 13},
        {"AboutCredit", [] () -> Gtk::Label& { return about->Label8; }, 11},
    }),
    [](const auto& info) { return std::string(info.param.name); });

#if KORMO_DESIGNED_FONT
// The windows in the font they were designed in, loaded as the program loads it.
class DesignedFont : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(fonts::load_designed_font(fonts::designed_font_folders())); }
};
[[maybe_unused]] const auto* const designed_font = testing::AddGlobalTestEnvironment(new DesignedFont);
#endif

}  // namespace
