#pragma once
// 32-byte-aligned, reference-counted memory blocks for the spectrum vectors. Blocks are
// pooled by exact byte size so that repeated spectra of one size allocate nothing new.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace korvane {

// A value guarded by its own mutex; the block reference counts use it so that buffers can
// be shared between threads.
template <typename T>
class AtomicAccess {
public:
    explicit AtomicAccess(T value = T{}) : m_value(value) {}
    AtomicAccess(const AtomicAccess&) = delete;
    AtomicAccess& operator=(const AtomicAccess&) = delete;

    T Get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    T Increment() {
        std::lock_guard lock(m_mutex);
        return ++m_value;
    }
    // Never goes below zero.
    T Decrement() {
        std::lock_guard lock(m_mutex);
        if (m_value > T{}) {
            --m_value;
        }
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

// Raw allocation plus the next 32-byte boundary strictly above it.
struct AlignedMemoryPtr {
    void* raw = nullptr;
    void* aligned = nullptr;

    bool IsNull() const { return aligned == nullptr; }
};

// Process-wide pool of aligned allocations, keyed by exact byte size.
class AlignedMemoryManager {
public:
    static constexpr std::size_t kAlignment = 32;

    static AlignedMemoryManager& Instance();

    AlignedMemoryManager() = default;
    ~AlignedMemoryManager();
    AlignedMemoryManager(const AlignedMemoryManager&) = delete;
    AlignedMemoryManager& operator=(const AlignedMemoryManager&) = delete;

    // Returns a pointer of `bytes` usable bytes from the pool, or a fresh allocation.
    // Throws std::bad_alloc when the system has no memory left.
    AlignedMemoryPtr Allocate(std::size_t bytes);
    void Release(std::size_t bytes, AlignedMemoryPtr ptr);

    // Allocations made from the system so far (not from the pool); lets tests and
    // benchmarks check that a steady state allocates nothing.
    std::uint64_t SystemAllocations() const;
    std::size_t PooledCount(std::size_t bytes) const;

private:
    using AlignedMemoryList = std::vector<AlignedMemoryPtr>;

    mutable std::mutex m_mutex;
    std::map<std::size_t, AlignedMemoryList> m_free;
    std::uint64_t m_systemAllocations = 0;
};

// One allocation of 32-bit words with its reference count. The capacity is a power of two
// so that a block can shrink and grow back without reallocating.
class AlignedBlock {
public:
    static constexpr unsigned kMaxCapacityLog2 = 30;

    // Creates a block with a count of 0; a handle takes the first reference.
    static AlignedBlock* Create(std::size_t words);
    static std::size_t CapacityFor(std::size_t words);

    void AddReference() { m_references.Increment(); }
    // Returns the count left; the caller destroys the block when it is 0.
    unsigned ReleaseReference() { return m_references.Decrement(); }
    unsigned References() const { return m_references.Get(); }
    static void Destroy(AlignedBlock* block);

    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_capacity; }
    void SetSize(std::size_t words) { m_size = words; }
    std::uint32_t* Data() const { return static_cast<std::uint32_t*>(m_memory.aligned); }

private:
    AlignedBlock(std::size_t words, AlignedMemoryPtr memory, AlignedMemoryPtr record);
    ~AlignedBlock() = default;

    AtomicAccess<unsigned> m_references{0};
    std::size_t m_capacity;
    std::size_t m_size;
    AlignedMemoryPtr m_memory;
    AlignedMemoryPtr m_record;  // where this record itself lives
};

// Shared ownership of an AlignedBlock; copies share the block.
class AlignedBlockHandle {
public:
    AlignedBlockHandle() = default;
    explicit AlignedBlockHandle(AlignedBlock* block);
    explicit AlignedBlockHandle(std::size_t words);
    AlignedBlockHandle(const AlignedBlockHandle& other);
    AlignedBlockHandle(AlignedBlockHandle&& other) noexcept;
    AlignedBlockHandle& operator=(const AlignedBlockHandle& other);
    AlignedBlockHandle& operator=(AlignedBlockHandle&& other) noexcept;
    ~AlignedBlockHandle();

    bool IsNull() const { return m_block == nullptr; }
    bool IsUnique() const;
    // Copies the block when it is shared; returns whether it copied.
    bool MakePrivate();
    // Keeps the memory (and contents) when unique and large enough; otherwise swaps in a
    // fresh, uninitialised block.
    void Resize(std::size_t words);
    void Swap(AlignedBlockHandle& other) noexcept;

    std::size_t Size() const { return m_block ? m_block->Size() : 0; }
    std::size_t Capacity() const { return m_block ? m_block->Capacity() : 0; }
    std::uint32_t* Data() const { return m_block ? m_block->Data() : nullptr; }
    const AlignedBlock* Block() const { return m_block; }

private:
    void Drop();

    AlignedBlock* m_block = nullptr;
};

}  // namespace korvane
