// The pattern scanner: results and failures, integer and decimal
// conversions, strings, bytes and scansets, and what is left to read.
#include "core/scanner.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Table rows are named by their place in the table.
const auto row_name = [](const auto& info) { return std::to_string(info.index); };

// Runs patterns over streams held in memory and checks three things for a scan: the returned
// count, the stored values and the next byte left in the stream. Tables of integer, decimal and
// text cases feed one parameterised test each, and separate tests cover the helpers built for
// plain number runs, single integers and comment lines. Destinations are filled with a marker
// beforehand, so a store that should not happen shows up. Reading the next byte uses it up, so
// that check has to come after the scan.
constexpr int untouched = 0x5a5a;
// The same value that read_file_char gives at the end of the input, so it can stand in the column
// for the next byte.
constexpr int end = -1;      // the input is used up
// Lies outside the bytes 0 to 255 and differs from end, so it cannot be mistaken for something
// read.
constexpr int any_next = -2; // what is left is not checked

// The values array covers whatever the pattern stores, including counts from %n, which do not add
// to the result. Slots the pattern leaves alone are listed as U.
struct integer_case {
    const char* pattern;
    std::string input;
    int result;
    std::array<int, 3> values;
    int next;
};

// Cases print as their pattern and input, so test names stay the same from run to run.
void PrintTo(const integer_case& c, std::ostream* os) {
    *os << c.pattern << " on \"" << c.input << "\"";
}

class IntegerScan : public ::testing::TestWithParam<integer_case> {};

TEST_P(IntegerScan, StoresCountsAndLeaves) {
    const integer_case& c = GetParam();
    add_fuzz_seed("scanner", c.input);
    file_handle stream = open_bytes_stream(c.input);
    ASSERT_TRUE(stream);
    std::array<int, 3> values{untouched, untouched, untouched};
    // Three addresses are passed whatever the pattern needs; the surplus ones are ignored, but a
    // row must not store more than three values. The row with %ld and %lld also relies on both
    // writing 32 bits: a wider store of the second value would overwrite the marker in the third
    // slot.
    EXPECT_EQ(scan_file(stream.get(), c.pattern, &values[0], &values[1], &values[2]), c.result);
    EXPECT_EQ(values, c.values);
    if (c.next != any_next) {
        EXPECT_EQ(read_file_char(stream.get()), c.next);
    }
}

constexpr int U = untouched;

// An empty input or a literal mismatch gives -1, while a conversion that finds no digits ends the
// scan with the count so far. What was consumed stays consumed: "-" alone leaves nothing, and "0x
// " under %i loses its prefix and leaves the space. 4294967297 is 2^32 + 1 and wraps to 1. With
// %3i, "0x1f" is cut after "0x1", giving 1 and leaving 'f'.
INSTANTIATE_TEST_SUITE_P(
    Patterns, IntegerScan,
    ::testing::Values(
        integer_case{"%d", "  -42xyz", 1, {-42, U, U}, 'x'},
        integer_case{"%d", "-", 0, {U, U, U}, end},
        integer_case{"%d", "", -1, {U, U, U}, end},
        integer_case{"%d", " \n\t ", -1, {U, U, U}, end},
        integer_case{"%d %d", "5", 1, {5, U, U}, end},
        integer_case{"%d", "+7;", 1, {7, U, U}, ';'},
        integer_case{"%x", "0x1f", 1, {0, U, U}, 'x'},
        integer_case{"%X", "fF7g", 1, {0xff7, U, U}, 'g'},
        integer_case{"%i", "0x1f", 1, {31, U, U}, end},
        integer_case{"%i", "017", 1, {15, U, U}, end},
        integer_case{"%i", "-0X10", 1, {-16, U, U}, end},
        integer_case{"%i", "0x ", 0, {U, U, U}, ' '},
        integer_case{"%i", "09", 1, {0, U, U}, '9'},
        integer_case{"%o", "778", 1, {63, U, U}, '8'},
        // 32-bit arithmetic that wraps, with no overflow check.
        integer_case{"%d", "4294967297", 1, {1, U, U}, end},
        integer_case{"%d", "-2147483648", 1, {INT_MIN, U, U}, end},
        integer_case{"%ld %lld", "7 8", 2, {7, 8, U}, end},
        // The width counts the sign and the prefix.
        integer_case{"%2d%d", "12345", 2, {12, 345, U}, end},
        integer_case{"%2d", "-12", 1, {-1, U, U}, '2'},
        integer_case{"%1d", "-5", 0, {U, U, U}, '5'},
        integer_case{"%3i", "0x1f", 1, {1, U, U}, 'f'},
        integer_case{"%*d %d", "1 2", 1, {2, U, U}, end},
        integer_case{"%d%%%d", "5%6", 2, {5, 6, U}, end},
        integer_case{"%d%%", "5x", -1, {5, U, U}, 'x'},
        // Literal characters: a mismatch is -1 whatever was stored before.
        integer_case{"x%d", "y5", -1, {U, U, U}, 'y'},
        integer_case{"%d,%d", "1;2", -1, {1, U, U}, ';'},
        integer_case{"%d,%d", "1", -1, {1, U, U}, end},
        integer_case{"(%d)", "(3)", 1, {3, U, U}, end},
        // An unknown conversion ends the scan with the count so far.
        integer_case{"%e", "5", 0, {U, U, U}, '5'},
        integer_case{"%d %u", "1 2", 1, {1, U, U}, '2'},
        integer_case{"%d%", "1", 1, {1, U, U}, end},
        // %n: bytes consumed since the call began, never counted.
        integer_case{"%d%n", "  42z", 1, {42, 4, U}, 'z'},
        integer_case{"%n%d%n", "7", 1, {0, 7, 1}, end},
        integer_case{"%*d%n", "123 ", 0, {3, U, U}, ' '}),
    row_name);

TEST(Scanner, ShortStoresTheLow16Bits) {
    file_handle stream = open_bytes_stream("70000 -1");
    short values[2] = {0, 0};
    EXPECT_EQ(scan_file(stream.get(), "%hd %hx", &values[0], &values[1]), 2);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(values[0], 4464);
    // %hx takes a sign too, and -1 cut to 16 bits is still -1 in a short.
    EXPECT_EQ(values[1], -1);
}

// Selects the type of the destination variable. The scanner writes through an untyped argument, so
// this must agree with the length letters in the pattern: none, l, or L and ll.
enum class stored_as { single, double_size, extended };

struct decimal_case {
    stored_as type;
    const char* pattern;
    std::string input;
    int result;
    long double value;  // for %Lf; compared after the pattern's rounding otherwise
    int next;
};

// Cases print as their pattern and input, so test names stay the same from run to run.
void PrintTo(const decimal_case& c, std::ostream* os) {
    *os << c.pattern << " on \"" << c.input << "\"";
}

class DecimalScan : public ::testing::TestWithParam<decimal_case> {};

// Expected values are worked out in long double and converted once to the destination type.
// Matching them exactly means the scanner must also round once, when it stores, and not at each
// step.
TEST_P(DecimalScan, StoresOnceRounded) {
    const decimal_case& c = GetParam();
    add_fuzz_seed("scanner", c.input);
    file_handle stream = open_bytes_stream(c.input);
    ASSERT_TRUE(stream);
    int result;
    if (c.type == stored_as::extended) {
        // The 7 is a marker no successful row of the table expects.
        long double value = 7;
        result = scan_file(stream.get(), c.pattern, &value);
        if (c.result == 1) {
            EXPECT_EQ(value, c.value);
        }
    } else if (c.type == stored_as::double_size) {
        double value = 7;
        result = scan_file(stream.get(), c.pattern, &value);
        if (c.result == 1) {
            EXPECT_EQ(value, static_cast<double>(c.value));
        }
    } else {
        float value = 7;
        result = scan_file(stream.get(), c.pattern, &value);
        // The float branch checks failed scans as well: they must leave the 7 in place.
        EXPECT_EQ(value, c.result == 1 ? static_cast<float>(c.value) : 7.0f);
    }
    EXPECT_EQ(result, c.result);
    if (c.next != any_next) {
        EXPECT_EQ(read_file_char(stream.get()), c.next);
    }
}

constexpr stored_as F = stored_as::single, D = stored_as::double_size, X = stored_as::extended;

// A lone "." is accepted as 0, and an exponent letter without digits is consumed and counts as
// exponent 0, so "5e+x" gives 5 and leaves 'x'. The width can cut there too: %2f on "1e5" takes
// "1e" and gives 1. The products are spelled out because 1.0L * (1.0L / 100.0L) may differ from
// 0.01L in the last bit. The scale for 3e96 is built from 10^64 and 10^32, as 96 = 64 + 32.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DecimalScan,
    ::testing::Values(
        decimal_case{F, "%f", "1.5e3", 1, 1500.0L, end},
        decimal_case{F, "%f", ".5", 1, 0.5L, end},
        decimal_case{F, "%f", ".", 1, 0.0L, end},
        decimal_case{F, "%f", "5e", 1, 5.0L, end},
        decimal_case{F, "%f", "5e+x", 1, 5.0L, 'x'},
        decimal_case{F, "%f", "-2.25x", 1, -2.25L, 'x'},
        decimal_case{F, "%f", "  +3", 1, 3.0L, end},
        decimal_case{F, "%f", "1..5", 1, 1.0L, '.'},
        decimal_case{F, "%f", "-", 0, 0.0L, end},
        decimal_case{F, "%f", "-x", 0, 0.0L, 'x'},
        decimal_case{F, "%f", "e5", 0, 0.0L, any_next},
        decimal_case{F, "%f", "", -1, 0.0L, end},
        decimal_case{F, "%f", "inf", 0, 0.0L, 'i'},
        decimal_case{F, "%f", "0x10", 1, 0.0L, 'x'},
        // Negative exponents multiply by the reciprocal of the power.
        decimal_case{X, "%Lf", "1e-2", 1, 1.0L * (1.0L / 100.0L), end},
        decimal_case{X, "%Lf", "3e-1", 1, 3.0L * (1.0L / 10.0L), end},
        decimal_case{X, "%Lf", "0.3", 1, 3.0L * (1.0L / 10.0L), end},
        decimal_case{X, "%Lf", "25E2", 1, 2500.0L, end},
        decimal_case{D, "%lf", "0.1", 1, 1.0L * (1.0L / 10.0L), end},
        decimal_case{X, "%llf", "12.5", 1, 12.5L, end},
        decimal_case{X, "%Lf", "123456789012345678", 1, 123456789012345678.0L, end},
        // Scales from 10^32 on are the double roundings of their powers.
        decimal_case{X, "%Lf", "1e32", 1, static_cast<long double>(1e32), end},
        decimal_case{X, "%Lf", "1e64", 1, static_cast<long double>(1e64), end},
        decimal_case{X, "%Lf", "1e-32", 1, 1.0L * (1.0L / static_cast<long double>(1e32)), end},
        decimal_case{X, "%Lf", "3e96", 1, 3.0L * (static_cast<long double>(1e64) * static_cast<long double>(1e32)), end},
        decimal_case{F, "%f", "1e400", 1, 1e400L, end},
        decimal_case{F, "%f", "1e-400", 1, 0.0L, end},
        decimal_case{F, "%3f", "12345", 1, 123.0L, '4'},
        decimal_case{F, "%2f", "1e5", 1, 1.0L, '5'}),
    row_name);

TEST(Scanner, ThreeNumbersAndTheirByteCount) {
    file_handle stream = open_bytes_stream("1 2 3 rest");
    float a = 0, b = 0, c = 0;
    int n = 0;
    // The space before %n is matched first, so the count includes the blank after the 3: "1 2 3 "
    // is 6 bytes. %n itself is not counted in the result.
    EXPECT_EQ(scan_file(stream.get(), "%f %f %f %n", &a, &b, &c, &n), 3);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 2.0f);
    EXPECT_EQ(c, 3.0f);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(read_file_char(stream.get()), 'r');
}

TEST(Scanner, HugeExponentsStayFinite) {
    // Scaling by 10^4096 again and again must end, and a tiny power is 0.
    file_handle stream = open_bytes_stream("1e999999999 1e-999999999 2e4294967296");
    // The starting values differ from the expected ones, so a conversion that stores nothing fails
    // the checks.
    long double big = 0, tiny = 1, wrapped = 0;
    EXPECT_EQ(scan_file(stream.get(), "%Lf %Lf %Lf", &big, &tiny, &wrapped), 3);
    EXPECT_GT(big, 1e4000L);
    EXPECT_EQ(tiny, 0.0L);
    EXPECT_EQ(wrapped, 2.0L);  // the exponent wraps around to 0
}

// The stored bytes are compared as C strings, so rows should not expect a zero byte inside the
// text.
struct text_case {
    std::string pattern;
    std::string input;
    int result;
    std::string first;
    std::string second;
    int next;
};

// Cases print as their pattern and input, so test names stay the same from run to run.
void PrintTo(const text_case& c, std::ostream* os) {
    *os << c.pattern << " on \"" << c.input << "\"";
}

class TextScan : public ::testing::TestWithParam<text_case> {};

TEST_P(TextScan, StoresBytesAndLeaves) {
    const text_case& c = GetParam();
    add_fuzz_seed("scanner", c.input);
    file_handle stream = open_bytes_stream(c.input);
    ASSERT_TRUE(stream);
    // The width in a pattern such as %1023s does not protect these buffers; inputs in the table
    // must store fewer than 64 bytes, leaving room for the final zero.
    char first[64], second[64];
    // %c adds no terminating zero and a failed conversion may store nothing, so the zeros laid
    // down here are what end the strings.
    std::memset(first, 0, sizeof first);
    std::memset(second, 0, sizeof second);
    EXPECT_EQ(scan_file(stream.get(), c.pattern.c_str(), first, second), c.result);
    EXPECT_EQ(std::string(first), c.first);
    EXPECT_EQ(std::string(second), c.second);
    if (c.next != any_next) {
        EXPECT_EQ(read_file_char(stream.get()), c.next);
    }
}

// A ']' directly after '[' or '[^' belongs to the set, and a '-' at either edge is a plain
// character. In [a-c-e] the end of one range starts the next, so it covers a to e and "abcdef"
// stops at 'f'. An unclosed set ends the scan with 0 and takes no input. %3c on "ab" returns -1,
// yet the two bytes it read are already stored. From \x01 to \xff is 1 to -1 as signed bytes, an
// empty range.
INSTANTIATE_TEST_SUITE_P(
    Patterns, TextScan,
    ::testing::Values(
        text_case{"%1023s", "abc def", 1, "abc", "", ' '},
        text_case{"%s%s", "  ab\t\ncd", 2, "ab", "cd", end},
        text_case{"%2s", "abc", 1, "ab", "", 'c'},
        text_case{"%s", "   ", -1, "", "", end},
        text_case{"%c", "  x", 1, " ", "", ' '},
        text_case{"%3c", "ab", -1, "ab", "", end},
        text_case{"%3c", "abcd", 1, "abc", "", 'd'},
        text_case{"%c%c", "a", 1, "a", "", end},
        text_case{"%[^\n]", "\nabc", 0, "", "", '\n'},
        text_case{"%[^\n]", "a b\nc", 1, "a b", "", '\n'},
        text_case{"%[]a]", "]a]b", 1, "]a]", "", 'b'},
        text_case{"%[^]a]", "xy]", 1, "xy", "", ']'},
        text_case{"%[a-c-]", "abc-d", 1, "abc-", "", 'd'},
        text_case{"%[-a]", "-a-b", 1, "-a-", "", 'b'},
        text_case{"%[a-c-e]", "abcdef", 1, "abcde", "", 'f'},
        text_case{"%2[a-z]", "abc", 1, "ab", "", 'c'},
        text_case{"%[a]", "", -1, "", "", end},
        text_case{"%[abc", "abc", 0, "", "", 'a'},
        // Ranges compare signed bytes: 0x80..0xff is the range -128..-1.
        text_case{"%[\x80-\xff]", "\x90\xff\x10", 1, "\x90\xff", "", 0x10},
        text_case{"%[\x01-\xff]", "a", 0, "", "", 'a'},
        // A suppressed scanset that took bytes lets the pattern go on.
        text_case{"%*[a]%s", "aaab c", 1, "b", "", ' '},
        text_case{"%[^,],%s", "key,value", 2, "key", "value", end},
        text_case{" %1[#]%*[^\n]", "  # comment\nnext", 1, "#", "", '\n'},
        text_case{" %1[#]%*[^\n]", "5", 0, "", "", '5'}),
    row_name);

TEST(Scanner, IntOrMin) {
    file_handle stream = open_bytes_stream(" 12 x");
    EXPECT_EQ(scan_int_or_min(stream.get()), 12);
    // The blank before the 'x' is skipped before the failure is noticed, but the 'x' stays for the
    // next reader. INT_MIN tells a failure apart from a stored 0.
    EXPECT_EQ(scan_int_or_min(stream.get()), INT_MIN);
    EXPECT_EQ(read_file_char(stream.get()), 'x');
}

TEST(Scanner, CommentLinesSkipped) {
    file_handle stream = open_bytes_stream("# one\n  #two\n\n#\n7");
    // The '#' of the last comment line is already consumed when the skipping stops, so the stream
    // stands on its newline and not on the 7.
    skip_comment_lines(stream.get());
    // The bare "#" line stops the skipping: its rest of line is empty.
    EXPECT_EQ(read_file_char(stream.get()), '\n');
}

// The number runs against the pattern they stand for: the same result, the
// same bits in every value and the same bytes left, on each input.
TEST(Scanner, NumberRunsMatchTheirPatterns) {
    // Besides ordinary numbers these hold broken exponents, lone signs and points, values at the
    // limits of float and int, and digit runs longer than either type can keep.
    const char* const inputs[] = {
        "1 2 3", " -0 +0 -0.0", "\n\t 12.5e3 -7.25E-2 +3.", ".5 -.5 5.",
        "0.1000000000000000055511151231257827021181583404541015625 3.4028235677973366e38 1e39",
        "123456789012345678901234567890 1e-45 1.4e-45 7e-46 1e-50",
        "1e 1e+ 2e- -e5", "4.2.1", "- 1", "+", ".", "", "   ", "1 x 2", "9 8 7 6 5 4 3 2 1",
        "2147483647 2147483648 -2147483649 4294967297", "0x10 010 1e4000", "1e-99999 1e99999",
        "3.14159265358979323846264338327950288 -2.718281828459045235360287471352662497757",
        "0.000000000000000000000000000000000000011754943 1.17549435e-38 1.1754942e-38"};
    for (const char* input : inputs) {
        // Many inputs hold fewer than n numbers, so the runs are also compared when they stop
        // halfway or find nothing.
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(std::string(input) + " n=" + std::to_string(n));
            std::string pattern;
            // For n = 3 this builds "%f %f %f", the pattern a run of three floats has to equal.
            for (int i = 0; i < n; ++i) pattern += i ? " %f" : "%f";
            std::array<float, 8> expected, got;
            expected.fill(-123.0f);
            got.fill(-123.0f);
            // Scanning uses up the stream, so both sides need one of their own over the same
            // input.
            file_handle a = open_bytes_stream(input), b = open_bytes_stream(input);
            // Eight addresses are passed for any n, and the pattern uses the first n of them.
            const int want = scan_file(a.get(), pattern.c_str(), &expected[0], &expected[1], &expected[2], &expected[3],
                                       &expected[4], &expected[5], &expected[6], &expected[7]);
            EXPECT_EQ(scan_floats(b.get(), std::span(got.data(), size_t(n))), want);
            // Comparing bytes tells -0 from 0, which == would not. All eight slots are compared
            // although the run got n, so a write past its end, or into a slot the pattern left
            // alone, is found.
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof got), 0);
            EXPECT_EQ(read_file_char(b.get()), read_file_char(a.get()));

            std::string int_pattern;
            for (int i = 0; i < n; ++i) int_pattern += i ? " %d" : "%d";
            std::array<int, 8> expected_ints, got_ints;
            expected_ints.fill(untouched);
            got_ints.fill(untouched);
            file_handle c = open_bytes_stream(input), d = open_bytes_stream(input);
            const int want_ints =
                scan_file(c.get(), int_pattern.c_str(), &expected_ints[0], &expected_ints[1], &expected_ints[2],
                          &expected_ints[3], &expected_ints[4], &expected_ints[5], &expected_ints[6], &expected_ints[7]);
            // The integer run follows the same scheme, which includes wrapping like %d on inputs
            // such as 2147483648 and stopping at the point in "12.5e3".
            EXPECT_EQ(scan_ints(d.get(), std::span(got_ints.data(), size_t(n))), want_ints);
            EXPECT_EQ(got_ints, expected_ints);
            EXPECT_EQ(read_file_char(d.get()), read_file_char(c.get()));
        }
    }
}

// Long digit runs sum as the extended type sums them digit by digit, on both
// sides of where the sum leaves 64-bit integers.
TEST(Scanner, LongDigitRunsSumAsExtendedDecimals) {
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit integer. The list has values
    // at it, one above it and far beyond it, and 1844674407370955161 is that number without its
    // last digit. The final entry checks that leading zeros add nothing.
    for (const char* digits : {"1844674407370955160", "1844674407370955161", "18446744073709551609",
                               "18446744073709551615", "18446744073709551616", "99999999999999999999",
                               "123456789012345678901234567890123456789", "000000000000000000000000000000001"}) {
        long double expected = 0.0L;
        // The sum is rounded after each digit, which can differ from the nearest long double to
        // the whole number. The scanner is held to this result, not to the one a library
        // conversion would give.
        for (const char* p = digits; *p; ++p) expected = expected * 10.0L + static_cast<long double>(*p - '0');
        file_handle stream = open_bytes_stream(digits);
        long double got = -1.0L;
        ASSERT_EQ(scan_file(stream.get(), "%Lf", &got), 1) << digits;
        EXPECT_EQ(got, expected) << digits;
        // The same digits after a point: the same sum, then scaled.
        const std::string fraction = std::string("0.") + digits;
        file_handle scaled = open_bytes_stream(fraction);
        double as_fraction = -1.0, reference = -1.0;
        ASSERT_EQ(scan_file(scaled.get(), "%lf", &as_fraction), 1) << fraction;
        // Dividing by a power of ten as large as the number of digits moves the point to the
        // front: 19 digits with "e-19" equal "0." and the same digits. Both ways have to use the
        // same sum and the same scale, so the doubles are compared exactly.
        file_handle again = open_bytes_stream(std::string(digits) + "e-" + std::to_string(std::strlen(digits)));
        ASSERT_EQ(scan_file(again.get(), "%lf", &reference), 1);
        EXPECT_EQ(as_fraction, reference) << fraction;
    }
}

}  // namespace
