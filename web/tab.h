#pragma once
// One tab of the main window. Its sheet holds, from the top, the row of
// questions its view asks, the view, and the bottom panel: where the page is,
// the view's status line (with Zrušit beside it while a download runs), the
// find bar once asked for, and the progress bar. The tab shows what its own
// view reports; its back and forward pictures lie on the window's toolbar,
// and it lights them as the view says.
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/webview.h"
#include "platform/controls/picture.h"
#include "platform/controls/progressbar.h"
#include "platform/controls/tabsheet.h"
#include "web/whereami.h"
#include "web/findbar.h"
#include "web/questionrow.h"

class Tab {
public:
    // The window's controls that are the tab's.
    struct Controls {
        TabSheet& sheet;
        std::unique_ptr<WebView>& view;
        Gtk::EventBox& panel;  // the bottom panel
        ProgressBar& bar;
        Picture& back;
        Picture& forward;
    };
    Tab(const Controls& controls, KeptAnswers& kept);
    Tab(const Tab&) = delete;
    Tab& operator=(const Tab&) = delete;

    // Lays the tab out on its sheet, around its view.
    void Build();
    // The view's events the tab shows by itself.
    void Connect();

    // CommandStateChange: 1 forward possible, 2 back possible; Enable is a
    // 16-bit boolean.
    void ShowCommandState(int command, int enable);
    void ShowProgress(int progress, int progress_max);
    void ShowStatus(const std::string& text);
    void ShowDownload(const std::string& text, const std::function<void()>& cancel);
    void CancelDownloadClick();
    // The find bar, made when first asked for.
    FindBar& find_bar();

    TabSheet& sheet;
    std::unique_ptr<WebView>& view;
    Gtk::EventBox& Panel;
    ProgressBar& Bar;
    Picture& back;
    Picture& forward;
    // Whether the view has said it has an earlier and a later page.
    bool can_go_back = false, can_go_forward = false;

    Gtk::Box Row;
    Gtk::Label StatusText;
    Gtk::Button CancelDownload{"Zrušit"};
    std::unique_ptr<FindBar> Finder;
    // The real address of the page and its security sign.
    WhereAmILine Where;
    QuestionRow Questions;

private:
    void build_where();
    void connect_where();
    bool page_has_keyboard();

    // What stops the download the status line tells of, if it runs.
    std::function<void()> cancel_;
};
