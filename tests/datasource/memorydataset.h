/*
 * Tests choose through SetOpenResult whether ImageOpen succeeds, fails or throws, and each open
 * resets the position to zero and reruns Init. ImageFetch and ImageStore then move m_elementBytes
 * bytes at the current position and advance it, applying CorrectEndian. Fetches outside the vector
 * yield zeros, while stores grow it. CloseCount rises only when an open image is closed, so
 * repeated closes show up as no change.
 */
#pragma once
// An event-stream data set over bytes held in memory, for testing the decoding of the
// base classes apart from any file reader.

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "datasource/eventstreamdataset.h"
#include "datasource/eventstreamreader.h"

namespace korvane::test {

class MemoryDataSet final : public EventStreamDataSet {
public:
    enum class OpenResult { Opens, Fails, Throws };

    explicit MemoryDataSet(std::vector<std::uint8_t> image = {}) : m_image(std::move(image)) {
        Init();
    }
    ~MemoryDataSet() override { MemoryDataSet::ImageClose(); }

    void SetOpenResult(OpenResult result) { m_openResult = result; }
    std::vector<std::uint8_t>& Image() { return m_image; }
    bool IsOpen() const { return m_open; }
    std::int64_t Position() const { return m_position; }
    int CloseCount() const { return m_closeCount; }

    bool ImageOpen() override {
        if (m_openResult == OpenResult::Throws) {
            throw std::runtime_error("refused");
        }
        // Fails leaves the set closed and reports false, yet still resets position and reruns
        // Init.
        m_open = m_openResult == OpenResult::Opens;
        m_position = 0;
        Init();
        return m_open;
    }
    void ImageClose() override {
        // Only a close of an open image is counted, so the destructor's close after an explicit
        // one adds nothing.
        if (m_open) {
            ++m_closeCount;
        }
        m_open = false;
    }
    void ImageSeek(std::int64_t position) override { m_position = position; }
    std::int64_t ImageSize() override { return static_cast<std::int64_t>(m_image.size()); }
    void ImageSize(std::int64_t size) override { m_image.resize(static_cast<std::size_t>(size)); }
    void ImageFlush() override {}
    void ImageSkip(std::int64_t count) override { m_position += count; }

    void ImageFetch(Sample& element) override {
        if (!m_open) {
            return;
        }
        element.SetBits(0);
        const std::int64_t size = ImageSize();
        for (int i = 0; i < m_elementBytes; ++i) {
            const std::int64_t at = m_position + i;
            // Bytes outside the vector read as zero: with 3 bytes and a 2-byte element at position
            // 2, byte 0 is m_image[2] and byte 1 is 0.
            element.Bytes()[i] = at >= 0 && at < size ? m_image[static_cast<std::size_t>(at)] : 0;
        }
        m_position += m_elementBytes;
        CorrectEndian(element);
        element.SetType(m_type);
    }
    // Reads a copy of the image as it is now.
    std::unique_ptr<FrameReader> MakeFrameReader() override {
        // When disabled or closed, the reader gets zero samples and no bytes.
        if (!GetEnabled() || !m_open) {
            return std::make_unique<EventStreamReader>(GetFrameLayout(), 0, nullptr);
        }
        // The reader holds its own shared copy, so later stores do not reach it.
        return std::make_unique<EventStreamReader>(
            GetFrameLayout(), SampleCount(),
            MemoryImageBytes(std::make_shared<const std::vector<std::uint8_t>>(m_image)));
    }
    void ImageStore(Sample& element) override {
        if (!m_open || m_readOnly) {
            return;
        }
        CorrectEndian(element);
        const auto end = static_cast<std::size_t>(m_position + m_elementBytes);
        // A 2-byte store at position 4 on a 3-byte image grows it to 6, with byte 3 zero-filled by
        // resize.
        m_image.resize(std::max(m_image.size(), end));
        std::memcpy(&m_image[static_cast<std::size_t>(m_position)], element.Bytes(),
                    static_cast<std::size_t>(m_elementBytes));
        m_position += m_elementBytes;
    }

private:
    std::vector<std::uint8_t> m_image;
    OpenResult m_openResult = OpenResult::Opens;
    bool m_open = false;
    std::int64_t m_position = 0;
    int m_closeCount = 0;
};

}  // namespace korvane::test
