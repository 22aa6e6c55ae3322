#pragma once
// The sample source: describes how samples lie in a binary image (file header and
// trailer, events of one sample per channel, element encoding) and decodes them. Each
// kind of image (disk file, mapped file, packet files) derives and supplies the Image*
// operations; everything the views read goes through GetSample.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "datasource/datasetincident.h"
#include "datasource/framelayout.h"
#include "datasource/sample.h"

namespace korvane {

class FrameReader;
class IniFile;

// What a refresh found when it looked at the image again.
enum class ImageChange {
    None,      // as it was
    Resized,   // the same file, now longer or shorter
    Replaced,  // another file under the same name: it was opened instead
};

class DataSet {
public:
    // Raised by Init after every recomputation of the derived values.
    using ChangeHandler = std::function<void(DataSet& sender)>;
    // The most channels a recording may have: every page keeps arrays per channel (the
    // Time page 2000 points of each), and the channel list shows this many.
    static constexpr std::int32_t kMaxChannels = 4096;

    DataSet();
    virtual ~DataSet();

    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // ---- Operations each kind of image supplies or refines ----

    // Fills the incident list with the incidents between two sample indices of the span
    // on screen. Plain images have none.
    virtual void FillIncidentList(std::int64_t start, std::int64_t end);
    // Opens the image named by FileName; false when it cannot. May throw CordaleException.
    virtual bool ImageOpen() = 0;
    // Flushes and closes the image.
    virtual void ImageClose() = 0;
    // Recomputes reader-specific derived values; called by Init.
    virtual void ImageInit() = 0;
    // Moves from the start of an event to the current channel's sample.
    virtual void ImagePreSkip();
    // Moves from the end of the current channel's sample to the start of the next event.
    virtual void ImagePostSkip();
    // Reads (writes) one element at the current position and moves past it.
    virtual void ImageSampleFetch(Sample& element) = 0;
    virtual void ImageSampleStore(Sample& element) = 0;
    // Sets the current byte position.
    virtual void ImageSeek(std::int64_t position) = 0;
    // The image's size in bytes; and setting it, where the reader supports that.
    virtual std::int64_t ImageSize() = 0;
    virtual void ImageSize(std::int64_t size) = 0;
    // Writes buffered changes back.
    virtual void ImageFlush() = 0;
    // Reader-specific keys of the "Data" section (the section is current).
    virtual void ImageReadIniFile(IniFile& ini);
    virtual void ImageWriteIniFile(IniFile& ini);
    virtual void SetFileName(const std::string& fileName);
    // Samples of the current channel. Event-stream images count whole events between the
    // file header and trailer; packet images count the samples of the channel's stream.
    virtual std::int64_t ImageSampleCount();
    // Looks at the image again and takes in a new size; Replaced asks for a reopen.
    virtual ImageChange ImageRefresh();

    // ---- Opening and reading ----

    // Opens (true) or closes (false) the image. A failed open leaves the data set
    // disabled; an exception from ImageOpen leaves it disabled and passes on. A layout the
    // data set cannot honour (a "Data Type" it does not know, more channels than the
    // image holds bytes for) is refused with a CordaleException that says which.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_enabled; }

    // Samples per channel that can be read: nothing past the end of the data counts.
    std::int64_t SampleCount() { return ImageSampleCount(); }
    // Follows a file that changed while open: a shorter one shortens the count, a longer
    // one lengthens it, one replaced under the same name (by a rename, say) is reopened,
    // which may raise CordaleException and leave the data set closed. Nothing while
    // closed.
    ImageChange Refresh();
    // Positions the image at the start of event index (ignored while disabled).
    void Seek(std::int64_t index);
    // The next sample of the current channel, decoded, masked or sign-extended and (with
    // scaling on and a non-trivial Offset or ScaleFactor) scaled to an IEEE single.
    ComplexSample GetSample();
    ComplexSample GetElement(std::int64_t index);

    // A reader of spans of this data set, for this thread or another: it gives exactly
    // what GetSample gives, owns what it reads through and a copy of the format taken now,
    // and each channel is bounded by its sample count now (none while the data set is
    // closed). Make it on the thread that uses the data set; the data set may then change
    // or go away while the reader works. Never null.
    virtual std::unique_ptr<FrameReader> MakeFrameReader() = 0;
    // The format as a reader sees it.
    FrameLayout GetFrameLayout() const;
    // Reverses the first ElementBytes bytes when the data is big-endian.
    void CorrectEndian(std::uint8_t* bytes) const;
    void CorrectEndian(Sample& element) const { CorrectEndian(element.Bytes()); }

    int ElementsPerSample() const { return m_complex ? 2 : 1; }
    std::int64_t ValuesPerEvent() const {
        return static_cast<std::int64_t>(m_channels) * ElementsPerSample();
    }

    // ImageSize(size), then Init.
    void SetSize(std::int64_t size);

    // The "Data" section of a description file. Reading a description that cannot be
    // read gives the defaults, and never writes the file.
    void ReadIniFile(const std::string& path);
    // Writes the "Data" keys, keeping the file's other sections. False when the file
    // could not be written.
    bool WriteIniFile(const std::string& path);
    // The same keys into a description already loaded (or kept in memory); the caller
    // saves it.
    void WriteIniValues(IniFile& ini);

    // Recomputes the derived values, lets the reader refresh its own, raises the change
    // event.
    void Init();

    // ---- The format; every setter ends with Init ----

    void SetHeader(std::int32_t bytes);        // ignored when negative
    void SetTrailer(std::int32_t bytes);       // ignored when negative
    void SetEventHeader(std::int32_t bytes);   // ignored when negative
    void SetEventTrailer(std::int32_t bytes);  // ignored when negative
    void SetChannels(std::int32_t channels);   // taken when > 0; lowers Channel to fit
    void SetDevices(std::int32_t devices);     // taken when > 0
    void SetChannel(std::int32_t channel);     // taken when 0 <= channel < Channels
    // Any number is kept, as the description holds it; one that names no type is
    // refused when the data set is opened.
    void SetType(DataType type);
    void SetBits(std::int32_t bits);  // clamped to 1 ... 32
    void SetOffset(float offset);
    void SetScaleFactor(float scaleFactor);
    void SetPolarity(PolarityType polarity);
    void SetBigEndian(bool bigEndian);
    void SetComplex(bool complex);
    // Hz; normally taken from the description file.
    void SetSampleRate(float sampleRate);

    std::int32_t GetHeader() const { return m_header; }
    std::int32_t GetTrailer() const { return m_trailer; }
    std::int32_t GetEventHeader() const { return m_eventHeader; }
    std::int32_t GetEventTrailer() const { return m_eventTrailer; }
    std::int32_t GetChannels() const { return m_channels; }
    std::int32_t GetDevices() const { return m_devices; }
    std::int32_t GetChannel() const { return m_channel; }
    DataType GetType() const { return m_type; }
    // The "Data Type" number as read or set, also when it names no type.
    std::int32_t GetTypeNumber() const { return m_typeNumber; }
    std::int32_t GetBits() const { return m_bits; }
    float GetOffset() const { return m_offset; }
    float GetScaleFactor() const { return m_scaleFactor; }
    PolarityType GetPolarity() const { return m_polarity; }
    bool GetBigEndian() const { return m_bigEndian; }
    float GetSampleRate() const { return m_sampleRate; }
    const std::string& GetFileName() const { return m_fileName; }
    bool GetComplex() const { return m_complex; }

    // Not part of the description: the bit view turns scaling off; images that can be
    // written refuse stores while ReadOnly; NullDataValue is kept for the charts.
    void SetScalingEnabled(bool enabled) { m_scalingEnabled = enabled; }
    bool GetScalingEnabled() const { return m_scalingEnabled; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool GetReadOnly() const { return m_readOnly; }
    void SetNullDataValue(double value) { m_nullDataValue = value; }
    double GetNullDataValue() const { return m_nullDataValue; }

    // Derived by Init.
    int GetElementBytes() const { return m_elementBytes; }
    int GetSampleBytes() const { return m_sampleBytes; }
    std::int64_t GetEventSize() const { return m_eventSize; }
    std::uint32_t GetMask() const { return m_mask; }
    int GetShift() const { return m_shift; }

    const DatasetIncidentList& GetIncidents() const { return m_incidents; }

    void SetOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

protected:
    // The payload of the element whose ElementBytes bytes start at bytes, byte order
    // corrected: what a fetch copies and CorrectEndian fixes, built in a register so the
    // per-sample path never reads back a partly written payload.
    std::uint32_t LoadElementBits(const std::uint8_t* bytes) const {
        switch (m_elementBytes) {
            case 1:
                return bytes[0];
            case 2: {
                std::uint16_t word;
                std::memcpy(&word, bytes, 2);
                return m_bigEndian ? __builtin_bswap16(word) : word;
            }
            default: {
                std::uint32_t word;
                std::memcpy(&word, bytes, 4);
                return m_bigEndian ? __builtin_bswap32(word) : word;
            }
        }
    }
    // The reverse: writes the element's ElementBytes bytes in the data's byte order.
    void StoreElementBits(std::uint32_t bits, std::uint8_t* bytes) const {
        switch (m_elementBytes) {
            case 1:
                bytes[0] = static_cast<std::uint8_t>(bits);
                break;
            case 2: {
                auto word = static_cast<std::uint16_t>(bits);
                word = m_bigEndian ? __builtin_bswap16(word) : word;
                std::memcpy(bytes, &word, 2);
                break;
            }
            default: {
                const std::uint32_t word = m_bigEndian ? __builtin_bswap32(bits) : bits;
                std::memcpy(bytes, &word, 4);
                break;
            }
        }
    }

    // The format, as the description file holds it.
    std::int32_t m_header = 0;
    std::int32_t m_trailer = 0;
    std::int32_t m_eventHeader = 0;
    std::int32_t m_eventTrailer = 0;
    std::int32_t m_channels = 1;
    std::int32_t m_devices = 1;
    std::int32_t m_channel = 0;
    DataType m_type = DataType::Int;
    std::int32_t m_typeNumber = 0;
    std::int32_t m_bits = 16;
    float m_offset = 0.0f;
    float m_scaleFactor = 1.0f;
    PolarityType m_polarity = PolarityType::Signed;
    bool m_bigEndian = false;
    float m_sampleRate = 100000.0f;
    std::string m_fileName;
    bool m_complex = false;

    bool m_enabled = false;
    bool m_scalingEnabled = true;
    bool m_readOnly = true;
    double m_nullDataValue = 0.0;
    DatasetIncidentList m_incidents;

    // Derived by Init.
    int m_elementBytes = 2;
    int m_sampleBytes = 2;
    std::int64_t m_eventSize = 2;
    std::uint32_t m_mask = 0xFFFF;
    int m_shift = 16;

private:
    // Why the layout cannot be honoured; empty when it can.
    std::string TypeProblem() const;
    std::string ChannelsProblem();

    ChangeHandler m_onChange;
};

}  // namespace korvane
