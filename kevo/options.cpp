// Platform options: bracketed "[name:value]" entries of the environment
// variable KEVO_OPTIONS, read once and looked up by name.
#include "kevo/kevo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* option_text = nullptr;

// The value text right after "[name:", or null when the option is absent.
const char* find_option(const char* name) {
    if (!option_text) {
        option_text = std::getenv("KEVO_OPTIONS");
        if (!option_text) option_text = "";
    }
    std::string key = "[";
    key.append(name, strnlen(name, 60));
    key += ':';
    const char* found = std::strstr(option_text, key.c_str());
    return found ? found + key.size() : nullptr;
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int kevo_get_option_flag(const char* name, int default_value) {
    const char* value = find_option(name);
    if (!value) return default_value;
    if (starts_with(value, "yes]") || starts_with(value, "on]")) return 1;
    if (starts_with(value, "no]") || starts_with(value, "off]")) return 0;
    kevo_log("unrecognized setting for %s\n", name);
    return default_value;
}

int kevo_get_option_int(const char* name, int default_value) {
    const char* value = find_option(name);
    if (!value) return default_value;
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(value, &end, 10);
    if (end == value || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        kevo_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    return static_cast<int>(number);
}
