/*
 * Tests the pooled, 32-byte-aligned memory under AlignedBlockHandle and Buffer, and how the
 * AccessDatagram views treat it. AlignedMemoryManager hands out pairs of raw and aligned pointers
 * and pools released blocks by their exact size. Copies of a handle share one block, and dropping
 * the last handle returns the block to the process-wide manager's pool. Views count elements by
 * the width of their type, copy a shared block before a write, and leave it shared on reads.
 */
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <thread>
#include <vector>

#include "analysis/accessdatagram.h"
#include "analysis/alignedmemory.h"
#include "analysis/buffer.h"

namespace korvane {
namespace {

// Capacity rounds the requested word count up to a power of two of at least four: 5 gives 8, 1025
// gives 2048, and 0 still gives 4. Size keeps the count that was asked for.
TEST(AlignedBlock, CapacityIsAPowerOfTwoOfAtLeastFourWords) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 4}, {1, 4}, {4, 4}, {5, 8}, {1024, 1024}, {1025, 2048}};
    for (auto [words, capacity] : cases) {
        AlignedBlockHandle handle(words);
        EXPECT_EQ(handle.Capacity(), capacity) << words;
        EXPECT_EQ(handle.Size(), words);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle.Data()) % 32, 0u);
    }
}

TEST(AlignedMemoryManager, AlignsStrictlyAboveTheRawPointerAndPoolsByExactSize) {
    AlignedMemoryManager manager;
    AlignedMemoryPtr first = manager.Allocate(100);
    const auto raw = reinterpret_cast<std::uintptr_t>(first.raw);
    const auto aligned = reinterpret_cast<std::uintptr_t>(first.aligned);
    EXPECT_EQ(aligned % 32, 0u);
    // The aligned pointer lands 1 to 32 bytes past the raw one, so there is a gap even when the
    // raw pointer is already aligned.
    EXPECT_GT(aligned, raw);
    EXPECT_LE(aligned - raw, 32u);

    manager.Release(100, first);
    EXPECT_EQ(manager.PooledCount(100), 1u);
    const std::uint64_t before = manager.SystemAllocations();
    // The released 100-word block comes back from the pool. A request for 104 words misses the
    // pool, so only that request counts as a new system allocation.
    EXPECT_EQ(manager.Allocate(100).aligned, first.aligned);  // reused
    AlignedMemoryPtr other = manager.Allocate(104);           // another size is not
    EXPECT_EQ(manager.SystemAllocations(), before + 1);
    manager.Release(104, other);
    manager.Release(100, first);
}

TEST(AlignedBlockHandle, CopiesShareAndTheLastOneGivesTheMemoryBack) {
    AlignedBlockHandle a(16);
    EXPECT_TRUE(a.IsUnique());
    {
        AlignedBlockHandle b = a;
        EXPECT_FALSE(a.IsUnique());
        EXPECT_EQ(b.Data(), a.Data());
    }
    EXPECT_TRUE(a.IsUnique());
    // A default handle owns no block, so it is not unique.
    EXPECT_FALSE(AlignedBlockHandle().IsUnique());

    // Freed blocks go back to the pool and serve the next request of the same size.
    std::uint32_t* data = a.Data();
    a = AlignedBlockHandle();
    const std::uint64_t before = AlignedMemoryManager::Instance().SystemAllocations();
    AlignedBlockHandle c(16);
    EXPECT_EQ(c.Data(), data);
    EXPECT_EQ(AlignedMemoryManager::Instance().SystemAllocations(), before);
}

TEST(AlignedBlockHandle, ResizeKeepsPrivateMemoryAndReplacesSharedMemory) {
    AlignedBlockHandle a(1024);
    for (std::uint32_t i = 0; i < 1024; ++i) {
        a.Data()[i] = i;
    }
    std::uint32_t* data = a.Data();
    // A sole owner shrinks in place and keeps its contents. Growing back to a size within capacity
    // does not move the block either.
    a.Resize(512);
    EXPECT_EQ(a.Data(), data);
    EXPECT_EQ(a.Size(), 512u);
    EXPECT_EQ(a.Data()[511], 511u);
    a.Resize(1024);  // back within capacity
    EXPECT_EQ(a.Data(), data);

    AlignedBlockHandle shared = a;
    // With a second handle on the block, Resize moves a to a fresh block and leaves the old one to
    // shared, so each ends up unique.
    a.Resize(512);
    EXPECT_NE(a.Data(), data);
    EXPECT_EQ(shared.Data(), data);
    EXPECT_TRUE(a.IsUnique());
    EXPECT_TRUE(shared.IsUnique());

    AlignedBlockHandle null;
    null.Resize(5);
    EXPECT_EQ(null.Size(), 5u);
}

TEST(AlignedBlockHandle, MakePrivateCopiesOnlySharedBlocks) {
    AlignedBlockHandle a(8);
    a.Data()[7] = 42;
    // MakePrivate reports whether it copied. It does not copy for a sole owner or a null handle;
    // for a shared block the copy keeps the size and contents.
    EXPECT_FALSE(a.MakePrivate());
    AlignedBlockHandle b = a;
    EXPECT_TRUE(b.MakePrivate());
    EXPECT_NE(b.Data(), a.Data());
    EXPECT_EQ(b.Data()[7], 42u);
    EXPECT_EQ(b.Size(), 8u);
    AlignedBlockHandle null;
    EXPECT_FALSE(null.MakePrivate());
}

TEST(Buffer, DefaultHasNoDataAndATwoWordHeader) {
    Buffer buffer;
    EXPECT_EQ(buffer.DataSize(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Header().Size(), 2u);
    EXPECT_TRUE(buffer.Trailer().IsNull());
    EXPECT_EQ(IppFloatDG(buffer).Count(), 0u);
}

TEST(AccessDatagram, CountsElementsOfItsType) {
    Buffer buffer(2048, 2, 0);
    // Count divides the data words by the element width: 2048 words hold 1024 complex values or
    // 2048 floats. A view's Resize works in elements, so 100 complex values set the buffer to 200
    // words.
    EXPECT_EQ(IppComplexDG(buffer).Count(), 1024u);
    EXPECT_EQ(IppFloatDG(buffer).Count(), 2048u);
    EXPECT_EQ(AccessDatagram<unsigned int>(buffer).Count(), 2048u);

    IppComplexDG view(buffer);
    view.Resize(100);
    EXPECT_EQ(buffer.DataSize(), 200u);
    EXPECT_EQ(view.Count(), 100u);
}

TEST(AccessDatagram, WritingASharedBufferLeavesTheOtherCopyAlone) {
    Buffer a(4, 2, 0);
    IppFloatDG(a).At(0)[0] = 1.0f;
    Buffer b = a;  // shares the data block
    EXPECT_EQ(a.Data(), b.Data());

    IppFloatDG view(b);
    *view.At(0) = 2.0f;
    EXPECT_EQ(*IppFloatDG(a).Read(0), 1.0f);
    EXPECT_EQ(*IppFloatDG(b).Read(0), 2.0f);
    EXPECT_NE(a.Data(), b.Data());

    // Reading never copies.
    Buffer c = a;
    IppFloatDG readView(c);
    // The const iterator reads from the shared block. Only the non-const one makes c private, and
    // it then points into the new block.
    const float* first = DatagramIterator<const float>(readView);
    EXPECT_EQ(*first, 1.0f);
    EXPECT_EQ(c.Data(), a.Data());
    float* writable = DatagramIterator<float>(readView);
    EXPECT_NE(c.Data(), a.Data());
    EXPECT_EQ(static_cast<void*>(writable), static_cast<void*>(c.Data()));
}

TEST(AlignedBlockHandle, SharingAcrossThreadsKeepsTheCountRight) {
    AlignedBlockHandle shared(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each of the four threads copies the shared handle and allocates blocks of 64 to 66
        // words, 2000 times. Every copy must be counted off again for shared to end up unique.
        threads.emplace_back([&shared] {
            for (int i = 0; i < 2000; ++i) {
                AlignedBlockHandle copy = shared;
                AlignedBlockHandle fresh(64 + (i % 3));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_TRUE(shared.IsUnique());
}

}  // namespace
}  // namespace korvane
