// Fuzz target: arbitrary bytes as the text that the game's patterns scan.
#include "core/scanner.h"
#include "fuzz/fuzz_input.h"

// Runs each pattern over the input from its own freshly opened stream, repeating it until a scan
// returns zero or less, so where one pattern stops does not limit the next. The scanned values are
// discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int i[4];
    float f[8];
    double d;
    long double e;
    short h;
    // Each word has room for the 1023 characters the widths allow plus a terminator; bytes needs
    // just 3, as %3c adds none.
    char word[3][1024], bytes[3];
    const auto scan_all = [&](auto&& scan_once) {
        file_handle stream = open_fuzz_input(data, size);
        // Every successful scan consumes at least one byte or ends the loop.
        for (int passes = 0; stream && passes < 100000 && scan_once(stream.get()) > 0; ++passes) {
        }
    };
    scan_all([&](file_stream* s) { return scan_file(s, "%d %1023s", &i[0], word[0]); });
    scan_all([&](file_stream* s) {
        return scan_file(s, " [ %f %f %f ] %f %1023s %1023s %1023s", &f[0], &f[1], &f[2], &f[3], word[0], word[1], word[2]);
    });
    scan_all([&](file_stream* s) { return scan_file(s, " %1[#]%*[^\n]", word[0]); });
    scan_all([&](file_stream* s) {
        return scan_file(s, "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
    });
    scan_all([&](file_stream* s) {
        return scan_file(s, "%i %x %o %hd %lf %Lf %3c %1023[^\n]%n", &i[0], &i[1], &i[2], &h, &d, &e, bytes, word[0], &i[3]);
    });
    scan_all([&](file_stream* s) {
        skip_comment_lines(s);
        // The minimum int becomes 0, which ends the loop. It is written as a subtraction because
        // 2147483648 does not fit an int.
        return scan_int_or_min(s) == -2147483647 - 1 ? 0 : 1;
    });
    return 0;
}
