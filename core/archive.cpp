// The file index over the loose files of the search folders and the members
// of the data archives (".wqa"), data-name lookup and opening, the list of
// data names, and renaming files in the home folder.
#include "core/data_files.h"

#include "core/memory.h"
#include "core/regular_file.h"
#include "core/messages.h"
#include "core/search_folders.h"
#include "core/whole_saves.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t data_path_bytes = 512;  // a resolved data name: 511 characters
constexpr size_t header_line_bytes = 1024;
// The game's own archive holds a few hundred members; a header of millions
// of empty ones would only eat memory.
constexpr int archive_member_cap = 65536;
// Data trees nest a few levels; deeper is a link loop or a hostile tree.
constexpr int folder_depth_cap = 32;

dyn_array<file_entry> file_index;
const char** data_file_names = nullptr;
bool index_built = false;

int lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Case-insensitive byte order: "abc" before "abcd", "A.png" equal to "a.png".
int compare_names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = lower(static_cast<unsigned char>(*a)), y = lower(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return x - y;
    }
}

bool ends_with_folded(const char* text, const char* suffix) {
    size_t length = std::strlen(text), suffix_length = std::strlen(suffix);
    return length >= suffix_length && compare_names(text + length - suffix_length, suffix) == 0;
}

// The text of name as a message shows it: control bytes masked, so that a
// file name cannot forge log lines, and at most shown.size() - 1 bytes; true
// when the name was cut.
bool mask_for_message(std::string_view name, std::span<char> shown) {
    size_t n = name.size() < shown.size() - 1 ? name.size() : shown.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        shown[i] = c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    shown[n] = '\0';
    return n < name.size();
}

// "<format>" with one file name in it, masked; format holds one %s%s pair
// (the name, then "..." when it was cut).
void report_file(const char* format, std::string_view name) {
    char shown[512];
    bool cut = mask_for_message(name, shown);
    print_messagef(format, shown, cut ? "..." : "");
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

void collapse_slashes(char* path) {
    char* out = path;
    for (const char* in = path; *in; ++in)
        if (*in != '/' || out == path || out[-1] != '/') *out++ = *in;
    *out = '\0';
}

// One header line, its line feed included, into buffer (at most 1,023 bytes);
// the count of bytes stored. The line is whole only when it ends in "\n".
size_t read_header_line(std::FILE* file, char (&line)[header_line_bytes]) {
    size_t length = 0;
    while (length + 1 < sizeof line) {
        int c = std::getc(file);
        if (c == EOF) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length;
}

// A member line "<size><separator><path>": false when it is malformed or its
// size is negative or too large for the index.
bool parse_member_line(char* line, size_t length, int& size, char*& path) {
    size_t i = 0;
    while (i < length && is_blank(line[i])) ++i;
    bool negative = false;
    if (i < length && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    long long value = 0;
    size_t digits = 0;
    for (; i < length && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
        if (value <= INT_MAX) value = value * 10 + (line[i] - '0');
    if (digits == 0 || i >= length) return false;  // no number, or no separator byte after it
    if (negative && value != 0) return false;
    if (value > INT_MAX) return false;
    size = static_cast<int>(value);
    path = line + i + 1;
    return true;
}

void drop_entries_from(int first) {
    while (file_index.count > first) {
        free_memory(file_index[file_index.count - 1].owned);
        file_index.remove_last();
    }
}

// Adds the members of one archive with the given priority; a bad header
// adds nothing.
void read_archive(const char* archive_path, int priority) {
    std::FILE* file = open_regular_file(archive_path, "rb");
    if (!file) return;
    struct stat info {};
    long long file_size = fstat(fileno(file), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    const int first = file_index.count;
    long long header_length = 0, data_length = 0;
    bool good = false, too_many = false;
    int members = 0;
    char line[header_line_bytes];
    for (;;) {
        size_t length = read_header_line(file, line);
        if (length == 0 || line[length - 1] != '\n') break;  // end of file, or a line too long
        header_length += static_cast<long long>(length);
        length -= 1;
        line[length] = '\0';
        if (length == 1 && line[0] == '-') {
            good = true;
            break;
        }
        if (++members > archive_member_cap) {
            too_many = true;
            break;
        }
        int size = 0;
        char* member = nullptr;
        if (!parse_member_line(line, length, size, member)) break;
        long long offset = data_length;
        data_length += size;
        if (data_length > file_size) break;  // reaches past the end of the archive
        size_t member_length = length - static_cast<size_t>(member - line);
        // A NUL inside the line would cut the C string short into another name.
        if (std::memchr(member, '\0', member_length)) {
            report_unsafe_data_name({member, member_length});
            continue;
        }
        collapse_slashes(member);
        if (!is_safe_data_name(member)) {
            report_unsafe_data_name(member);
            continue;
        }
        size_t name_length = std::strlen(member);
        auto* owned = static_cast<char*>(allocate_memory(name_length + 1));
        if (!owned) continue;
        std::memcpy(owned, member, name_length + 1);
        file_entry entry{owned, archive_path, owned, static_cast<int>(offset), size, priority};
        if (!file_index.append(entry)) free_memory(owned);
    }
    std::fclose(file);
    // Every member must lie inside the archive and be addressable by an int offset.
    if (good && (header_length + data_length > file_size || header_length + data_length > INT_MAX)) good = false;
    if (!good) {
        drop_entries_from(first);
        static_assert(archive_member_cap == 65536, "the message names the cap");
        if (too_many)
            report_file("More than 65536 members in data archive %s%s: it is not used", archive_path);
        else
            report_file("Bad header in data archive %s%s: it is not used", archive_path);
        return;
    }
    for (int i = first; i < file_index.count; ++i) file_index[i].offset += static_cast<int>(header_length);
}

void sort_index() {
    heap_sort(file_index.data, file_index.count, static_cast<int>(sizeof(file_entry)), compare_file_entries);
}

struct folder_identity {
    dev_t device;
    ino_t inode;
};

// Records the folder; false when it was visited before (or cannot be
// recorded, which must not let a loop through).
bool first_visit(dyn_array<folder_identity>& visited, const struct stat& folder) {
    for (const folder_identity& seen : visited)
        if (seen.device == folder.st_dev && seen.inode == folder.st_ino) return false;
    return visited.append({folder.st_dev, folder.st_ino});
}

// Adds the loose files under folder. Links are followed, so a folder is
// walked once however many links lead to it (a link to "." would otherwise
// loop for ever), and no deeper than the cap.
int scan_folder_tree(const char* folder, int prefix_length, int folder_index, dyn_array<folder_identity>& visited,
                     int depth) {
    DIR* listing = opendir(folder);
    if (!listing) return 0;
    struct stat own {};
    if (fstat(dirfd(listing), &own) != 0 || !first_visit(visited, own)) {
        closedir(listing);
        return 1;
    }
    size_t base = std::strlen(folder);
    while (base > 0 && folder[base - 1] == '/') base -= 1;
    int result = 1;
    while (const dirent* item = readdir(listing)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        size_t name_length = std::strlen(item->d_name);
        auto* path = static_cast<char*>(allocate_memory(base + 1 + name_length + 1));
        if (!path) {
            result = 0;
            continue;
        }
        std::memcpy(path, folder, base);
        path[base] = '/';
        std::memcpy(path + base + 1, item->d_name, name_length + 1);
        struct stat info {};
        bool keep = false;
        if (stat(path, &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                if (depth + 1 >= folder_depth_cap)
                    report_file("Folder nested too deeply, not indexed: %s%s", path);
                else if (!scan_folder_tree(path, prefix_length, folder_index, visited, depth + 1))
                    result = 0;
            } else if (S_ISREG(info.st_mode)) {
                int size = info.st_size > INT_MAX ? INT_MAX : static_cast<int>(info.st_size);
                file_entry entry{path, path, path + prefix_length, 0, size, folder_index};
                keep = file_index.append(entry);
            }
        }
        if (!keep) free_memory(path);
    }
    closedir(listing);
    return result;
}

// A name for rename_home_file: "@" names go to search folder 0.
bool resolve_home_name(char (&path)[data_path_bytes], const char* name) {
    if (name[0] != '@') return join_bounded(path, "", name);
    const char* folder = get_home_folder();
    if (!folder) return false;  // never fall back to the working or the data folder
    if (!is_safe_data_name(name + 1)) {
        report_unsafe_data_name(name + 1);
        return false;
    }
    return join_bounded(path, folder, name + 1);
}

}  // namespace

bool is_safe_data_name(std::string_view name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return false;
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

void report_unsafe_data_name(std::string_view name) {
    // The name is shown, never used as a format.
    char shown[65];
    bool cut = mask_for_message(name, shown);
    print_messagef("Refused file name \"%s%s\": it leads outside the game's folders", shown, cut ? "..." : "");
}

int compare_file_entries(const void* a, const void* b) {
    const auto& x = *static_cast<const file_entry*>(a);
    const auto& y = *static_cast<const file_entry*>(b);
    int order = compare_names(x.name, y.name);
    return order != 0 ? order : x.priority - y.priority;
}

int scan_search_folder(const char* folder, int prefix_length, int folder_index) {
    dyn_array<folder_identity> visited;
    int result = scan_folder_tree(folder, prefix_length, folder_index, visited, 0);
    visited.release();
    return result;
}

int build_file_index() {
    if (index_built) return 1;
    index_built = true;
    file_index.init();
    const int folders = search_folder_count();
    for (int i = 0; i < folders; ++i) {
        const char* folder = get_search_folder(i);
        scan_search_folder(folder, static_cast<int>(std::strlen(folder)), i);
    }
    sort_index();
    // Members are appended behind the loose files and are not walked again.
    const int loose = file_index.count;
    int ordinal = 0;
    for (int i = 0; i < loose; ++i) {
        const char* name = file_index[i].name;
        if (std::strlen(name) <= 4 || !ends_with_folded(name, ".wqa")) continue;
        read_archive(file_index[i].path, folders + ordinal);
        ordinal += 1;
    }
    sort_index();

    data_file_names = static_cast<const char**>(allocate_memory(sizeof(char*) * (static_cast<size_t>(file_index.count) + 1)));
    if (!data_file_names) return 0;
    int n = 0;
    for (const file_entry& entry : file_index)
        if (n == 0 || compare_names(data_file_names[n - 1], entry.name) != 0) data_file_names[n++] = entry.name;
    data_file_names[n] = nullptr;
    return 1;
}

int find_index_entry(const char* name) {
    const int count = file_index.count;
    if (count == 0) return -1;
    int lo = 0, hi = count;
    while (lo + 1 < hi) {
        int mid = lo + (hi - lo) / 2;
        if (compare_names(name, file_index[mid].name) > 0)
            lo = mid;
        else
            hi = mid;
    }
    if (compare_names(name, file_index[lo].name) > 0) lo += 1;
    return lo < count && compare_names(name, file_index[lo].name) == 0 ? lo : -1;
}

int open_data_file(file_stream& stream, const char* name, const char* mode) {
    build_file_index();
    if (name[0] != '@') return open_file_path(stream, name, mode);
    const char* relative = name + 1;
    if (!is_safe_data_name(relative)) {
        report_unsafe_data_name(relative);
        return 0;
    }
    const bool read_only = is_read_only_mode(mode);
    char path[data_path_bytes];
    if (!read_only) {
        // Writing goes to the home folder only: never into an archive, and
        // never into the data folder when there is no home folder.
        const char* home = get_home_folder();
        return home && join_bounded(path, home, relative) && open_file_path(stream, path, mode) ? 1 : 0;
    }
    for (int i = 0; i < search_folder_count(); ++i)
        if (join_bounded(path, get_search_folder(i), relative) && open_file_path(stream, path, mode)) return 1;

    int best = find_index_entry(relative);
    bool gzip = false;
    char gzip_name[header_line_bytes + 4];
    if (join_bounded(gzip_name, relative, ".gz")) {
        int packed = find_index_entry(gzip_name);
        if (packed >= 0 && (best < 0 || file_index[packed].priority < file_index[best].priority)) {
            best = packed;
            gzip = true;
        }
    }
    if (best < 0) return 0;
    const file_entry& entry = file_index[best];
    std::FILE* file = open_regular_file(entry.path, "rb");
    if (!file) return 0;
    if (std::fseek(file, entry.offset, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    return attach_file_stream(stream, file, entry.offset, entry.size, gzip ? 1 : 0);
}

const char* const* list_data_files() {
    build_file_index();
    return data_file_names;
}

int describe_file_entry(int index, char* buffer, int size) {
    if (index < 0 || index >= file_index.count) return 0;
    if (size <= 0) return 1;
    const file_entry& entry = file_index[index];
    size_t room = static_cast<size_t>(size) - 1, used = 0;
    for (const char* piece : {entry.name, " -> ", entry.path}) {
        size_t n = std::strlen(piece);
        if (n > room - used) n = room - used;
        std::memcpy(buffer + used, piece, n);
        used += n;
    }
    buffer[used] = '\0';
    return 1;
}

int rename_home_file(const char* from, const char* to) {
    char source[data_path_bytes], target[data_path_bytes];
    if (!resolve_home_name(source, from) || !resolve_home_name(target, to)) return 0;
    // rename replaces the target in one step, so a reader never finds it
    // missing; without a source the old target still goes, as callers that
    // shift numbered backups expect. The data goes to the disk first, or a
    // power loss could leave an empty file where the old one was.
    sync_path_to_disk(source);
    note_save_step();
    if (std::rename(source, target) == 0) return 1;
    if (errno == ENOENT) unlink(target);  // a file only, never a folder
    return 0;
}

int write_home_file_whole(const char* name, const char* suffix, const std::function<bool(file_stream*)>& write) {
    char part[data_path_bytes];
    if (!name || !join_bounded(part, name, suffix)) return -1;
    file_handle file(open_file(part, "wb"));
    if (!file) return -1;
    bool good = write(file.get());
    good = flush_file(file.get()) == 0 && !std::ferror(file->file) && good;
    good = release_file_stream(file.get()) == 0 && good;
    free_memory(file.release());
    if (good && rename_home_file(part, name)) return 1;
    remove_home_file(part);
    return 0;
}

int replace_home_file(const char* name, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return write_home_file_whole(name, ".part", [&](file_stream* file) {
               return write_file_bytes(file, {data, bytes.size()}) == int(bytes.size());
           }) == 1;
}

int remove_home_file(const char* name) {
    char path[data_path_bytes];
    if (!name || name[0] != '@' || !resolve_home_name(path, name)) return 0;
    return unlink(path) == 0 ? 1 : 0;  // a file only, never a folder
}

void release_file_index() {
    for (file_entry& entry : file_index) free_memory(entry.owned);
    file_index.release();
    free_memory(data_file_names);
    data_file_names = nullptr;
    index_built = false;
}
