/*
 * Pools raw allocations by exact byte size under one mutex and builds reference-counted blocks of
 * 32-bit words on top of them. Allocate reuses a pointer released earlier for the same byte count,
 * or mallocs 32 extra bytes and rounds up to a boundary; Release only returns pointers to the
 * pool, which frees them when the singleton is destroyed. AlignedBlock::Create takes two pool
 * allocations, one for the words and one for the block record itself, and constructs the record in
 * place. AlignedBlockHandle counts references and destroys the block when the last handle drops
 * it.
 */
#include "analysis/alignedmemory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace korvane {

AlignedMemoryManager& AlignedMemoryManager::Instance() {
    // Created on first allocation; statics built before it outlive it only if they never
    // allocated, so every block is returned before the pool goes.
    static AlignedMemoryManager manager;
    return manager;
}

AlignedMemoryManager::~AlignedMemoryManager() {
    for (auto& [bytes, list] : m_free) {
        for (AlignedMemoryPtr& ptr : list) {
            std::free(ptr.raw);
        }
    }
}

AlignedMemoryPtr AlignedMemoryManager::Allocate(std::size_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_free.find(bytes);
        // A pool hit returns here without counting a system allocation.
        if (it != m_free.end() && !it->second.empty()) {
            AlignedMemoryPtr ptr = it->second.back();
            it->second.pop_back();
            return ptr;
        }
        ++m_systemAllocations;
    }
    // The extra kAlignment bytes cover the shift up to the boundary: raw 4100 gives aligned 4128,
    // leaving bytes + 4 usable bytes after it.
    void* raw = std::malloc(bytes + kAlignment);
    if (raw == nullptr) {
        throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    // Always moves 1 to 32 bytes up, so the raw pointer is never the aligned one.
    const std::uintptr_t aligned = address - (address % kAlignment) + kAlignment;
    return AlignedMemoryPtr{raw, reinterpret_cast<void*>(aligned)};
}

void AlignedMemoryManager::Release(std::size_t bytes, AlignedMemoryPtr ptr) {
    if (ptr.IsNull()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // Handed back only to an Allocate of this exact byte count, so callers must release with the
    // same size they allocated with.
    m_free[bytes].push_back(ptr);
}

std::uint64_t AlignedMemoryManager::SystemAllocations() const {
    std::lock_guard lock(m_mutex);
    return m_systemAllocations;
}

std::size_t AlignedMemoryManager::PooledCount(std::size_t bytes) const {
    std::lock_guard lock(m_mutex);
    auto it = m_free.find(bytes);
    return it == m_free.end() ? 0 : it->second.size();
}

std::size_t AlignedBlock::CapacityFor(std::size_t words) {
    // Smallest power of two from 4 up that holds the words: 0 words gives 4, 5 gives 8, 1000 gives
    // 1024.
    for (unsigned i = 2; i < kMaxCapacityLog2; ++i) {
        const std::size_t capacity = std::size_t{1} << i;
        if (capacity >= words) {
            return capacity;
        }
    }
    // Beyond 2^29 words the capacity is 2^30; a larger request gets exactly what it asked
    // for rather than a block smaller than its size.
    const std::size_t largest = std::size_t{1} << kMaxCapacityLog2;
    return words > largest ? words : largest;
}

AlignedBlock::AlignedBlock(std::size_t words, AlignedMemoryPtr memory, AlignedMemoryPtr record)
    : m_capacity(CapacityFor(words)), m_size(words), m_memory(memory), m_record(record) {}

AlignedBlock* AlignedBlock::Create(std::size_t words) {
    AlignedMemoryManager& manager = AlignedMemoryManager::Instance();
    const std::size_t capacity = CapacityFor(words);
    AlignedMemoryPtr memory = manager.Allocate(capacity * sizeof(std::uint32_t));
    AlignedMemoryPtr record;
    try {
        record = manager.Allocate(sizeof(AlignedBlock));
    } catch (...) {
        // The word memory goes back to the pool so a failed record allocation leaks nothing.
        manager.Release(capacity * sizeof(std::uint32_t), memory);
        throw;
    }
    // The record lives in pooled memory rather than on the heap, so it must only be ended through
    // Destroy.
    return new (record.aligned) AlignedBlock(words, memory, record);
}

void AlignedBlock::Destroy(AlignedBlock* block) {
    if (block == nullptr) {
        return;
    }
    AlignedMemoryManager& manager = AlignedMemoryManager::Instance();
    // Read before the destructor runs, since the record holding them is itself returned to the
    // pool.
    const AlignedMemoryPtr memory = block->m_memory;
    const AlignedMemoryPtr record = block->m_record;
    const std::size_t bytes = block->m_capacity * sizeof(std::uint32_t);
    block->~AlignedBlock();
    manager.Release(bytes, memory);
    manager.Release(sizeof(AlignedBlock), record);
}

AlignedBlockHandle::AlignedBlockHandle(AlignedBlock* block) : m_block(block) {
    if (m_block != nullptr) {
        m_block->AddReference();
    }
}

AlignedBlockHandle::AlignedBlockHandle(std::size_t words)
    : AlignedBlockHandle(AlignedBlock::Create(words)) {}

AlignedBlockHandle::AlignedBlockHandle(const AlignedBlockHandle& other)
    : AlignedBlockHandle(other.m_block) {}

AlignedBlockHandle::AlignedBlockHandle(AlignedBlockHandle&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)) {}

AlignedBlockHandle& AlignedBlockHandle::operator=(const AlignedBlockHandle& other) {
    if (this != &other) {
        AlignedBlockHandle copy(other);
        Swap(copy);
    }
    return *this;
}

AlignedBlockHandle& AlignedBlockHandle::operator=(AlignedBlockHandle&& other) noexcept {
    if (this != &other) {
        Drop();
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

AlignedBlockHandle::~AlignedBlockHandle() {
    Drop();
}

void AlignedBlockHandle::Drop() {
    // Only the handle that brings the count to zero destroys the block.
    if (m_block != nullptr && m_block->ReleaseReference() == 0) {
        AlignedBlock::Destroy(m_block);
    }
    m_block = nullptr;
}

bool AlignedBlockHandle::IsUnique() const {
    return m_block != nullptr && m_block->References() == 1;
}

bool AlignedBlockHandle::MakePrivate() {
    if (m_block == nullptr || m_block->References() == 1) {
        return false;
    }
    const std::size_t words = m_block->Size();
    AlignedBlockHandle fresh(words);
    // Copies Size words only; the fresh block may be smaller than the shared one's capacity.
    std::memcpy(fresh.Data(), m_block->Data(), words * sizeof(std::uint32_t));
    Swap(fresh);
    return true;
}

void AlignedBlockHandle::Resize(std::size_t words) {
    // A shared block is never resized in place, since the other holders would see the change.
    if (IsUnique() && m_block->Capacity() >= words) {
        m_block->SetSize(words);
        return;
    }
    AlignedBlockHandle fresh(words);
    Swap(fresh);
}

void AlignedBlockHandle::Swap(AlignedBlockHandle& other) noexcept {
    std::swap(m_block, other.m_block);
}

}  // namespace korvane
