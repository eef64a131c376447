/* The bare browser the start-up benchmark compares KormoLENS with: one GTK
 * window holding one WebKitGTK view that loads the address it is given, and
 * nothing else. The engine is set up as KormoLENS sets up its own: a fresh
 * context, cache and data in the user's XDG directories, pages with TLS
 * errors refused; only the web-process sandbox is chosen on the command line.
 *
 *   bare_browser [--sandbox | --no-sandbox] URL
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

/* KormoLENS's main window: a 691 x 594 client area under its menu bar, which
 * makes 691 x 618 with the default theme. */
enum { window_width = 691, window_height = 618 };

static const char app_name[] = "bare_browser";

static void usage(const char *self)
{
    fprintf(stderr, "usage: %s [--sandbox | --no-sandbox] URL\n", self);
}

static WebKitWebContext *make_context(gboolean sandbox)
{
    gchar *data = g_build_filename(g_get_user_data_dir(), app_name, NULL);
    gchar *cache = g_build_filename(g_get_user_cache_dir(), app_name, NULL);
    WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, NULL);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(context, sandbox);
    g_free(cache);
    g_free(data);
    return context;
}

int main(int argc, char **argv)
{
    gboolean sandbox = TRUE;
    const char *url = NULL;

    gtk_init(&argc, &argv);
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--sandbox") == 0) {
            sandbox = TRUE;
        } else if (strcmp(argv[i], "--no-sandbox") == 0) {
            sandbox = FALSE;
        } else if (argv[i][0] == '-' || url) {
            usage(argv[0]);
            return 2;
        } else {
            url = argv[i];
        }
    }
    if (!url) {
        usage(argv[0]);
        return 2;
    }

    WebKitWebContext *context = make_context(sandbox);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare_browser");
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);

    gtk_main();
    g_object_unref(context);
    return 0;
}
