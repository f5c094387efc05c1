// Input names: the game binds its controls by name and stores the names in
// its configuration, so names must map to the same event codes on every
// machine. Keys are named by the system's keyboard layout first and by a
// fixed table second; short portable aliases stand for device-specific names.
#include "kevo/internal.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The meaning of code depends on the table: special_names holds complete event codes, while
// builtin_key_names holds bare scan codes that need 0x1000 added.
struct named_code {
    int code;
    const char* name;
};

// These codes lie outside the key range 0x1000 to 0x11ff, so testing them first can never hide a
// key.
constexpr named_code special_names[] = {
    {0xDEAD, "Close"},
    {0x2000, "Mouse Left"},
    {0x2001, "Mouse Middle"},
    {0x2002, "Mouse Right"},
};

// Scan codes of the PC keyboard with their English names, in lookup order.
constexpr named_code builtin_key_names[] = {
    {0x001, "Esc"},        {0x00b, "0"},           {0x002, "1"},
    {0x003, "2"},          {0x004, "3"},           {0x005, "4"},
    {0x006, "5"},          {0x007, "6"},           {0x008, "7"},
    {0x009, "8"},          {0x00a, "9"},           {0x01e, "A"},
    {0x030, "B"},          {0x02e, "C"},           {0x020, "D"},
    {0x012, "E"},          {0x021, "F"},           {0x022, "G"},
    {0x023, "H"},          {0x017, "I"},           {0x024, "J"},
    {0x025, "K"},          {0x026, "L"},           {0x031, "M"},
    {0x032, "N"},          {0x018, "O"},           {0x019, "P"},
    {0x010, "Q"},          {0x013, "R"},           {0x01f, "S"},
    {0x014, "T"},          {0x016, "U"},           {0x02f, "V"},
    {0x011, "W"},          {0x02d, "X"},           {0x015, "Y"},
    {0x02c, "Z"},          {0x00c, "-"},           {0x00d, "="},
    {0x01a, "["},          {0x01b, "]"},           {0x027, ";"},
    {0x028, "'"},          {0x029, "`"},           {0x02b, "\\"},
    {0x033, ","},          {0x034, "."},           {0x035, "/"},
    {0x00e, "Backspace"},  {0x00f, "Tab"},         {0x01c, "Enter"},
    {0x01d, "Left Ctrl"},  {0x02a, "Left Shift"},  {0x036, "Right Shift"},
    {0x039, "Space"},      {0x039, " "},           {0x03a, "Caps Lock"},
    {0x11d, "Right Ctrl"}, {0x152, "Insert"},      {0x153, "Delete"},
    {0x147, "Home"},       {0x14f, "End"},         {0x149, "Page Up"},
    {0x151, "Page Down"},  {0x148, "Up"},          {0x150, "Down"},
    {0x14b, "Left"},       {0x14d, "Right"},       {0x03b, "F1"},
    {0x03c, "F2"},         {0x03d, "F3"},          {0x03e, "F4"},
    {0x03f, "F5"},         {0x040, "F6"},          {0x041, "F7"},
    {0x042, "F8"},         {0x043, "F9"},          {0x044, "F10"},
    {0x057, "F11"},        {0x058, "F12"},         {0x045, "Pause"},
    {0x145, "Num Lock"},   {0x135, "Keypad /"},    {0x037, "Keypad *"},
    {0x04a, "Keypad -"},   {0x047, "Keypad 7"},    {0x048, "Keypad 8"},
    {0x049, "Keypad 9"},   {0x04e, "Keypad +"},    {0x04b, "Keypad 4"},
    {0x04c, "Keypad 5"},   {0x04d, "Keypad 6"},    {0x04f, "Keypad 1"},
    {0x050, "Keypad 2"},   {0x051, "Keypad 3"},    {0x11c, "Keypad Enter"},
    {0x052, "Keypad 0"},   {0x053, "Keypad ."},
};
// Order matters where a scan code has two names: both "Space" and " " are found as 0x039, but
// kevo_get_input_name reports the earlier one, "Space".
static_assert(std::size(builtin_key_names) == 98);

// The layout's name of each scan code 0..0x1ff; "" where it has none, and
// everywhere until video is up: the layout comes with it.
const char* system_key_names[0x200] = {};
// Stays false while video is down, so later calls try again; once true, the names are not read
// again.
bool key_names_built = false;

// One block: the record, then the name and the target, NUL-terminated.
struct alias {
    alias* next;
    const char* name;
    const char* target;
};
alias* aliases = nullptr;  // newest first; never freed

// Keeps null out of the name table, whose entries are compared and dereferenced without a check.
const char* intern_or_empty(const char* text) {
    const char* interned = kevo_intern_string(text);
    return interned ? interned : "";
}

// The three name tables in lookup order, compared by the given function.
template <typename Compare>
int find_named_key(const char* name, Compare differ, int& code) {
    // The comparison returns 0 for a match, as strcmp does, and the first match wins. Where the
    // layout calls scan code 0x15 "Z", that name gives 0x1015 and the fixed entry 0x02c is never
    // reached. Without a match, code is left alone.
    for (const named_code& special : special_names)
        if (differ(special.name, name) == 0) {
            code = special.code;
            return 1;
        }
    // kevo_build_key_names must have run before this loop, since the entries start out null.
    for (int k = 0; k < 0x200; ++k)
        if (differ(system_key_names[k], name) == 0) {
            code = 0x1000 + k;
            return 1;
        }
    for (const named_code& key : builtin_key_names)
        if (differ(key.name, name) == 0) {
            code = 0x1000 + key.code;
            return 1;
        }
    return 0;
}

// A decimal number as the C library's %d reads it; far too large values
// saturate, so they fail every range test instead of wrapping.
bool read_decimal(const char*& p, int& value) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long number = 0;
    // Digits past the limit are still consumed but no longer added, so number stays far below
    // overflow. "99999999999" stops growing at 9999999999 and is then clamped to 0x7fffffff.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (number < 0x100000000ll) number = number * 10 + (*p - '0');
    if (negative) number = -number;
    value = number > 0x7fffffff ? 0x7fffffff : number < -0x7fffffff ? -0x7fffffff : static_cast<int>(number);
    return true;
}

}  // namespace

void kevo_build_key_names() {
    if (key_names_built) return;
    // Runs even without video, so lookups can compare against every entry. The entries are filled
    // together, so testing the first is enough.
    if (!system_key_names[0]) std::fill(std::begin(system_key_names), std::end(system_key_names), "");
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    key_names_built = true;
    for (int k = 0; k < 0x200; ++k) {
        SDL_Scancode scancode = static_cast<SDL_Scancode>(kevo_sdl_from_scan_code(k));
        const char* name = "";
        if (scancode != SDL_SCANCODE_UNKNOWN) name = SDL_GetKeyName(SDL_GetKeyFromScancode(scancode));
        char text[256];
        // SDL may reuse its name buffer on the next call, so the text is copied before it is
        // interned.
        std::snprintf(text, sizeof text, "%s", name ? name : "");
        system_key_names[k] = intern_or_empty(text);
    }
}

// All three tables are searched with strcmp before kevo_compare_names gets a turn, so an exact
// match in the last table beats a looser one in the first.
int kevo_find_key_code(int& code, const char* name) {
    kevo_build_key_names();
    if (find_named_key(name, std::strcmp, code)) return 1;
    if (find_named_key(name, kevo_compare_names, code)) return 1;
    // Reads back the form kevo_get_input_name writes for a key without a name: "0x7f" gives
    // 0x107f.
    if (std::strncmp(name, "0x", 2) == 0) {
        const char* digits = name + 2;
        char* end = nullptr;
        // strtoul reports overflow only through errno and never clears it, so an old error would
        // reject a good number.
        errno = 0;
        unsigned long value = std::strtoul(digits, &end, 16);
        if (end != digits && errno == 0 && value <= 0x1ff) {
            code = 0x1000 + static_cast<int>(value);
            return 1;
        }
    }
    return 0;
}

// Tries the bracket form, then the spaced one: "cursor.axis[1]" gives "cursor" and 1, "pad button
// 3" gives "pad" and 3. The outputs are written only on success. The index may be negative or too
// large, so callers check its range.
int kevo_parse_device_item(const char* name, const char* bracket_word, const char* spaced_word,
                           char (&device)[64], int& index) {
    // "<device>.<word>[<n>": the device name runs up to the first ".".
    size_t length = std::strcspn(name, ".");
    size_t word_length = std::strlen(bracket_word);
    // strcspn returns the full length when there is no ".", hence the test of the character
    // itself. The length limit leaves room for the NUL.
    if (length > 0 && length < sizeof device && name[length] == '.') {
        const char* p = name + length + 1;
        if (std::strncmp(p, bracket_word, word_length) == 0 && p[word_length] == '[') {
            p += word_length + 1;
            if (read_decimal(p, index)) {
                std::memcpy(device, name, length);
                device[length] = '\0';
                return 1;
            }
        }
    }
    // "<device> <word> <n>": a name without blanks, then the word.
    const char* p = name;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)) && p - start < 63) ++p;
    length = static_cast<size_t>(p - start);
    if (length == 0) return 0;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    word_length = std::strlen(spaced_word);
    if (std::strncmp(p, spaced_word, word_length) != 0) return 0;
    p += word_length;
    if (!read_decimal(p, index)) return 0;
    std::memcpy(device, start, length);
    device[length] = '\0';
    return 1;
}

// Aliases are resolved first, then keys, then device buttons, so a key name wins over a device
// item. A null window still finds keys.
int kevo_find_input_code(kevo_window* window, int& code, const char* name) {
    name = kevo_lookup_alias(name);
    if (kevo_find_key_code(code, name)) return 1;
    char device_name[64];
    int button = 0;
    if (!kevo_parse_device_item(name, "key", "button", device_name, button)) return 0;
    if (button < 0 || button > 255) return 0;
    kevo_device* device = kevo_find_device(window, device_name);
    if (!device || button >= device->button_count) return 0;
    // Resolving a button name is what switches the device's buttons on; the result decides whether
    // kevo_poll_devices polls it.
    device->needs_poll = device->enable_buttons(device);
    // Bases from kevo_assign_code_base have their low 16 bits clear, so the button number fits
    // beneath: base 0x20000 and button 3 make 0x20003.
    code = device->code_base | button;
    return 1;
}

// Names keys in the same table order the lookup uses. The result is null when no device owns the
// code.
const char* kevo_get_input_name(kevo_window* window, int code) {
    kevo_build_key_names();
    for (const named_code& special : special_names)
        if (special.code == code) return intern_or_empty(special.name);
    // Holds the device name, cut to 1000 characters below, plus the button suffix.
    char text[1100];
    if (code >= 0x1000 && code <= 0x11ff) {
        int k = code - 0x1000;
        if (*system_key_names[k]) return system_key_names[k];
        for (const named_code& key : builtin_key_names)
            if (key.code == k) return intern_or_empty(key.name);
        std::snprintf(text, sizeof text, "0x%x", k);
        return kevo_intern_string(text);
    }
    // Splits the code again: 0x20003 matches base 0x20000 and reads "button 3", a spelling
    // kevo_parse_device_item accepts.
    for (kevo_device* device = window ? window->devices : nullptr; device; device = device->next)
        if (device->code_base == (code & ~0xffff)) {
            std::snprintf(text, sizeof text, "%.1000s button %d", device->name, code & 0xff);
            return kevo_intern_string(text);
        }
    return nullptr;
}

// The first definition of a name stays; a second is logged and refused with 0. Both strings are
// copied, so the caller's need not outlive the call.
int kevo_add_alias(const char* name, const char* target) {
    kevo_build_key_names();
    for (alias* a = aliases; a; a = a->next)
        if (std::strcmp(a->name, name) == 0) {
            kevo_log("Second alias for '%s' ('%s') ignored\n", name, target);
            return 0;
        }
    size_t name_size = std::strlen(name) + 1, target_size = std::strlen(target) + 1;
    auto* added = static_cast<alias*>(std::malloc(sizeof(alias) + name_size + target_size));
    if (!added) {
        kevo_log("Can't alias %s to %s -- out of memory\n", name, target);
        return 0;
    }
    // The text starts right after the record; both sizes include the NUL.
    char* text = reinterpret_cast<char*>(added + 1);
    std::memcpy(text, name, name_size);
    std::memcpy(text + name_size, target, target_size);
    *added = {aliases, text, text + name_size};
    aliases = added;
    return 1;
}

// Resolves one level only: a target is not looked up again. A name without an alias comes back as
// the same pointer, so any name can be passed through. Returned targets stay valid because records
// are never freed.
const char* kevo_lookup_alias(const char* name) {
    kevo_build_key_names();
    for (alias* a = aliases; a; a = a->next)
        if (std::strcmp(a->name, name) == 0) return a->target;
    return name;
}
