/*
 * A yellow bar holding a wrapped question and two buttons stays hidden until Ask sets the text and
 * accessible name and shows it. Either button hides the bar, then emits true or false.
 */
#include "web/permissionbar.h"

#include "platform/controls/style.h"

PermissionBar::PermissionBar(const char* allow, const char* refuse) : Allow(allow), Refuse(refuse)
{
    set_background(*this, "#fff4c2");
    Question.set_halign(Gtk::ALIGN_START);
    Question.set_line_wrap(true);
    // A long site name is broken too, rather than pushing the buttons off
    // the screen.
    Question.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    Question.set_xalign(0);
    set_font(Question, 12, false, "black");
    Row.set_border_width(4);
    Row.pack_start(Question, Gtk::PACK_EXPAND_WIDGET);
    Row.pack_end(Refuse, Gtk::PACK_SHRINK);
    Row.pack_end(Allow, Gtk::PACK_SHRINK);
    add(Row);
    show_all_children();
    // The children are shown first, so a parent's show_all cannot reveal an unasked bar while
    // Ask's show() still shows everything.
    set_no_show_all(true);
    hide();
    get_accessible()->set_role(Atk::ROLE_INFO_BAR);
    Allow.signal_clicked().connect([this] { answer(true); });
    Refuse.signal_clicked().connect([this] { answer(false); });
}

void PermissionBar::Ask(const std::string& question)
{
    Question.set_text(question);
    get_accessible()->set_name(question);
    show();
}

void PermissionBar::answer(bool allowed)
{
    hide();
    answer_.emit(allowed);
}
