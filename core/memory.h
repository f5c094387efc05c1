// Allocation with optional leak tracking, the fatal allocation, the growable
// array, an in-place heap sort, the string table and suffix replacement.
// All game code allocates through these functions.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Tracking is decided on the first allocation: on when BV_CHECK_ALLOC's
// leading number is above 0.
void* allocate_memory(size_t size);
// Whether allocations are being recorded (BV_CHECK_ALLOC), which only the
// game thread may do.
bool allocations_tracked();
void* allocate_zeroed_memory(size_t count, size_t size);
void* reallocate_memory(void* pointer, size_t size);
void free_memory(void* pointer);
// Lists the live tracked blocks, oldest first, as "%p:%d\n" (pointer, serial)
// on standard error: run last at shut-down, every line is a leak.
void dump_allocations();

// Never returns null: on exhausted memory the audio device and the window
// are closed, "Out of virtual memory" is shown and the process ends with 1.
void* allocate_or_die(size_t size);
[[noreturn]] void die_out_of_memory();

// Ascending in the comparator's sense (> 0 when a sorts after b); not stable.
void heap_sort(void* array, int count, int element_size, int (*compare)(const void* a, const void* b));

// The one shared copy of the text; compare interned strings by pointer.
const char* intern_string(const char* text);
// Shut-down: frees the table and every interned string.
void free_interned_strings();

// Text without suffix, followed by replacement; null when text does not end
// in suffix. The caller frees the result with free_memory.
char* replace_suffix(const char* text, const char* suffix, const char* replacement);

[[noreturn]] inline void dyn_array_index_fault(int index, int count) {
    std::fprintf(stderr, "dyn_array index %d outside 0..%d\n", index, count - 1);
    std::abort();
}

// The one growable container: plain elements copied in and out by value,
// starting with room for 16 and doubling through reallocate_memory. When the
// array cannot grow, the element is dropped and the array stays as it was.
template <typename T>
struct dyn_array {
    static_assert(std::is_trivially_copyable_v<T>, "dyn_array holds plain records");

    T* data = nullptr;
    int capacity = 0;
    int count = 0;
    int element_size = static_cast<int>(sizeof(T));

    // Room for 16 elements; false when that cannot be allocated.
    bool init() {
        data = static_cast<T*>(allocate_memory(sizeof(T) * 16));
        capacity = data ? 16 : 0;
        count = 0;
        return data != nullptr;
    }

    bool append(const T& element) {
        if (!data && !init()) return false;
        if (count == capacity) {
            void* grown = reallocate_memory(data, sizeof(T) * static_cast<size_t>(capacity) * 2);
            if (!grown) return false;
            data = static_cast<T*>(grown);
            capacity *= 2;
        }
        std::memcpy(static_cast<void*>(data + count), &element, sizeof(T));
        count += 1;
        return true;
    }

    T& operator[](int index) {
        if (index < 0 || index >= count) dyn_array_index_fault(index, count);
        return data[index];
    }
    const T& operator[](int index) const {
        if (index < 0 || index >= count) dyn_array_index_fault(index, count);
        return data[index];
    }

    void remove_last() {
        if (count > 0) count -= 1;
    }

    // Later elements move down by one place and keep their order.
    void remove_at(int index) {
        if (index < 0 || index >= count) dyn_array_index_fault(index, count);
        std::memmove(static_cast<void*>(data + index), data + index + 1, sizeof(T) * static_cast<size_t>(count - index - 1));
        count -= 1;
    }

    // Later elements move up by one place; false when the array cannot grow.
    bool insert_at(int index, const T& element) {
        if (index < 0 || index > count) dyn_array_index_fault(index, count + 1);
        if (!append(element)) return false;
        std::memmove(static_cast<void*>(data + index + 1), data + index, sizeof(T) * static_cast<size_t>(count - 1 - index));
        std::memcpy(static_cast<void*>(data + index), &element, sizeof(T));
        return true;
    }

    void release() {
        free_memory(data);
        data = nullptr;
        capacity = 0;
        count = 0;
    }

    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
};
