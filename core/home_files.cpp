// Removing files from the home folder.
#include "core/home_files.h"

#include "core/data_files.h"
#include "core/search_folders.h"

#include <unistd.h>

int remove_home_file(const char* name) {
    if (!name || name[0] != '@') return 0;
    const char* folder = get_home_folder();
    if (!folder) return 0;  // no home folder: nothing was written
    if (!is_safe_data_name(name + 1)) {
        report_unsafe_data_name(name + 1);
        return 0;
    }
    char path[512];
    if (!join_bounded(path, folder, name + 1)) return 0;
    return unlink(path) == 0 ? 1 : 0;  // a file only, never a folder
}
