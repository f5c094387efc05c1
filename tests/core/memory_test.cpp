// Allocation tracking, dyn_array growth, heap_sort, interning, replace_suffix.
#include "core/memory.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Exercises the memory helpers in two ways. Tracking and fatal failure run in child processes,
// since they depend on environment variables, write to stderr or end the process; each test then
// checks the captured output and exit status. A tracking child sets the variable, or removes it
// for a null setting, before its first allocation. Arrays, sorting, interning and suffixes are
// tested in the test process itself.
void with_tracking(const char* setting) {
    if (setting)
        setenv("BV_CHECK_ALLOC", setting, 1);
    else
        unsetenv("BV_CHECK_ALLOC");
}

TEST(AllocationTracking, OffForUnsetZeroNegativeOrText) {
    for (const char* setting : {static_cast<const char*>(nullptr), "0", "-3", "abc"}) {
        // A child for each setting, so no tracking state carries over from one to the next.
        child_result r = run_in_child([&] {
            with_tracking(setting);
            void* p = allocate_memory(32);
            free_memory(p);
            // Left unfreed on purpose: with tracking on, the dump would list it, so empty stderr
            // shows that tracking is off.
            void* leak = allocate_memory(8);
            (void)leak;
            dump_allocations();
        });
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "") << (setting ? setting : "unset");
    }
}

TEST(AllocationTracking, ListsLeaksOldestFirstWithSerials) {
    child_result r = run_in_child([] {
        with_tracking("1");
        // Serials count from 0, so a, b and c get 0, 1 and 2, and the reallocation takes 3.
        // Freeing b removes its entry, which leaves 0 and 3.
        void* a = allocate_memory(16);
        void* b = allocate_zeroed_memory(4, 4);
        void* c = allocate_memory(16);
        free_memory(b);
        c = reallocate_memory(c, 64);  // gets a new serial number
        // The addresses are known only in the child, so it prints the expected lines to stdout in
        // the dump's own format, and the parent compares the two streams.
        std::printf("%p:0\n%p:3\n", a, c);
        dump_allocations();
    });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, r.out);
}

TEST(AllocationTracking, UnknownPointerIsReportedAndNotFreed) {
    child_result r = run_in_child([] {
        with_tracking("2");
        // Comes straight from malloc, so the tracker has no entry for it.
        auto* foreign = static_cast<char*>(std::malloc(8));
        std::strcpy(foreign, "intact");
        free_memory(foreign);
        // Still ours to read: the tracker must not have freed it.
        std::printf("%s %p", foreign, static_cast<void*>(foreign));
        // Adds nothing to stderr: the one line expected below belongs to the foreign pointer.
        free_memory(nullptr);
        std::free(foreign);
    });
    EXPECT_EQ(r.exit_status, 0);
    // The child prints the text, a space and the address; everything behind the space goes into
    // the expected message.
    std::string pointer = r.out.substr(r.out.find(' ') + 1);
    EXPECT_EQ(r.out.substr(0, 6), "intact");
    EXPECT_EQ(r.err, "Allocation not found for " + pointer + "!\n");
}

TEST(AllocationTracking, LimitTurnsTrackingOffAndKeepsEntries) {
    child_result r = run_in_child([] {
        with_tracking("1");
        std::vector<void*> blocks;
        blocks.reserve(1048577);
        // 1048576 allocations fill the table exactly, with serials 0 to 1048575.
        for (int i = 0; i < 1048576; ++i) blocks.push_back(allocate_memory(1));
        void* over = allocate_memory(1);  // the table is full: tracking stops
        free_memory(over);                // freed without a search or message
        free_memory(blocks.back());       // its entry stays and is listed at exit
        blocks.pop_back();
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        std::fflush(stderr);
        // A marker between what is printed when the limit is hit and the final dump, so the check
        // below can tell that nothing else came before it.
        std::fputs("--\n", stderr);
        dump_allocations();
    });
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.err.rfind("Too many allocations to check!\n--\n", 0), 0u) << r.err.substr(0, 200);
    size_t lines = std::count(r.err.begin(), r.err.end(), '\n');
    // The limit message and the marker make 2 lines; the rest is one line per entry, including
    // that of the block freed after tracking stopped, serial 1048575.
    EXPECT_EQ(lines, 2u + 1048576u);
    EXPECT_NE(r.err.find(":1048575\n"), std::string::npos);
}

TEST(FatalAllocation, ShowsOutOfMemoryAndExitsWithOne) {
    child_result r = run_in_child([] {
        setenv("KEVO_OPTIONS", "[messagebox:off]", 1);
        // Half the range of size_t is more than any allocator can supply, so the failure path is
        // certain to run.
        allocate_or_die(static_cast<size_t>(-1) / 2);
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Error: Out of virtual memory"), std::string::npos) << r.err;
}

TEST(DynArray, StartsAt16AndDoubles) {
    dyn_array<int> array;
    ASSERT_TRUE(array.init());
    EXPECT_EQ(array.capacity, 16);
    EXPECT_EQ(array.count, 0);
    std::vector<int> capacities;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(array.append(i * 3));
        capacities.push_back(array.capacity);
    }
    // Index i holds the capacity after i + 1 appends: the 16th still fits, the 17th doubles to 32,
    // the 33rd to 64, and the 100th finds 128.
    EXPECT_EQ(capacities[15], 16);
    EXPECT_EQ(capacities[16], 32);
    EXPECT_EQ(capacities[32], 64);
    EXPECT_EQ(capacities[99], 128);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(array[i], i * 3);
    // The later elements move down one place, so 3 comes first and 99 * 3 = 297 ends up at index
    // 98.
    array.remove_at(0);
    EXPECT_EQ(array.count, 99);
    EXPECT_EQ(array[0], 3);
    EXPECT_EQ(array[98], 297);
    // Inserts in front of index 1, pushing the 6 to index 2.
    ASSERT_TRUE(array.insert_at(1, -1));
    EXPECT_EQ(array[0], 3);
    EXPECT_EQ(array[1], -1);
    EXPECT_EQ(array[2], 6);
    array.remove_last();
    EXPECT_EQ(array.count, 99);
    array.release();
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.count, 0);
}

TEST(DynArrayDeathTest, IndexOutsideStopsTheProgram) {
    dyn_array<int> array;
    array.init();
    array.append(1);
    // The capacity is 16 but the count is 1, so the bound is the count. The death checks run in a
    // child process, which leaves this array usable afterwards.
    EXPECT_DEATH(array[1], "index 1 outside");
    EXPECT_DEATH(array[-1], "index -1 outside");
    array.release();
}

// `tag` is the starting position and is never compared, so it shows where equal keys end up.
struct record {
    int key;
    int tag;
};

// The difference has the right sign because the keys here lie between 0 and 999999, too small for
// the subtraction to overflow.
int compare_keys(const void* a, const void* b) {
    return static_cast<const record*>(a)->key - static_cast<const record*>(b)->key;
}

// Shared by all sorts that use the counting comparator, so it is reset before each count that gets
// checked.
int compare_calls = 0;
int counting_compare(const void* a, const void* b) {
    compare_calls += 1;
    return compare_keys(a, b);
}

TEST(HeapSort, MatchesStdSortOnKeys) {
    // A fixed seed gives the same inputs on every run.
    std::mt19937 generator(7);
    for (int n : {0, 1, 2, 3, 7, 16, 33, 1000, 4097}) {
        // A range of 3 forces many equal keys, while a million leaves them mostly distinct.
        for (int range : {3, 1000000}) {
            std::vector<record> items(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) items[i] = {static_cast<int>(generator() % range), i};
            std::vector<int> expected;
            for (auto& item : items) expected.push_back(item.key);
            std::sort(expected.begin(), expected.end());
            heap_sort(items.data(), n, sizeof(record), compare_keys);
            std::vector<int> got;
            for (auto& item : items) got.push_back(item.key);
            // Keys only: heap sort does not keep equal elements in their original order, so tags
            // could not be compared with a reference.
            EXPECT_EQ(got, expected) << "n=" << n << " range=" << range;
        }
    }
}

TEST(HeapSort, SmallCountsCallTheComparatorAsSpecified) {
    record none[1] = {{5, 0}};
    compare_calls = 0;
    heap_sort(none, 0, sizeof(record), counting_compare);
    heap_sort(none, 1, sizeof(record), counting_compare);
    EXPECT_EQ(compare_calls, 0);

    record equal[2] = {{4, 0}, {4, 1}};
    compare_calls = 0;
    heap_sort(equal, 2, sizeof(record), counting_compare);
    EXPECT_EQ(compare_calls, 1);
    // With equal keys the first element stays at the root of the heap and is then moved to the
    // end, which gives tags 1, 0.
    EXPECT_EQ(equal[0].tag, 1);  // equal elements trade places
    EXPECT_EQ(equal[1].tag, 0);

    // Here the 2 first rises to the root and then goes back to the end, so the order is unchanged.
    record ordered[2] = {{1, 0}, {2, 1}};
    heap_sort(ordered, 2, sizeof(record), counting_compare);
    EXPECT_EQ(ordered[0].tag, 0);
}

TEST(InternString, SharesEqualTextsOnly) {
    const char* a = intern_string("Track");
    std::string copy = "Track";
    // The copy has its own address, so an equal pointer can only come from comparing the text.
    EXPECT_EQ(intern_string(copy.c_str()), a);
    EXPECT_NE(intern_string("track"), a);
    EXPECT_STREQ(a, "Track");
    for (int i = 0; i < 40; ++i) intern_string(std::to_string(i).c_str());  // grow the table
    // Growing the table must not move the stored texts, since callers keep these pointers.
    EXPECT_EQ(intern_string("Track"), a);
}

TEST(ReplaceSuffix, Cases) {
    // A null `expected` means that the suffix does not match: the text is shorter than it, or
    // differs in case. An empty suffix matches every text, so the replacement is simply appended.
    struct {
        const char* text;
        const char* suffix;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"x.png", ".png", "_norm.png", "x_norm.png"},
        {"png", ".png", "_norm.png", nullptr},
        {"x.PNG", ".png", "_norm.png", nullptr},
        {"name", "", ".info", "name.info"},
        {".png", ".png", "", ""},
    };
    for (auto& c : cases) {
        char* result = replace_suffix(c.text, c.suffix, c.replacement);
        if (!c.expected) {
            EXPECT_EQ(result, nullptr) << c.text;
        } else {
            ASSERT_NE(result, nullptr) << c.text;
            EXPECT_STREQ(result, c.expected);
        }
        // The caller owns the result. The null of a mismatch goes through here too.
        free_memory(result);
    }
}

}  // namespace
