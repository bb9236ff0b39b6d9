/* Reads desktop entries as GLib does: the GNOME and Xfce menus list only
 * what it loads.
 *   gioentries FILE...  one line a file: "loaded" or "refused"
 *   gioentries --list   the desktop IDs GLib finds under the XDG folders
 *   gioentries --directory FILE  "loaded NAME" for a menu's directory entry
 *                                GLib reads, else "refused"
 */
#include <gio/gdesktopappinfo.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        GList* all = g_app_info_get_all();
        for (GList* l = all; l; l = l->next)
            printf("%s\n", g_app_info_get_id(G_APP_INFO(l->data)));
        g_list_free_full(all, g_object_unref);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "--directory") == 0) {
        GKeyFile* file = g_key_file_new();
        gchar* type = NULL;
        gchar* name = NULL;
        if (g_key_file_load_from_file(file, argv[2], G_KEY_FILE_NONE, NULL)) {
            type = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP,
                                         G_KEY_FILE_DESKTOP_KEY_TYPE, NULL);
            name = g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP,
                                                G_KEY_FILE_DESKTOP_KEY_NAME, NULL, NULL);
        }
        if (type && name && strcmp(type, G_KEY_FILE_DESKTOP_TYPE_DIRECTORY) == 0)
            printf("loaded %s\n", name);
        else
            printf("refused\n");
        g_free(type);
        g_free(name);
        g_key_file_free(file);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(argv[i]);
        printf("%s\n", info ? "loaded" : "refused");
        if (info)
            g_object_unref(info);
    }
    return 0;
}
