// Leak detection over the global heap, with a small record per live block.
#include "vesk_platform/check_allocator.hpp"

#include <algorithm>
#include <cstdio>
#include <execinfo.h>
#include <new>
#include <string>
#include <unistd.h>
#include <unwind.h>

#include "vesk_platform/print.hpp"
#include "vesk_platform/safety.hpp"

namespace vesk_platform {
namespace {

// freed_ keeps only the 64 latest frees; a double free of an older address is reported as a free
// of an address never handed out.
constexpr std::size_t max_recent_frees = 64;

// State passed through _Unwind_Backtrace to collectFrame.
struct FrameCapture {
    void** frames;
    int max;
    int count;  // -1 until the capturing function's own frame is skipped
};

// Trace with max 12: the first call only takes count from -1 to 0, skipping captureFrames' own
// frame; later calls store frames[0] to frames[11], and reaching 12 ends the walk.
_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* arg) {
    auto* capture = static_cast<FrameCapture*>(arg);
    if (capture->count >= 0) capture->frames[capture->count] = reinterpret_cast<void*>(_Unwind_GetIP(context));
    return ++capture->count == capture->max ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// The return addresses of the caller and its callers, as backtrace() gives
// them, through the unwinder linked into the program: backtrace() would load
// libgcc_s at the first allocation, a large part of a whole run's time.
[[gnu::noinline]] int captureFrames(void** frames, int max) {
    // If the unwinder never calls back, count stays -1 and zero frames are reported.
    FrameCapture capture{frames, max, -1};
    _Unwind_Backtrace(collectFrame, &capture);
    return capture.count < 0 ? 0 : capture.count;
}

std::string hexAddress(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

}  // namespace

// A block allocated before reset and freed after it is no longer in live_, so do_deallocate stops
// the program on it.
void CheckAllocator::reset() {
    live_.clear();
    freed_.clear();
    allocations_ = 0;
    refuse_after_ = std::numeric_limits<std::size_t>::max();
}

// The maximum value means no refusal; reset restores it.
void CheckAllocator::refuseAfter(std::size_t successes) { refuse_after_ = successes; }

std::size_t CheckAllocator::liveCount() const { return live_.size(); }

std::size_t CheckAllocator::liveBytes() const {
    std::size_t total = 0;
    for (const Block& b : live_) total += b.bytes;
    return total;
}

// With refuseAfter(2), the first call takes 2 to 1, the second 1 to 0, and the third throws. Zero
// bytes are rounded to 1 so that each block gets its own address. If push_back throws, the block
// is released before rethrowing, so no unrecorded block escapes. A reused address is removed from
// freed_, so each address appears there at most once.
void* CheckAllocator::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (refuse_after_ == 0) throw std::bad_alloc();
    if (refuse_after_ != std::numeric_limits<std::size_t>::max()) --refuse_after_;
    void* p = ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(alignment));
    Block b{p, bytes, alignment, 0, {}};
    b.frame_count = captureFrames(b.frames, max_frames);
    try {
        live_.push_back(b);
    } catch (...) {
        ::operator delete(p, std::align_val_t(alignment));
        throw;
    }
    std::erase(freed_, p);
    ++allocations_;
    return p;
}

// Linear search over live blocks. An address missing from live_ is named a double free if freed_
// still holds it, else foreign. Size and alignment must match the allocation.
void CheckAllocator::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    const auto it = std::find_if(live_.begin(), live_.end(), [p](const Block& b) { return b.ptr == p; });
    if (it == live_.end()) {
        if (std::find(freed_.begin(), freed_.end(), p) != freed_.end())
            panic("check allocator: double free of " + hexAddress(p));
        panic("check allocator: free of " + hexAddress(p) + ", which it did not hand out");
    }
    if (it->bytes != bytes || it->alignment != alignment)
        panic("check allocator: free of " + hexAddress(p) + " with size " + std::to_string(bytes) + " and alignment " +
              std::to_string(alignment) + ", allocated with size " + std::to_string(it->bytes) + " and alignment " +
              std::to_string(it->alignment));
    live_.erase(it);
    // When full, the oldest address is dropped to make room.
    if (freed_.size() == max_recent_frees) freed_.erase(freed_.begin());
    freed_.push_back(p);
    ::operator delete(p, std::align_val_t(alignment));
}

// Equal only to itself, so memory from this allocator is never freed through another resource.
bool CheckAllocator::do_is_equal(const std::pmr::memory_resource& other) const noexcept { return this == &other; }

// Each block's report is written under its own stderr lock, so its lines stay together.
std::size_t CheckAllocator::reportLeaks() const {
    for (const Block& b : live_) {
        auto lock = lockStderr();
        runBeforePrintHook();
        writeStderrLocked("leak: " + std::to_string(b.bytes) + " bytes at " + hexAddress(b.ptr) +
                          " still allocated, allocated at:\n");
        // Frame 0 is do_allocate itself.
        if (b.frame_count > 1) ::backtrace_symbols_fd(b.frames + 1, b.frame_count - 1, STDERR_FILENO);
    }
    // Returns the number of leaked blocks, not their bytes.
    return live_.size();
}

// A function-local static, created on the first call and shared by every later one.
CheckAllocator& checkAllocator() {
    static CheckAllocator allocator;
    return allocator;
}

}  // namespace vesk_platform
