#pragma once
// Running mean of the last few values, used to find where a tone's skirt meets the noise.

#include <array>
#include <cstddef>

namespace korvane {

template <std::size_t Length>
class MovingAverage {
public:
    void Clear() {
        m_values.fill(0.0);
        m_sum = 0.0;
        m_next = 0;
        m_wrapped = false;
    }

    // Returns sum / Length, also before the ring is full.
    double Add(double value) {
        m_sum += value - m_values[m_next];
        m_values[m_next] = value;
        if (++m_next == Length) {
            m_next = 0;
            m_wrapped = true;
        }
        return m_sum / static_cast<double>(Length);
    }

    bool Wrapped() const { return m_wrapped; }

private:
    std::array<double, Length> m_values{};
    double m_sum = 0.0;
    std::size_t m_next = 0;
    bool m_wrapped = false;
};

}  // namespace korvane
