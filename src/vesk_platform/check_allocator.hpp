// The check allocator: a leak-detecting general allocator. The runner resets
// it before each check and asks it afterwards what is still live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <vector>

namespace vesk_platform {

class CheckAllocator final : public std::pmr::memory_resource {
public:
    CheckAllocator() = default;
    CheckAllocator(const CheckAllocator&) = delete;
    CheckAllocator& operator=(const CheckAllocator&) = delete;
    ~CheckAllocator() override = default;

    // Forgets every record and lifts any refusal. Blocks still live stay
    // allocated: their owners may still hold them.
    void reset();

    // Refuses (throws std::bad_alloc) once `successes` more allocations have
    // succeeded; 0 refuses the next one.
    void refuseAfter(std::size_t successes);

    [[nodiscard]] std::size_t liveCount() const;
    [[nodiscard]] std::size_t liveBytes() const;
    [[nodiscard]] std::size_t allocationCount() const { return allocations_; }

    // Prints one report per live block (size, address, where it was
    // allocated) and returns how many there were.
    std::size_t reportLeaks() const;

private:
    static constexpr int max_frames = 12;
    struct Block {
        void* ptr;
        std::size_t bytes;
        std::size_t alignment;
        int frame_count;
        void* frames[max_frames];
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

    std::vector<Block> live_;
    std::vector<void*> freed_;  // recent frees, to name a double free
    std::size_t allocations_ = 0;
    std::size_t refuse_after_ = std::numeric_limits<std::size_t>::max();
};

// The process's check allocator.
[[nodiscard]] CheckAllocator& checkAllocator();

}  // namespace vesk_platform
