// Saves of several home files as one: a record of the save, written whole
// before the first rename, that the next start completes.
#include "core/whole_saves.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/regular_file.h"
#include "core/search_folders.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

void (*save_step_hook)() = nullptr;

// Deep enough for a track folder and a folder inside it.
constexpr int searched_depth = 3;

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// A name a record may hold: a plain file name of the record's folder.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The path of a data name in the home folder, or empty.
std::string home_path(std::string_view name) {
    const char* home = get_home_folder();
    if (!home || name.size() < 2 || name[0] != '@' || !is_safe_data_name(name.substr(1))) return {};
    return std::string(home) + std::string(name.substr(1));
}

bool is_regular(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// Finishes the renames a record names; files already renamed have no
// ".saving" file left.
void complete_recorded_save(const std::filesystem::path& folder) {
    const std::filesystem::path record = folder / save_record_name;
    if (!is_regular(record)) return;
    if (std::FILE* file = open_regular_file(record.c_str(), "rb")) {
        char line[1024];
        while (std::fgets(line, sizeof line, file)) {
            std::string_view name(line);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
            if (!is_plain_file_name(name)) continue;
            const std::filesystem::path target = folder / std::string(name);
            const std::filesystem::path source = folder / (std::string(name) + saving_suffix);
            if (!is_regular(source)) continue;
            sync_path_to_disk(source.c_str());
            std::error_code error;
            std::filesystem::rename(source, target, error);
        }
        std::fclose(file);
    }
    sync_path_to_disk(folder.c_str());
    std::error_code error;
    std::filesystem::remove(record, error);
}

void remove_leftovers(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if ((ends_with(name, saving_suffix) || ends_with(name, ".part")) && is_regular(it->path()))
            leftovers.push_back(it->path());
    }
    for (const std::filesystem::path& path : leftovers) std::filesystem::remove(path, error);
}

}  // namespace

int commit_home_files(const char* folder, std::span<const char* const> names) {
    if (names.empty()) return 1;
    const std::string base = std::string(folder) + "/";
    std::string record;
    for (const char* name : names) {
        if (!is_plain_file_name(name)) return -1;
        // The data must be on the disk before the record that decides for it.
        const std::string path = home_path(base + name + saving_suffix);
        if (path.empty() || !sync_path_to_disk(path.c_str())) return -1;
        record += std::string(name) + "\n";
    }
    const std::string record_name = base + save_record_name;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    const int recorded = write_home_file_whole(record_name.c_str(), ".part", [&](file_stream* file) {
        return write_file_bytes(file, {bytes, record.size()}) == int(record.size());
    });
    if (recorded != 1) return -1;
    // Decided: from here a kill leaves the rest to the next start.
    bool placed = true;
    for (const char* name : names)
        placed = rename_home_file((base + name + saving_suffix).c_str(), (base + name).c_str()) && placed;
    if (!placed) return 0;
    const std::string folder_path = home_path(folder);
    if (!folder_path.empty()) sync_path_to_disk(folder_path.c_str());
    note_save_step();
    remove_home_file(record_name.c_str());
    return 1;
}

void complete_home_saves() {
    const char* home = get_home_folder();
    if (!home) return;
    std::error_code error;
    std::vector<std::filesystem::path> folders = {std::filesystem::path(home)};
    // Symbolic links to folders are not followed: only the game's own files go.
    std::filesystem::recursive_directory_iterator it(home, std::filesystem::directory_options::skip_permission_denied, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_symlink(kind) || !it->is_directory(kind)) continue;
        folders.push_back(it->path());
        if (it.depth() + 1 >= searched_depth) it.disable_recursion_pending();
    }
    for (const std::filesystem::path& folder : folders) {
        complete_recorded_save(folder);
        remove_leftovers(folder);
    }
}

void set_save_step_hook(void (*hook)()) { save_step_hook = hook; }

void note_save_step() {
    if (save_step_hook) save_step_hook();
}
