#pragma once
// Untyped, reference-counted vectors of 32-bit words with a header and a trailer block.
// Copies share memory until one of them is written through a view.

#include <cstddef>
#include <cstdint>

#include "analysis/alignedmemory.h"

namespace korvane {

// What a typed view needs from the object it looks into.
class IDatagrammable {
public:
    virtual ~IDatagrammable() = default;
    virtual std::size_t DataSize() const = 0;  // in 32-bit words
    virtual std::uint32_t* Data() const = 0;
    virtual bool MakeDataPrivate() = 0;  // true when the data had to be copied
    virtual void ResizeData(std::size_t words) = 0;
    virtual std::size_t DataOffset() const = 0;  // bytes before the typed data
    virtual AlignedBlockHandle& Header() = 0;
};

class Buffer : public IDatagrammable {
public:
    static constexpr std::size_t kDefaultHeaderWords = 2;

    // A null data block, a 2-word header and no trailer.
    Buffer();
    Buffer(std::size_t dataWords, std::size_t headerWords, std::size_t trailerWords);

    std::size_t DataSize() const override { return m_data.Size(); }
    std::uint32_t* Data() const override { return m_data.Data(); }
    bool MakeDataPrivate() override { return m_data.MakePrivate(); }
    void ResizeData(std::size_t words) override { m_data.Resize(words); }
    std::size_t DataOffset() const override { return 0; }
    AlignedBlockHandle& Header() override { return m_header; }

    const AlignedBlockHandle& DataHandle() const { return m_data; }
    const AlignedBlockHandle& Trailer() const { return m_trailer; }

private:
    AlignedBlockHandle m_data;
    AlignedBlockHandle m_header;
    AlignedBlockHandle m_trailer;
};

}  // namespace korvane
