#pragma once
// Short-lived typed views of a Buffer's data. A view never owns the buffer; writing
// through it first gives the buffer a private copy of shared data.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "analysis/buffer.h"

namespace korvane {

template <typename T>
class AccessDatagram {
public:
    using Element = T;

    explicit AccessDatagram(IDatagrammable& buffer) : m_buffer(&buffer) { Refresh(); }

    std::size_t Count() const { return m_count; }

    // Resizes the buffer's data to hold `count` elements (contents kept only when the
    // buffer is private and large enough).
    void Resize(std::size_t count) {
        m_buffer->ResizeData(count * sizeof(T) / sizeof(std::uint32_t));
        Refresh();
    }

    // Writable element pointer; no bounds check.
    T* At(std::size_t i) {
        if (m_buffer->MakeDataPrivate()) {
            Refresh();
        }
        return m_elements + i;
    }
    // Read-only element pointer; no bounds check and no copy.
    const T* Read(std::size_t i) const { return m_elements + i; }

    void Refresh() {
        const std::size_t bytes = m_buffer->DataSize() * sizeof(std::uint32_t);
        const std::size_t offset = m_buffer->DataOffset();
        std::uint32_t* data = m_buffer->Data();
        if (data == nullptr || offset > bytes) {
            m_elements = nullptr;
            m_count = 0;
            return;
        }
        m_elements = reinterpret_cast<T*>(reinterpret_cast<std::byte*>(data) + offset);
        m_count = (bytes - offset) / sizeof(T);
    }

private:
    IDatagrammable* m_buffer;
    T* m_elements = nullptr;
    std::size_t m_count = 0;
};

// The views handed to the signal-processing functions.
class IppFloatDG : public AccessDatagram<float> {
public:
    using AccessDatagram<float>::AccessDatagram;
};

class IppComplexDG : public AccessDatagram<std::complex<float>> {
public:
    using AccessDatagram<std::complex<float>>::AccessDatagram;
};

// First element pointer of a view for a library call: DatagramIterator<float> is writable
// (and so makes the data private), DatagramIterator<const float> is read-only.
template <typename T>
class DatagramIterator {
public:
    using Element = std::remove_const_t<T>;

    explicit DatagramIterator(AccessDatagram<Element>& view) {
        if constexpr (std::is_const_v<T>) {
            m_pointer = view.Read(0);
        } else {
            m_pointer = view.At(0);
        }
    }

    T* Get() const { return m_pointer; }
    operator T*() const { return m_pointer; }

private:
    T* m_pointer = nullptr;
};

}  // namespace korvane
