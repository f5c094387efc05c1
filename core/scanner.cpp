// The pattern scanner: scanf-style directives over a file_stream, looking
// ahead only through the stream's one pushback byte, with the game's own
// integer and decimal conversions. Integer arithmetic wraps (unsigned).
#include "core/scanner.h"

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

// Reads typed fields from a file_stream under a scanf-style pattern. scan_with_arguments walks the
// pattern, gathers width, "*" and size flags, and hands each conversion to a field reader, which
// answers input_failure, matching_failure or field_taken. The readers look at a byte with peek and
// consume it with take only once it fits, so the byte that ends one field is still there for the
// next. scan_floats and scan_ints drive the same number readers in a loop without a pattern. All
// progress is kept in the stream, so calls can be mixed freely on one stream.
enum class size_class { normal, short_size, long_size, extended };

// Results of one field: nothing to read, no match, a value taken.
constexpr int input_failure = -1, matching_failure = 0, field_taken = 1;
// Used when the pattern gives no width (0). Signs and the "0x" prefix count against it as well as
// digits.
constexpr unsigned default_integer_width = 1000000;

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The byte stays in the stream's pushback, so repeated peeks see the same one; negative at the end
// of input.
int peek(file_stream* stream) {
    return peek_file_char(stream);
}

// Consumes the byte that was just peeked.
void take(file_stream* stream) {
    // -1 marks the pushback as empty, so the next peek reads on. Without a peek before it this
    // consumes nothing.
    stream->pushback = -1;
}

// False when the end of the input came first.
bool skip_space(file_stream* stream) {
    int c;
    while ((c = peek(stream)) >= 0 && is_space(c)) take(stream);
    // c is the last byte peeked: negative only at the end, otherwise a non-blank byte that is
    // still pending.
    return c >= 0;
}

// Bytes consumed so far: the position less a byte still held in pushback.
int consumed(const file_stream* stream) {
    // With five bytes read and the fifth only peeked, position is 5 and the result 4.
    return stream->position - (stream->pushback >= 0 ? 1 : 0);
}

// Letters run on from 10 to 35. The 99 is above every base in use, so the caller's one test "digit
// >= base" stops at foreign characters and at digits too large for the base alike.
int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Counts the characters of one field against its width.
struct field_budget {
    // Unsigned, so more() must be checked before spend(): spending at 0 would wrap to a huge
    // budget.
    unsigned left;
    bool more() const { return left > 0; }
    void spend() { left -= 1; }
};

// Takes an optional sign; true for "-".
bool take_sign(file_stream* stream, field_budget& budget) {
    int c = peek(stream);
    if (!budget.more() || (c != '-' && c != '+')) return false;
    take(stream);
    budget.spend();
    return c == '-';
}

// Base 0 takes the base from the prefix: "0x1F" is 31, "017" is 15, "17" is 17. A null target
// still consumes the field but stores nothing.
int scan_integer_field(file_stream* stream, void* target, unsigned base, unsigned width, size_class size) {
    field_budget budget{width ? width : default_integer_width};
    if (peek(stream) < 0) return input_failure;
    const bool negative = take_sign(stream, budget);
    uint32_t value = 0;
    bool digit_seen = false;
    if (base == 0) {
        int c = peek(stream);
        base = 10;
        if (c == '0' && budget.more()) {
            take(stream);
            budget.spend();
            // The leading zero is itself a digit, so a plain "0" is a complete number.
            digit_seen = true;
            base = 8;
            c = peek(stream);
            if ((c == 'x' || c == 'X') && budget.more()) {
                take(stream);
                budget.spend();
                // After "0x" the zero no longer counts: at least one hex digit must follow, or the
                // field fails with both characters consumed.
                digit_seen = false;
                base = 16;
            }
        }
    }
    for (int c; budget.more() && (c = peek(stream)) >= 0;) {
        unsigned digit = static_cast<unsigned>(digit_value(c));
        if (digit >= base) break;
        // Wraps modulo 2^32: "4294967297" gives 1.
        value = value * base + digit;
        take(stream);
        budget.spend();
        digit_seen = true;
    }
    // A sign already taken is not put back: "-x" fails here with only "x" left in the stream.
    if (!digit_seen) return matching_failure;
    // Two's complement negation, so "-2147483648" comes out exactly as INT_MIN.
    if (negative) value = 0u - value;
    if (target) {
        // A short gets the low 16 bits, so 70000 is stored as 4464. The other sizes all store an
        // int.
        if (size == size_class::short_size)
            *static_cast<short*>(target) = static_cast<short>(static_cast<uint16_t>(value));
        else
            *static_cast<int*>(target) = static_cast<int>(value);
    }
    return field_taken;
}

// 10^(2^k) for k = 0..11: exact up to 10^8, double roundings from 10^16 to
// 10^128, extended constants above.
constexpr long double decimal_powers[12] = {
    10.0L, 100.0L, 10000.0L, 100000000.0L,
    static_cast<long double>(1e16), static_cast<long double>(1e32),
    static_cast<long double>(1e64), static_cast<long double>(1e128),
    1e256L, 1e512L, 1e1024L, 1e2048L};
constexpr long double decimal_power_4096 = 1e4096L;

// Multiplies the powers named by the binary digits of n, largest first: 300 = 256 + 32 + 8 + 4
// gives 1e256 * 1e32 * 1e8 * 1e4. The order affects rounding, so changing it can change the last
// bits of results.
long double power_of_ten(uint32_t n) {
    long double p = 1.0L;
    while (n > 4095) {
        p *= decimal_power_4096;
        n -= 4096;
        // Without this an exponent near 2^31 would take about 524,000 rounds.
        if (p > LDBL_MAX) break;  // already infinite: more factors change nothing
    }
    for (int k = 11; k >= 0; --k)
        if (n & (1u << k)) p *= decimal_powers[k];
    return p;
}

// A long double that is only a double has 53 mantissa bits and would already round digit sums
// above 2^53.
static_assert(LDBL_MANT_DIG >= 64, "the digit sum relies on integers below 2^64 being exact");

// Gathers all digits as one whole number, counts the decimals in exponent and scales once at the
// end. "12.5e3" gives digits 125 and exponent -1 + 3 = 2, so 125 * 100 = 12500.
int scan_float_field(file_stream* stream, void* target, unsigned width, size_class size) {
    field_budget budget{width ? width : UINT_MAX};
    if (peek(stream) < 0) return input_failure;
    const bool negative = take_sign(stream, budget);
    // Digits gather in an integer while it stays below 2^64: every such value
    // and step is exact in the extended type too, so the result is the same
    // as summing there from the first digit, only cheaper.
    uint64_t digits = 0;
    bool extended_sum = false;
    long double accumulator = 0.0L;
    uint32_t exponent = 0;  // signed decimal exponent, wrapping
    bool seen = false, point = false;
    for (int c; budget.more() && (c = peek(stream)) >= 0;) {
        if (c >= '0' && c <= '9') {
            const unsigned digit = static_cast<unsigned>(c - '0');
            // The limit leaves room for one more step: digits * 10 + 9 still fits in 64 bits.
            if (!extended_sum && digits <= (UINT64_MAX - 9) / 10) {
                digits = digits * 10 + digit;
            } else {
                // Carries the integer over once; from then on the sum stays in the extended type
                // and may round.
                if (!extended_sum) accumulator = static_cast<long double>(digits);
                extended_sum = true;
                accumulator = accumulator * 10.0L + static_cast<long double>(digit);
            }
            // Each digit after the point lowers the exponent: "0.25" becomes 25 with exponent -2.
            if (point) exponent -= 1;
        } else if (c == '.' && !point) {
            // Only the first point is accepted; "1.2.3" yields 1.2 and leaves ".3".
            point = true;
        } else {
            break;
        }
        // Set for the point as well as for digits, so a lone "." reads as 0.
        seen = true;
        take(stream);
        budget.spend();
    }
    int c = peek(stream);
    if (budget.more() && (c == 'e' || c == 'E')) {
        // The "e" cannot be returned once the byte after it is peeked, so "1e" followed by a blank
        // reads as 1 with the "e" consumed.
        take(stream);
        budget.spend();
        const bool exponent_negative = take_sign(stream, budget);
        uint32_t written = 0;
        while (budget.more() && (c = peek(stream)) >= '0' && c <= '9') {
            written = written * 10u + static_cast<uint32_t>(c - '0');
            take(stream);
            budget.spend();
        }
        exponent += exponent_negative ? 0u - written : written;
    }
    if (!seen) return matching_failure;
    if (!extended_sum) accumulator = static_cast<long double>(digits);
    // The wrapped sum is read as signed here; 0u - exponent below then gives its magnitude.
    const bool scale_down = static_cast<int32_t>(exponent) < 0;
    const long double p = power_of_ten(scale_down ? 0u - exponent : exponent);
    // Scaling down multiplies by the reciprocal, which rounds differently from a division. For
    // "1e-5000" p is infinite, its reciprocal 0, and the value 0.
    long double value = scale_down ? accumulator * (1.0L / p) : accumulator * p;
    if (negative) value = -value;
    if (target) {
        if (size == size_class::long_size)
            *static_cast<double*>(target) = static_cast<double>(value);
        else if (size == size_class::extended)
            *static_cast<long double*>(target) = value;
        else
            *static_cast<float*>(target) = static_cast<float>(value);
    }
    return field_taken;
}

// "s": bytes up to the next blank space.
int scan_word_field(file_stream* stream, char* target, unsigned width) {
    // Skips leading blanks itself, so a non-blank byte is pending afterwards and the word has at
    // least one character.
    if (!skip_space(stream)) return input_failure;
    size_t n = 0;
    // The width leaves out the terminator: target needs width + 1 bytes.
    for (int c; (width == 0 || n < width) && (c = peek(stream)) >= 0 && !is_space(c); ++n) {
        if (target) target[n] = static_cast<char>(c);
        take(stream);
    }
    if (target) target[n] = '\0';
    return field_taken;
}

// "c": exactly width bytes.
int scan_bytes_field(file_stream* stream, char* target, unsigned width) {
    // No blanks are skipped and no terminator is written; without a width one byte is read.
    for (unsigned n = 0; n < (width ? width : 1); ++n) {
        int c = peek(stream);
        // Bytes stored before the end stay in target, although the field counts as not read.
        if (c < 0) return input_failure;
        if (target) target[n] = static_cast<char>(c);
        take(stream);
    }
    return field_taken;
}

// The parsed "[...]" set. Negation is not applied to the table; scan_set_field compares each
// lookup with the flag instead.
struct scanset {
    bool member[256] = {};
    bool negated = false;
};

// Parses the set after "[" and returns the pattern after its "]", or null
// when the pattern ends inside the set.
const char* parse_scanset(const char* p, scanset& set) {
    if (*p == '^') {
        set.negated = true;
        ++p;
    }
    // Remembers the first position, where "]" and "-" are ordinary members: "[]a]" holds "]" and
    // "a".
    const char* first = p;
    for (;; ++p) {
        if (*p == '\0') return nullptr;
        if (*p == ']' && p != first) return p + 1;
        // A "-" is also literal just before the closing "]". Otherwise it joins its neighbours,
        // and a range with its ends reversed adds nothing.
        if (*p == '-' && p != first && p[1] != ']' && p[1] != '\0') {
            // Ranges compare as signed bytes.
            const signed char low = static_cast<signed char>(p[-1]), high = static_cast<signed char>(p[1]);
            for (int x = 0; x < 256; ++x) {
                const signed char b = static_cast<signed char>(x);
                if (b >= low && b <= high) set.member[x] = true;
            }
            // Steps onto the upper end, already added; the loop's own step then passes it.
            ++p;
            continue;
        }
        set.member[static_cast<unsigned char>(*p)] = true;
    }
}

int scan_set_field(file_stream* stream, char* target, unsigned width, const scanset& set) {
    if (peek(stream) < 0) return input_failure;
    size_t n = 0;
    for (int c; (width == 0 || n < width) && (c = peek(stream)) >= 0 && set.member[c] != set.negated; ++n) {
        if (target) target[n] = static_cast<char>(c);
        take(stream);
    }
    // Checked before the terminator is written, so a failed match leaves target untouched. Blanks
    // are not skipped beforehand and can be members.
    if (n == 0) return matching_failure;
    if (target) target[n] = '\0';
    return field_taken;
}

// A run of numeric fields as a pattern of that many directives reads them,
// without interpreting a pattern.
template <typename T, typename Read>
int scan_number_run(file_stream* stream, std::span<T> values, Read read) {
    int count = 0;
    for (T& value : values) {
        const int result = skip_space(stream) ? read(stream, &value) : input_failure;
        // The same results as scan_with_arguments: input ending after two values gives 2, before
        // the first -1, while a mismatch at the first gives 0.
        if (result == input_failure) return count > 0 ? count : -1;
        if (result == matching_failure) return count;
        count += 1;
    }
    return count;
}

int scan_with_arguments(file_stream* stream, const char* pattern, va_list args) {
    // "%n" counts from here, so it measures this call and not the whole file.
    const int start = consumed(stream);
    int count = 0;
    for (const char* p = pattern;;) {
        const char pc = *p;
        if (pc == '\0') return count;
        if (is_space(static_cast<unsigned char>(pc))) {
            // A blank in the pattern matches any run of blanks, even an empty one, and the end of
            // input is no failure here.
            skip_space(stream);
            ++p;
            continue;
        }
        if (pc != '%') {
            // Returns -1 even when values were stored before. The byte that differs stays in the
            // stream.
            if (peek(stream) != static_cast<unsigned char>(pc)) return -1;
            take(stream);
            ++p;
            continue;
        }
        ++p;
        unsigned width = 0;
        bool suppress = false;
        size_class size = size_class::normal;
        // Flags and width digits may come in any order.
        for (;; ++p) {
            if (*p >= '0' && *p <= '9') {
                const unsigned digit = static_cast<unsigned>(*p - '0');
                width = width <= (UINT_MAX - digit) / 10u ? width * 10u + digit : UINT_MAX;  // saturates
            } else if (*p == '*') {
                suppress = true;
            } else if (*p == 'h') {
                size = size_class::short_size;
            } else if (*p == 'l') {
                // One "l" selects double for "f", two select long double.
                size = size == size_class::long_size ? size_class::extended : size_class::long_size;
            } else if (*p == 'L' || *p == 'q') {
                size = size_class::extended;
            } else {
                break;
            }
        }
        const char conversion = *p++;
        if (conversion == '%') {
            if (peek(stream) != '%') return -1;
            take(stream);
            continue;
        }
        // Takes no input, adds nothing to count and, when suppressed, uses no argument.
        if (conversion == 'n') {
            int n = consumed(stream) - start;
            if (!suppress) {
                void* target = va_arg(args, void*);
                if (size == size_class::short_size)
                    *static_cast<short*>(target) = static_cast<short>(n);
                else
                    *static_cast<int*>(target) = n;
            }
            continue;
        }
        scanset set;
        if (conversion == '[') {
            p = parse_scanset(p, set);
            if (!p) return count;
        }
        const bool numeric = std::strchr("dioxXf", conversion) != nullptr;
        // The zero test is needed because strchr also finds a string's terminator, so a pattern
        // ending in "%" would pass as numeric. Returning here also keeps p, now past the
        // terminator, from being read.
        if (conversion == '\0' || (!numeric && !std::strchr("sc[", conversion))) return count;
        // A suppressed field takes no argument, so the caller's pointers line up with the
        // unsuppressed directives only.
        void* target = suppress ? nullptr : va_arg(args, void*);
        int result = input_failure;
        // Number fields skip blanks here and "s" does so itself; "c" and "[" take blanks as data.
        if (numeric && !skip_space(stream)) {
            result = input_failure;
        } else {
            switch (conversion) {
            case 'd': result = scan_integer_field(stream, target, 10, width, size); break;
            case 'i': result = scan_integer_field(stream, target, 0, width, size); break;
            case 'o': result = scan_integer_field(stream, target, 8, width, size); break;
            case 'x':
            case 'X': result = scan_integer_field(stream, target, 16, width, size); break;
            case 'f': result = scan_float_field(stream, target, width, size); break;
            case 's': result = scan_word_field(stream, static_cast<char*>(target), width); break;
            case 'c': result = scan_bytes_field(stream, static_cast<char*>(target), width); break;
            default: result = scan_set_field(stream, static_cast<char*>(target), width, set); break;
            }
        }
        if (result == input_failure) return count > 0 ? count : -1;
        if (result == matching_failure) return count;
        // Suppressed fields do not count, so "%*d %d" on the input "5" returns -1.
        if (!suppress) count += 1;
    }
}

}  // namespace

int scan_file(file_stream* stream, const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    int result = scan_with_arguments(stream, pattern, args);
    va_end(args);
    return result;
}

int scan_floats(file_stream* stream, std::span<float> values) {
    return scan_number_run(stream, values, [](file_stream* s, float* v) {
        return scan_float_field(s, v, 0, size_class::normal);
    });
}

int scan_ints(file_stream* stream, std::span<int> values) {
    return scan_number_run(stream, values, [](file_stream* s, int* v) {
        return scan_integer_field(s, v, 10, 0, size_class::normal);
    });
}

int scan_int_or_min(file_stream* stream) {
    int value = 0;
    // A stored INT_MIN in the input gives the same result as a failed read.
    return scan_file(stream, "%d", &value) == 1 ? value : INT_MIN;
}

void skip_comment_lines(file_stream* stream) {
    int n;
    do {
        // "%n" is reached only after a "#" and some text behind it matched. Otherwise n keeps this
        // 0 and ends the loop.
        n = 0;
        // The newline is left for the leading blank of the next pass. On "# a", "# b", "5" the
        // passes give n = 3, 4 and 0, and the "5" stays unread.
        scan_file(stream, " #%*[^\n]%n", &n);
    } while (n > 0);
}
