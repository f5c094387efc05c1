// Opening files only when they are regular files, and syncing them.
#include "core/regular_file.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* open_regular_file(const char* path, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    // Non-blocking, so that a FIFO cannot hold the open; the type check comes first.
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool truncate = false;
    switch (mode[0]) {
    case 'r':
        // Plain reading is the one mode that follows a symbolic link in the last component.
        flags |= update ? O_RDWR | O_NOFOLLOW : O_RDONLY;
        break;
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW;
        // Emptying waits for the fstat check below, which is why O_TRUNC is not among the flags.
        truncate = true;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW;
        break;
    default:
        return nullptr;
    }
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    int fd = open(path, flags, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    // Non-blocking mode was wanted for the open alone, so it is cleared before the stream is
    // handed out.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // fdopen does not truncate, even for "w". Once it succeeds the stream owns the descriptor; on
    // failure it must be closed here.
    std::FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

int sync_file_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return 0;
    return fsync(fileno(file)) == 0 ? 1 : 0;
}

int sync_path_to_disk(const char* path) {
    // A read-only descriptor is enough for fsync, and it is the only kind a folder can be opened
    // with.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced ? 1 : 0;
}
