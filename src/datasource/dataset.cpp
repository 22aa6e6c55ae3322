/*
 * Decodes samples from a binary image whose layout comes from a description's "Data" section: a
 * file header, then events that each hold an event header, one sample of every channel and an
 * event trailer, then a file trailer. Derived image kinds supply the Image* operations, and this
 * base keeps the format. Every setter, ReadIniFile, SetFileName and SetSize end in Init, which
 * recomputes sizes, mask and shift, lets the image refresh, then raises the change handler.
 * SetEnabled opens and validates the image. Reading is Seek to an event, then GetSample, which
 * fetches the current channel's elements between ImagePreSkip and ImagePostSkip and decodes them.
 */
#include "datasource/dataset.h"

#include <algorithm>
#include <utility>

#include "datasource/cordaleexception.h"
#include "datasource/recordinglayout.h"
#include "ini/inifile.h"

namespace korvane {

namespace {

constexpr const char* kDataSection = "Data";

// Byte counts read from a description: a negative one is no layout at all, so the
// default stands, as the setters ignore it.
std::int32_t ByteCount(const IniFile& ini, const char* key) {
    // A missing key reads as 0; -5 gives 0, and 512 stays 512.
    const std::int32_t value = ini.ReadInt(key, 0);
    return value < 0 ? 0 : value;
}

}  // namespace

DataSet::DataSet() = default;

DataSet::~DataSet() = default;

// Empty defaults for images that have no incidents, nothing to skip around a sample and no keys of
// their own.
void DataSet::FillIncidentList(std::int64_t /*start*/, std::int64_t /*end*/) {}

void DataSet::ImagePreSkip() {}

void DataSet::ImagePostSkip() {}

void DataSet::ImageReadIniFile(IniFile& /*ini*/) {}

void DataSet::ImageWriteIniFile(IniFile& /*ini*/) {}

void DataSet::SetFileName(const std::string& fileName) {
    m_fileName = fileName;
    Init();
}

std::int64_t DataSet::ImageSampleCount() {
    // A 512-byte header, no trailer and two channels of 2-byte samples make 4-byte events, so 4608
    // bytes give (4608 - 512) / 4 = 1024. A partial last event is dropped. An image shorter than
    // header plus trailer, or an event size of zero or less, gives 0 rather than a negative count
    // or a division by zero.
    const std::int64_t size = ImageSize();
    const std::int64_t frame = static_cast<std::int64_t>(m_header) + m_trailer;
    if (size < frame || m_eventSize <= 0) {
        return 0;
    }
    return (size - frame) / m_eventSize;
}

ImageChange DataSet::ImageRefresh() {
    return ImageChange::None;
}

// Nothing is looked at while closed. A replaced file is reopened by closing first, because
// SetEnabled does nothing when asked for the state it is already in.
ImageChange DataSet::Refresh() {
    if (!m_enabled) {
        return ImageChange::None;
    }
    const ImageChange change = ImageRefresh();
    if (change == ImageChange::Replaced) {
        SetEnabled(false);
        SetEnabled(true);
    }
    return change;
}

std::string DataSet::TypeProblem() const {
    // Checks the number as read rather than m_type, so an out-of-range number that ReadIniFile
    // kept is caught here.
    if (m_typeNumber >= static_cast<std::int32_t>(DataType::Int) &&
        m_typeNumber <= static_cast<std::int32_t>(DataType::MuLaw)) {
        return {};
    }
    return "Data Type=" + std::to_string(m_typeNumber) +
           " is not a data type (0 integer, 1 IEEE float, 2 TI float, 3 A-law, 4 mu-law)";
}

std::string DataSet::ChannelsProblem() {
    if (m_channels <= 1) {
        return {};
    }
    // An image too short for even one sample is empty, and reported as such.
    const std::int64_t size = ImageSize();
    // Computed in 64 bits so that a large channel count cannot overflow. 4096 channels of 8-byte
    // samples need 32768 bytes, so a 20000-byte image is refused.
    const std::int64_t frame = static_cast<std::int64_t>(m_channels) * m_sampleBytes;
    if (size > 0 && frame > size) {
        return "Number of Channels=" + std::to_string(m_channels) +
               ": one sample of every channel takes " + std::to_string(frame) +
               " bytes, more than the " + std::to_string(size) + " bytes of data in " +
               m_fileName;
    }
    // Reached only when the data holds enough bytes, so the byte problem is reported first.
    if (m_channels > kMaxChannels) {
        return "Number of Channels=" + std::to_string(m_channels) + " is more than the " +
               std::to_string(kMaxChannels) + " channels Korvane reads";
    }
    return {};
}

void DataSet::SetEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    if (!enabled) {
        m_enabled = false;
        ImageClose();
        return;
    }
    // Checked before ImageOpen, so an unknown type never reaches the image.
    if (const std::string problem = TypeProblem(); !problem.empty()) {
        throw CordaleException(problem, m_fileName);
    }
    // The set is marked enabled before ImageOpen runs, and ImageOpen's result then replaces the
    // mark; an exception clears it and passes on.
    m_enabled = true;
    try {
        m_enabled = ImageOpen();
    } catch (...) {
        m_enabled = false;
        throw;
    }
    // A description that asks for more channels than the data holds bytes for cannot be
    // honoured; every list and page of channels would otherwise grow with the number.
    if (m_enabled) {
        // This check needs the image's size, so it runs only after the open. The image is closed
        // before the throw, so a refused layout leaves nothing open.
        if (const std::string problem = ChannelsProblem(); !problem.empty()) {
            m_enabled = false;
            ImageClose();
            throw CordaleException(problem, m_fileName);
        }
    }
}

void DataSet::Seek(std::int64_t index) {
    if (!m_enabled) {
        return;
    }
    // Unsigned arithmetic: an absurd index wraps instead of overflowing, and the reader
    // treats the resulting position as lying outside the image.
    const std::uint64_t position =
        static_cast<std::uint64_t>(m_header) +
        static_cast<std::uint64_t>(index) * static_cast<std::uint64_t>(m_eventSize);
    // A header of 512 and an event size of 4 put index 10 at byte 552.
    ImageSeek(static_cast<std::int64_t>(position));
}

ComplexSample DataSet::GetSample() {
    // While disabled, the sample is returned as constructed and the image is not touched.
    ComplexSample sample;
    if (!m_enabled) {
        return sample;
    }
    // PostSkip moves on to the next event, so successive calls read consecutive samples of the
    // channel.
    ImagePreSkip();
    const bool decodeInteger =
        m_type == DataType::Int || m_type == DataType::ALaw || m_type == DataType::MuLaw;
    // Decided once per sample: scaling is skipped when it is switched off or when factor 1 and
    // offset 0 would change nothing.
    const bool scale = m_scalingEnabled && (m_scaleFactor != 1.0f || m_offset != 0.0f);
    const bool unsignedValues = m_polarity == PolarityType::Unsigned;
    const int elements = ElementsPerSample();
    for (int e = 0; e < elements; ++e) {
        Sample& element = sample[e];
        ImageSampleFetch(element);
        if (element.GetType() == DataType::Invalid) {
            continue;
        }
        if (decodeInteger) {
            std::int32_t value = element.GetInt();
            // With 12 bits, the shift of 20 lifts bit 11 to the top and the arithmetic shift back
            // spreads it, so 0x0FFF becomes -1. Unsigned values keep only the low bits: mask 0xFFF
            // turns 0xF123 into 0x123.
            if (m_polarity == PolarityType::Signed) {
                // Sign-extend from bit Bits - 1: the significant bits are the low ones.
                value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << m_shift) >>
                        m_shift;
            } else {
                value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & m_mask);
            }
            element.SetInt(value);
        }
        if (scale) {
            // 100 with factor 0.5 and offset 1 gives 51.0, stored as Float; the polarity is passed
            // on to GetDouble.
            const double x =
                element.GetDouble(unsignedValues) * static_cast<double>(m_scaleFactor) +
                static_cast<double>(m_offset);
            element.SetType(DataType::Float);
            element.SetDouble(x);
        }
    }
    ImagePostSkip();
    return sample;
}

ComplexSample DataSet::GetElement(std::int64_t index) {
    // While disabled, Seek is ignored and GetSample returns an empty sample.
    Seek(index);
    return GetSample();
}

FrameLayout DataSet::GetFrameLayout() const {
    // A copy taken at the time of the call, which later setters do not reach; the trailer and the
    // sample rate are not part of it.
    FrameLayout layout;
    layout.header = m_header;
    layout.eventSize = m_eventSize;
    layout.eventHeader = m_eventHeader;
    layout.channels = m_channels;
    layout.channel = m_channel;
    layout.devices = m_devices;
    layout.complex = m_complex;
    layout.elementBytes = m_elementBytes;
    layout.sampleBytes = m_sampleBytes;
    layout.type = m_type;
    layout.bits = m_bits;
    layout.mask = m_mask;
    layout.shift = m_shift;
    layout.polarity = m_polarity;
    layout.bigEndian = m_bigEndian;
    layout.offset = m_offset;
    layout.scaleFactor = m_scaleFactor;
    layout.scalingEnabled = m_scalingEnabled;
    return layout;
}

void DataSet::CorrectEndian(std::uint8_t* bytes) const {
    if (!m_bigEndian) {
        return;
    }
    // A 2-byte big-endian element 0x12 0x34 becomes 0x34 0x12.
    std::reverse(bytes, bytes + m_elementBytes);
}

void DataSet::SetSize(std::int64_t size) {
    ImageSize(size);
    Init();
}

void DataSet::Init() {
    // The derived values come first, then ImageInit so the image sees them, then the handler.
    m_elementBytes = ElementBytesOf(m_type, m_bits);
    m_sampleBytes = m_elementBytes * ElementsPerSample();
    // 12 bits give shift 20 and mask 0xFFF; 32 bits give shift 0 and mask 0xFFFFFFFF.
    m_shift = 32 - m_bits;
    m_mask = 0xFFFFFFFFu >> ((32 - m_bits) % 32);
    // Two complex channels of 2-byte elements make 4-byte samples, 8 bytes an event, and 12 with a
    // 4-byte event header.
    m_eventSize =
        static_cast<std::int64_t>(m_sampleBytes) * m_channels + m_eventHeader + m_eventTrailer;
    ImageInit();
    if (m_onChange) {
        m_onChange(*this);
    }
}

void DataSet::ReadIniFile(const std::string& path) {
    IniFile ini(path);
    const bool wasEnabled = m_enabled;
    m_enabled = false;

    ini.SetSection(kDataSection);
    m_bigEndian = ini.ReadBool("Big Endian", false);
    // Bits are clamped: 0 reads as 1, 40 as 32. A polarity of 0 is unsigned, and any other number
    // is signed.
    m_bits = std::clamp(ini.ReadInt("Significant Bits", 16), 1, 32);
    m_polarity =
        ini.ReadInt("Data Polarity", 1) == 0 ? PolarityType::Unsigned : PolarityType::Signed;
    // A number that names no type is kept as it stands (so a save keeps it too), and the
    // open refuses it.
    m_typeNumber = ini.ReadInt("Data Type", 0);
    m_type = m_typeNumber >= 0 && m_typeNumber <= static_cast<std::int32_t>(DataType::MuLaw)
                 ? static_cast<DataType>(m_typeNumber)
                 : DataType::Invalid;
    m_header = ByteCount(ini, "Header Bytes");
    m_trailer = ByteCount(ini, "Trailer Bytes");
    m_eventHeader = ByteCount(ini, "Event Header");
    m_eventTrailer = ByteCount(ini, "Event Trailer");
    // There is at least one channel and one device; a current channel outside 0 to channels-1
    // falls back to 0.
    m_channels = std::max(ini.ReadInt("Number of Channels", 1), 1);
    m_devices = std::max(ini.ReadInt("Number of Devices", 1), 1);
    m_channel = ini.ReadInt("Current Channel", 0);
    if (m_channel < 0 || m_channel >= m_channels) {
        m_channel = 0;
    }
    m_offset = static_cast<float>(ini.ReadFloat("Offset", 0.0));
    m_scaleFactor = static_cast<float>(ini.ReadFloat("Scale Factor", 1.0));
    m_sampleRate = static_cast<float>(ini.ReadFloat("Sample Rate", 100000.0));
    m_fileName = ini.ReadString("File Name", "");
    m_complex = ini.ReadBool("Complex", false);

    ImageReadIniFile(ini);

    m_enabled = wasEnabled;
    // A single Init after all the keys, so the handler fires once for the whole description.
    Init();
}

bool DataSet::WriteIniFile(const std::string& path) {
    IniFile ini(path);
    WriteIniValues(ini);
    return ini.Save();
}

void DataSet::WriteIniValues(IniFile& ini) {
    ini.SetSection(kDataSection);
    ini.WriteBool("Big Endian", m_bigEndian);
    ini.WriteInt("Significant Bits", m_bits);
    ini.WriteInt("Data Polarity", static_cast<std::int32_t>(m_polarity));
    // The number as read is written back, so an unknown type survives a save.
    ini.WriteInt("Data Type", m_typeNumber);
    ini.WriteInt("Header Bytes", m_header);
    ini.WriteInt("Trailer Bytes", m_trailer);
    ini.WriteInt("Event Header", m_eventHeader);
    ini.WriteInt("Event Trailer", m_eventTrailer);
    ini.WriteInt("Number of Channels", m_channels);
    ini.WriteInt("Number of Devices", m_devices);
    ini.WriteInt("Current Channel", m_channel);
    ini.WriteFloat("Offset", m_offset);
    ini.WriteFloat("Scale Factor", m_scaleFactor);
    ini.WriteFloat("Sample Rate", m_sampleRate);
    ini.WriteString("File Name", m_fileName);
    ini.WriteBool("Complex", m_complex);
    ImageWriteIniFile(ini);
}

// A rejected value still runs Init and raises the handler, as in every setter below.
void DataSet::SetHeader(std::int32_t bytes) {
    if (bytes >= 0) {
        m_header = bytes;
    }
    Init();
}

void DataSet::SetTrailer(std::int32_t bytes) {
    if (bytes >= 0) {
        m_trailer = bytes;
    }
    Init();
}

void DataSet::SetEventHeader(std::int32_t bytes) {
    if (bytes >= 0) {
        m_eventHeader = bytes;
    }
    Init();
}

void DataSet::SetEventTrailer(std::int32_t bytes) {
    if (bytes >= 0) {
        m_eventTrailer = bytes;
    }
    Init();
}

void DataSet::SetChannels(std::int32_t channels) {
    if (channels > 0) {
        m_channels = channels;
        // With channel 5 and channels set to 3, the current channel moves to 2.
        if (m_channel >= m_channels) {
            m_channel = m_channels - 1;
        }
    }
    Init();
}

void DataSet::SetDevices(std::int32_t devices) {
    if (devices > 0) {
        m_devices = devices;
    }
    Init();
}

void DataSet::SetChannel(std::int32_t channel) {
    if (channel >= 0 && channel < m_channels) {
        m_channel = channel;
    }
    Init();
}

void DataSet::SetType(DataType type) {
    m_type = type;
    // The number follows the type, so GetTypeNumber and a save agree with it.
    m_typeNumber = static_cast<std::int32_t>(type);
    Init();
}

void DataSet::SetBits(std::int32_t bits) {
    m_bits = std::clamp(bits, 1, 32);
    Init();
}

void DataSet::SetOffset(float offset) {
    m_offset = offset;
    Init();
}

void DataSet::SetScaleFactor(float scaleFactor) {
    m_scaleFactor = scaleFactor;
    Init();
}

void DataSet::SetPolarity(PolarityType polarity) {
    m_polarity = polarity;
    Init();
}

void DataSet::SetBigEndian(bool bigEndian) {
    m_bigEndian = bigEndian;
    Init();
}

void DataSet::SetComplex(bool complex) {
    m_complex = complex;
    Init();
}

void DataSet::SetSampleRate(float sampleRate) {
    m_sampleRate = sampleRate;
    Init();
}

}  // namespace korvane
