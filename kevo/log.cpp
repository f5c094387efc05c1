// The library's time-stamped log file. The file is named by KEVO_LOGFILE or
// by the game's first message ("KEVO_LOGFILE=" + path); each entry is one
// formatted write plus a flush, so a crash loses nothing already logged.
#include "kevo/internal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::FILE* log_file = nullptr;
bool log_initialised = false;
// Entries come from the game, window and audio threads; one lock keeps
// their lines whole.
std::recursive_mutex log_lock;

constexpr char naming_prefix[] = "KEVO_LOGFILE=";

std::string format_text(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void write_entry(const char* text) {
    if (!log_file) return;
    int seconds = 0, microseconds = 0;
    kevo_get_time(seconds, microseconds);
    char stamp[48];
    kevo_format_time_stamp(stamp, sizeof stamp, seconds, microseconds);
    std::fputs(stamp, log_file);
    std::fputs(text, log_file);
    std::fflush(log_file);
}

// Opens the log with an fopen mode, but never through a symbolic link in the
// last component, never waiting on a FIFO, and only into a regular file: a
// link or a pipe planted at the log's name must not overwrite another file
// or hang start-up. Null with the reason on failure.
std::FILE* open_log_file(const std::string& path, const std::string& mode, std::string& reason) {
    const bool update = mode.find('+') != std::string::npos;
    int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode.empty() || (mode[0] != 'w' && mode[0] != 'a')) {
        reason = "unsupported mode \"" + mode + "\"";
        return nullptr;
    }
    if (mode[0] == 'a') flags |= O_APPEND;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // A FIFO without a reader, a device without its driver, a folder.
        bool special = errno == ENXIO || errno == EISDIR || errno == ENODEV;
        reason = errno == ELOOP ? "it is a symbolic link" : special ? "it is not a regular file" : std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "it is not a regular file";
    } else if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
        reason = std::strerror(errno);
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (std::FILE* file = fdopen(fd, mode.c_str())) return file;
        reason = std::strerror(errno);
    }
    close(fd);
    return nullptr;
}

// Runs once per process, on the first call with a format.
void open_log(const std::string& first_text) {
    const char* env_path = std::getenv("KEVO_LOGFILE");
    const char* env_flags = std::getenv("KEVO_LOGFILE_FLAGS");
    bool naming = first_text.compare(0, sizeof naming_prefix - 1, naming_prefix) == 0;
    std::string path;
    bool have_path = false;
    if (env_path) {
        path = env_path;
        have_path = true;
    } else if (naming) {
        path = first_text.substr(sizeof naming_prefix - 1);
        have_path = true;
    }
    log_initialised = true;
    if (!have_path) return;

    std::string mode = "w";
    size_t skip = 0;
    if (path.size() > skip && path[skip] == '>') {
        skip += 1;
        if (path.size() > skip && path[skip] == '>') {
            skip += 1;
            mode = "a";
        }
    }
    path = path.substr(skip);
    if (env_flags) mode = env_flags;
    std::string reason;
    log_file = open_log_file(path, mode, reason);
    if (!log_file) {
        std::fprintf(stderr, "Log file \"%s\" not opened: %s\n", path.c_str(), reason.c_str());
        return;
    }
    kevo_log("Logfile \"%s\" opened\n", path.c_str());
    kevo_log("KEVO 0.31\n");
}

}  // namespace

void kevo_format_time_stamp(char* buffer, int size, int seconds, int microseconds) {
    std::snprintf(buffer, static_cast<size_t>(size), "[%d:%02d:%02d.%02d] ", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60, microseconds / 10000);
}

int kevo_log(const char* format, ...) {
    std::lock_guard guard(log_lock);
    if (!format) {
        kevo_close_log();
        return 0;
    }
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);

    if (!log_initialised) {
        open_log(text);
        if (text.compare(0, sizeof naming_prefix - 1, naming_prefix) == 0) return 0;
    }
    if (static_cast<unsigned char>(format[0]) == 0x13) return 0;
    write_entry(text.c_str());
    return 0;
}

void kevo_log_error(const char* text) {
    kevo_log("Error: %s\n", text);
}

void kevo_close_log() {
    std::lock_guard guard(log_lock);
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
    log_initialised = true;
}
