#include "datasource/packetindex.h"

#include <algorithm>
#include <cstring>

namespace korvane {

void PidPacketArray::Add(PacketProxy proxy) {
    m_total += proxy.sampleCount;
    m_proxies.push_back(std::move(proxy));
}

PacketProxy* PidPacketArray::Search(std::int64_t sample) {
    // Last samples never decrease along the list (packets without samples have a last
    // sample just before their first), so the first entry whose last sample reaches the
    // sample is the one that holds it, if any does.
    const auto it =
        std::lower_bound(m_proxies.begin(), m_proxies.end(), sample,
                         [](const PacketProxy& p, std::int64_t s) { return p.LastSample() < s; });
    if (it == m_proxies.end() || !it->Holds(sample)) {
        m_current = -1;
        return nullptr;
    }
    m_current = it - m_proxies.begin();
    return &*it;
}

const PacketBlock& PidPacketArray::Load(std::size_t index) {
    PacketProxy& proxy = m_proxies[index];
    if (!proxy.block.loaded) {
        proxy.block.length = proxy.payloadWords;
        proxy.block.words.clear();
        if (proxy.source) {
            proxy.source->LoadPayload(proxy, proxy.block.words);
        }
        proxy.block.loaded = true;
        m_loaded.push_back(index);
        while (m_loaded.size() > m_cacheCapacity) {
            m_proxies[m_loaded.front()].block.Unload();
            m_loaded.pop_front();
        }
    }
    return proxy.block;
}

Sample PidPacketArray::LoadAndValue(std::int64_t offset, std::int64_t sample) {
    if (!Locate(sample)) {
        return Sample::FromInt(0);
    }
    const auto index = static_cast<std::size_t>(m_current);
    Load(index);
    return ValueIn(m_proxies[index], offset, sample);
}

Sample PidPacketArray::ValueIn(const PacketProxy& proxy, std::int64_t offset, std::int64_t sample) {
    Sample value = Sample::FromInt(0);
    const PacketBlock& block = proxy.block;
    const std::int64_t width = proxy.bytesPerValue;
    const std::int64_t byte =
        (proxy.valuesPerFrame * (sample - proxy.firstSample) + offset) * width;
    const auto available = static_cast<std::int64_t>(block.words.size() * sizeof(std::uint32_t));
    if (offset < 0 || byte < 0 || byte + width > available) {
        return value;
    }
    const unsigned char* from = reinterpret_cast<const unsigned char*>(block.words.data()) + byte;
    switch (width) {
        case 1:
            std::memcpy(value.Bytes(), from, 1);
            break;
        case 2:
            std::memcpy(value.Bytes(), from, 2);
            break;
        default:
            std::memcpy(value.Bytes(), from, 4);
            break;
    }
    return value;
}

void PidPacketArray::Clear() {
    m_total = 0;
    m_current = -1;
    m_proxies.clear();
    m_loaded.clear();
}

}  // namespace korvane
