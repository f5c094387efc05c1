// Camera keys and their files.
#include "game/camera_keys.h"

#include "core/file_stream.h"
#include "game/options.h"
#include "track/billboards.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps the camera key list and moves it to and from text files. Adding and deleting both scan for
// the first key later than current_tick, which relies on the list being in tick order. Reading and
// writing share one name builder and one layout of nine numbers per line, so a change to either
// format must be made in both.
void add_camera_key() {
    camera_key key{};
    std::memcpy(key.position, free_camera.position, sizeof key.position);
    const float y = free_camera.yaw * 0.5f, p = free_camera.pitch * 0.5f;
    // The yaw turn about y times the pitch turn about x, stored as x, y, z, w. A yaw of 90 degrees
    // without pitch gives (0, 0.7071, 0, 0.7071).
    key.rotation[0] = std::cos(y) * std::sin(p);
    key.rotation[1] = std::sin(y) * std::cos(p);
    key.rotation[2] = -std::sin(y) * std::sin(p);
    key.rotation[3] = std::cos(y) * std::cos(p);
    key.fov = float(opt_fov.value);
    key.tick = current_tick;
    int i = 0;
    while (i < camera_keys.count && camera_keys[i].tick <= current_tick) ++i;
    camera_keys.insert_at(i, key);
}

void delete_camera_key() {
    const int count = camera_keys.count;
    if (count < 2) {
        camera_keys.count = 0;
        return;
    }
    // Ends at the first key later than current_tick, so i - 1 is the last one at or before it.
    // With keys at 100 and 200, tick 150 removes the first and tick 160 the second.
    int i = 0;
    while (i < count && camera_keys[i].tick <= current_tick) ++i;
    if (i == 0) {
        camera_keys.remove_at(0);
    } else if (i == count) {
        camera_keys.remove_at(count - 1);
    } else {
        // Keys read from a file may lie any int ticks apart.
        const long long before = static_cast<long long>(current_tick) - camera_keys[i - 1].tick;
        const long long after = static_cast<long long>(camera_keys[i].tick) - current_tick;
        camera_keys.remove_at(before <= after ? i - 1 : i);
    }
}

void clear_camera_keys() { camera_keys.count = 0; }

int command_file_name(const char* folder, const char* argument, char (&out)[command_file_name_bytes]) {
    out[0] = '\0';
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    size_t n = std::strlen(argument);
    while (n > 0 && std::isspace(static_cast<unsigned char>(argument[n - 1]))) --n;
    const size_t prefix = std::strlen(folder);
    // A name that does not fit is refused, never cut into another name.
    if (n == 0 || prefix + n >= sizeof out) return 0;
    std::memcpy(out, folder, prefix);
    std::memcpy(out + prefix, argument, n);
    // The copied argument brings no terminator, and the size test above left room for this one:
    // after "@keycam/" at most 1015 characters fit.
    out[prefix + n] = '\0';
    return 1;
}

int write_camera_keys(const char* argument) {
    char name[command_file_name_bytes];
    if (!command_file_name("@keycam/", argument, name)) return 0;
    file_handle file(open_file(name, "w"));
    if (!file) return 0;
    int written = 1;
    for (const camera_key& k : camera_keys)
        if (print_to_file(file.get(), "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k.position[0], k.position[1],
                          k.position[2], k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3], k.fov,
                          k.tick) < 0)
            written = 0;
    // Buffered output may fail only when it is flushed, so success is not settled before this.
    if (flush_file(file.get()) != 0) written = 0;
    return written;
}

int read_camera_keys(const char* argument) {
    char name[command_file_name_bytes];
    if (!command_file_name("@keycam/", argument, name)) return 0;
    file_handle file(open_file(name, "r"));
    if (!file) return 0;
    // Cleared only once the file is open, so a name that cannot be opened leaves the present keys
    // alone.
    camera_keys.count = 0;
    char line[1024];
    while (read_file_line(file.get(), line)) {
        camera_key k{};
        if (std::sscanf(line, "%f %f %f %f %f %f %f %f %d", &k.position[0], &k.position[1], &k.position[2],
                        &k.rotation[0], &k.rotation[1], &k.rotation[2], &k.rotation[3], &k.fov, &k.tick) != 9)
            return 0;
        camera_keys.append(k);
    }
    return 1;
}
