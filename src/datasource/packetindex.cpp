/*
 * Answers lookups on the packet index and grows it. Find searches a stream's back-to-back packets
 * by sample, and Locate and the reader build on it. Add appends one entry per packet read, and
 * records the last one as an open tail when it ran past the data. ReopenTail exactly undoes that
 * record before the packet is read again. EntryBytes and Entries total the chunk capacity and
 * entries across the alerts and every stream.
 */
#include "datasource/packetindex.h"

#include <algorithm>
#include <limits>

namespace korvane {

std::int64_t PacketStream::Find(std::int64_t sample) const {
    // Packets are back to back in sample order: the first whose end lies beyond the
    // sample is the one that holds it, if any does.
    const std::size_t i =
        packets.PartitionPoint([sample](const PacketEntry& e) { return e.EndSample() <= sample; });
    // Packets [0,10) and [10,25): sample 12 gives i = 1. Sample 25 gives i = Size, and a negative
    // sample fails Holds at 0, so both give -1.
    return i < packets.Size() && packets[i].Holds(sample) ? static_cast<std::int64_t>(i) : -1;
}

std::vector<std::uint32_t> PacketIndex::DeviceKeys() const {
    std::vector<std::uint32_t> keys;
    keys.reserve(streams.size());
    for (const auto& [key, stream] : streams) {
        // Only streams with samples become devices.
        if (stream.total > 0) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::int64_t PacketIndex::Samples(std::uint32_t key) const {
    const auto found = streams.find(key);
    // find, not operator[], so asking for an unknown key adds no stream.
    return found == streams.end() ? 0 : found->second.total;
}

const PacketEntry* PacketIndex::Locate(std::uint32_t key, std::int64_t sample) const {
    const auto found = streams.find(key);
    if (found == streams.end()) {
        return nullptr;
    }
    const std::int64_t i = found->second.Find(sample);
    return i < 0 ? nullptr : &found->second.packets[static_cast<std::size_t>(i)];
}

std::size_t PacketIndex::FirstAlertFrom(std::int64_t position) const {
    // Relies on alerts being added in increasing position.
    return alerts.PartitionPoint([position](const PacketEntry& e) { return e.offset < position; });
}

void PacketIndex::Add(std::int64_t position, std::uint32_t key, bool alert,
                      std::int64_t payloadBytes, bool complete) {
    // A packet's length field holds at most 2^24 words, so its payload fits 32 bits.
    const auto bytes = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(payloadBytes, 0, std::numeric_limits<std::uint32_t>::max()));
    // Frames of 4 values of 2 bytes are 8 bytes, so a 100-byte payload holds 12 samples with 4
    // bytes left over.
    const std::int64_t frameBytes =
        std::max<std::int64_t>(std::int64_t{valuesPerFrame} * bytesPerValue, 1);
    PacketEntry entry{};
    entry.offset = position;
    entry.payloadBytes = bytes;
    // Each Add clears the previous tail, so only the latest packet can be open, and a complete one
    // leaves none.
    tail = OpenTail{};
    if (!complete) {
        tail.present = true;
        tail.alert = alert;
        tail.key = key;
    }
    if (alert) {
        // Alerts hold no samples, whatever their length.
        entry.firstSample = static_cast<std::int64_t>(alerts.Size());
        alerts.Append(entry);
        tail.appended = !complete;
        return;
    }
    // Counted before the frame check, so a frameless packet still counts; its tail has appended
    // false, and ReopenTail then only decrements this.
    ++dataPackets;
    entry.sampleCount = static_cast<std::uint32_t>(bytes / frameBytes);
    // Packets without a whole frame add nothing to look up.
    if (entry.sampleCount == 0) {
        return;
    }
    PacketStream& stream = streams[key];
    // Starting at the running total keeps the stream's packets back to back, which Find depends
    // on.
    entry.firstSample = stream.total;
    stream.packets.Append(entry);
    stream.total += entry.sampleCount;
    tail.appended = !complete;
}

void PacketIndex::ReopenTail() {
    if (!tail.present) {
        return;
    }
    if (tail.alert) {
        if (tail.appended) {
            alerts.PopBack();
        }
    } else {
        --dataPackets;
        if (tail.appended) {
            PacketStream& stream = streams[tail.key];
            // Subtracted before PopBack, while Back is still the entry being removed.
            stream.total -= stream.packets.Back().sampleCount;
            stream.packets.PopBack();
            if (stream.packets.Empty()) {
                // Erasing an emptied stream keeps streams holding only streams with samples.
                streams.erase(tail.key);
            }
        }
    }
    tail = OpenTail{};
}

std::size_t PacketIndex::EntryBytes() const {
    // Counts whole chunks, unused slots included.
    std::size_t bytes = alerts.CapacityBytes();
    for (const auto& [key, stream] : streams) {
        bytes += stream.packets.CapacityBytes();
    }
    return bytes;
}

std::size_t PacketIndex::Entries() const {
    // Frameless data packets have no entry, so they are not counted here.
    std::size_t entries = alerts.Size();
    for (const auto& [key, stream] : streams) {
        entries += stream.packets.Size();
    }
    return entries;
}

}  // namespace korvane
