#pragma once
// TKvKorvane: the control component for acquisition programs and test benches. Its
// properties describe a recording and how to show it; with a description file open
// (BddFile) every change is written there at once. Plot asks a running viewer to show
// the file through its mail slot, or starts the viewer when none listens.
//
// Link the target korvane_control; this header needs nothing else of the viewer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

class KvDescriptionFile;
class TKvKorvane;
class TKvMailSlot;

// Stored in the description file as their ordinal.
enum class KvScaleMode : int32_t { sAuto, sManual };
enum class KvScaleType : int32_t { sLinear, sLog };
enum class KvCursorMode : int32_t { cmZoom, cmMeasure };
enum class KvCriteria : int32_t { cSnr, cSinad, cEnob, cSfdr, cThd };
enum class KvPoints : int32_t { p128, p256, p512, p1024, p2048, p4096, p8192, p16384 };
enum class KvWindow : int32_t { wNone, wBartlett, wBlackmann, wHamming, wHanning, wKaiser };
enum class KvAddressFormat : int32_t { fDecimal, fHex };
enum class KvUpdateRate : int32_t { ms100, ms250, ms500, ms1000, ms2000 };
enum class KvActivePage : int32_t { pTime, pFrequency, pText, pSummary, pServer };
enum class KvSource : int32_t { sFile, sMapped, sPacketFile, sDsp, sScsi };
enum class KvPolarity : int32_t { pUnsigned, pSigned };
enum class KvDataType : int32_t { tInt, tIeeeFloat, tTiFloat, tALaw, tuLaw };
// The DSP boards the viewer lists: none, one per board family, and the end marker.
enum class KvBoardType : int32_t { btNone, btC3x, btC4x, btC6x, btEnd };

// Getters read the open description file (keeping what they read); setters write it.
class TKvTimeOptions {
public:
    int32_t LowerLimit();
    void SetLowerLimit(int32_t value);
    int32_t UpperLimit();
    void SetUpperLimit(int32_t value);
    KvScaleMode ScaleMode();
    void SetScaleMode(KvScaleMode value);
    KvScaleType ScaleXType();
    void SetScaleXType(KvScaleType value);
    KvScaleType ScaleYType();
    void SetScaleYType(KvScaleType value);
    KvCursorMode CursorMode();
    void SetCursorMode(KvCursorMode value);
    float Break();
    void SetBreak(float value);
    bool AnnotateSeams();
    void SetAnnotateSeams(bool value);
    int32_t SeamSize();
    void SetSeamSize(int32_t value);

private:
    friend class TKvKorvane;
    explicit TKvTimeOptions(TKvKorvane& owner) : m_owner(owner) {}
    void Save();
    void Restore();

    TKvKorvane& m_owner;
    int32_t m_lowerLimit = -32767;
    int32_t m_upperLimit = 32767;
    KvScaleMode m_scaleMode = KvScaleMode::sAuto;
    KvScaleType m_scaleXType = KvScaleType::sLinear;
    KvScaleType m_scaleYType = KvScaleType::sLinear;
    KvCursorMode m_cursorMode = KvCursorMode::cmZoom;
    float m_break = 100;
    bool m_annotateSeams = false;
    int32_t m_seamSize = 16384;
};

class TKvFftOptions {
public:
    int32_t LowerLimit();
    void SetLowerLimit(int32_t value);
    int32_t UpperLimit();
    void SetUpperLimit(int32_t value);
    KvScaleMode ScaleMode();
    void SetScaleMode(KvScaleMode value);
    KvScaleType ScaleXType();
    void SetScaleXType(KvScaleType value);
    KvScaleType ScaleYType();
    void SetScaleYType(KvScaleType value);
    KvCursorMode CursorMode();
    void SetCursorMode(KvCursorMode value);
    KvPoints Points();
    void SetPoints(KvPoints value);
    KvWindow Window();
    void SetWindow(KvWindow value);
    int32_t Average();
    void SetAverage(int32_t value);
    int32_t LeftExtent();
    void SetLeftExtent(int32_t value);
    int32_t RightExtent();
    void SetRightExtent(int32_t value);
    KvCriteria Criteria();
    void SetCriteria(KvCriteria value);
    float CriteriaThreshold();
    void SetCriteriaThreshold(float value);

private:
    friend class TKvKorvane;
    explicit TKvFftOptions(TKvKorvane& owner) : m_owner(owner) {}
    void Save();
    void Restore();

    TKvKorvane& m_owner;
    int32_t m_lowerLimit = -150;
    int32_t m_upperLimit = 0;
    KvScaleMode m_scaleMode = KvScaleMode::sAuto;
    KvScaleType m_scaleXType = KvScaleType::sLinear;
    KvScaleType m_scaleYType = KvScaleType::sLog;
    KvCursorMode m_cursorMode = KvCursorMode::cmZoom;
    KvPoints m_points = KvPoints::p1024;
    KvWindow m_window = KvWindow::wBlackmann;
    int32_t m_average = 1;
    int32_t m_leftExtent = 0;
    int32_t m_rightExtent = 0;
    KvCriteria m_criteria = KvCriteria::cSnr;
    float m_criteriaThreshold = 75;
};

class TKvTextOptions {
public:
    KvAddressFormat AddressFormat();
    void SetAddressFormat(KvAddressFormat value);
    std::string DataFormat();
    void SetDataFormat(const std::string& value);

private:
    friend class TKvKorvane;
    explicit TKvTextOptions(TKvKorvane& owner) : m_owner(owner) {}
    void Save();
    void Restore();

    TKvKorvane& m_owner;
    KvAddressFormat m_addressFormat = KvAddressFormat::fDecimal;
    std::string m_dataFormat = "%11.3f";
};

class TKvSystemOptions {
public:
    KvBoardType BoardType();
    void SetBoardType(KvBoardType value);
    int32_t Target();
    void SetTarget(int32_t value);
    KvUpdateRate UpdateRate();
    void SetUpdateRate(KvUpdateRate value);
    KvActivePage ActivePage();
    void SetActivePage(KvActivePage value);
    KvSource Source();
    void SetSource(KvSource value);
    // The viewer's mail slot; "Korvane" by default once the viewer has run for this user.
    std::string ServerSlotName();
    void SetServerSlotName(const std::string& value);
    int32_t ScsiDevice();
    void SetScsiDevice(int32_t value);
    int32_t ScsiFileId();
    void SetScsiFileId(int32_t value);
    // The viewer program Plot starts; by default where the viewer last ran. Not stored.
    const std::string& KorvanePath() const { return m_korvanePath; }
    void SetKorvanePath(const std::string& value) { m_korvanePath = value; }

private:
    friend class TKvKorvane;
    explicit TKvSystemOptions(TKvKorvane& owner) : m_owner(owner) {}
    void Save();
    void Restore();

    TKvKorvane& m_owner;
    KvBoardType m_boardType = KvBoardType::btNone;
    int32_t m_target = 0;
    KvUpdateRate m_updateRate = KvUpdateRate::ms1000;
    KvActivePage m_activePage = KvActivePage::pTime;
    KvSource m_source = KvSource::sFile;
    std::string m_serverSlotName;
    int32_t m_scsiDevice = 0;
    int32_t m_scsiFileId = 0;
    std::string m_korvanePath;
};

class TKvKorvane {
public:
    // Looks up the viewer's slot name and program path in the viewer's user store.
    TKvKorvane();
    // Saves into the open description, tells a viewer serving the slot to quit, closes.
    ~TKvKorvane();
    TKvKorvane(const TKvKorvane&) = delete;
    TKvKorvane& operator=(const TKvKorvane&) = delete;

    // The description file, always with the extension ".bdd" and as an absolute path.
    // Setting it saves into the previous one and opens the new one: an existing file's
    // values replace the properties, a new file is created from them. The path keeps its
    // case. A file that cannot be written is reported and leaves BddFile empty.
    const std::string& BddFile() const { return m_bddFile; }
    void SetBddFile(const std::string& name);
    bool IsFileOpen() const;

    TKvTimeOptions& TimeOptions() { return m_timeOptions; }
    TKvFftOptions& FftOptions() { return m_fftOptions; }
    TKvTextOptions& TextOptions() { return m_textOptions; }
    TKvSystemOptions& SystemOptions() { return m_systemOptions; }

    int32_t Leap();
    void SetLeap(int32_t value);
    float NullDataValue();
    void SetNullDataValue(float value);
    int32_t HeaderBytes();
    void SetHeaderBytes(int32_t value);
    int32_t TrailerBytes();
    void SetTrailerBytes(int32_t value);
    int32_t EventHeaderBytes();
    void SetEventHeaderBytes(int32_t value);
    int32_t EventTrailerBytes();
    void SetEventTrailerBytes(int32_t value);
    float SampleRate();
    void SetSampleRate(float value);
    int32_t SignificantBits();
    void SetSignificantBits(int32_t value);
    KvPolarity Polarity();
    void SetPolarity(KvPolarity value);
    KvDataType DataType();
    void SetDataType(KvDataType value);
    int32_t DataSpan();
    void SetDataSpan(int32_t value);
    bool ScalingEnabled();
    void SetScalingEnabled(bool value);
    float InputSpan();
    void SetInputSpan(float value);
    std::string Units();
    void SetUnits(const std::string& value);
    float DcOffset();
    void SetDcOffset(float value);
    int32_t Samples();
    void SetSamples(int32_t value);
    bool ReadOnly();
    void SetReadOnly(bool value);
    bool BigEndian();
    void SetBigEndian(bool value);
    int32_t Channels();
    void SetChannels(int32_t value);
    int32_t Devices();
    void SetDevices(int32_t value);
    int32_t CurrentOffset();
    void SetCurrentOffset(int32_t value);
    int32_t CurrentChannel();
    void SetCurrentChannel(int32_t value);
    // Read back as the "CommentLines" lines the file declares.
    std::vector<std::string> Comments();
    void SetComments(const std::vector<std::string>& lines);
    std::string SeeAlso();
    void SetSeeAlso(const std::string& value);
    // The data file's extension; "File Name" is BddFile with it. Not stored.
    const std::string& DataFileExtension() const { return m_dataFileExtension; }
    void SetDataFileExtension(const std::string& value) { m_dataFileExtension = value; }

    // Bit channel of "Graph Enable" / "Channel Enable"; channels outside 0 to 63 have no
    // bit: setting them does nothing and reading gives false.
    bool GraphEnabled(int channel);
    void SetGraphEnabled(int channel, bool enabled);
    bool ChannelEnabled(int channel);
    void SetChannelEnabled(int channel, bool enabled);

    // Writes every property into the open file / reads every property from it.
    void Save();
    void Restore();

    // Sends text to the viewer serving SystemOptions().ServerSlotName(); false when none.
    bool KorvaneCommand(const std::string& text);
    // The viewer shows BddFile: through its slot, else by starting KorvanePath. False
    // without a BddFile.
    bool Plot();
    bool Refresh();
    bool Quit();
    // Set when Plot started the viewer, cleared by Quit.
    bool Launched() const { return m_launched; }

    // The viewer's per-user store: $KORVANE_CONFIG_HOME, else $XDG_CONFIG_HOME, else
    // ~/.config, followed by "/Zentarel/Korvane.conf".
    static std::string UserStorePath();

private:
    friend class TKvTimeOptions;
    friend class TKvFftOptions;
    friend class TKvTextOptions;
    friend class TKvSystemOptions;

    // The property plumbing: with a file open, a getter reads section/key with the
    // cached value as default and keeps the result; a setter keeps the value and writes.
    int32_t GetInt(const char* section, const char* key, int32_t& cache);
    void SetInt(const char* section, const char* key, int32_t& cache, int32_t value);
    float GetFloat(const char* section, const char* key, float& cache);
    void SetFloat(const char* section, const char* key, float& cache, float value);
    bool GetBool(const char* section, const char* key, bool& cache);
    void SetBool(const char* section, const char* key, bool& cache, bool value);
    std::string GetText(const char* section, const char* key, std::string& cache);
    void SetText(const char* section, const char* key, std::string& cache,
                 const std::string& value);
    // An ordinal the enumeration does not have leaves the property as it was.
    template <typename E>
    E GetEnum(const char* section, const char* key, E& cache, E end) {
        int32_t value = static_cast<int32_t>(cache);
        GetInt(section, key, value);
        if (value >= 0 && value < static_cast<int32_t>(end)) {
            cache = static_cast<E>(value);
        }
        return cache;
    }
    template <typename E>
    void SetEnum(const char* section, const char* key, E& cache, E value) {
        int32_t ordinal = 0;
        SetInt(section, key, ordinal, static_cast<int32_t>(value));
        cache = value;
    }
    bool GetMaskBit(const char* section, const char* key, uint64_t& mask, int bit);
    void SetMaskBit(const char* section, const char* key, uint64_t& mask, int bit, bool value);
    void CloseFile();

    std::string m_bddFile;
    std::unique_ptr<KvDescriptionFile> m_file;
    std::unique_ptr<TKvMailSlot> m_slot;
    TKvTimeOptions m_timeOptions{*this};
    TKvFftOptions m_fftOptions{*this};
    TKvTextOptions m_textOptions{*this};
    TKvSystemOptions m_systemOptions{*this};

    int32_t m_leap = 100;
    float m_nullDataValue = 0;
    int32_t m_headerBytes = 0;
    int32_t m_trailerBytes = 0;
    int32_t m_eventHeaderBytes = 0;
    int32_t m_eventTrailerBytes = 0;
    float m_sampleRate = 0;
    int32_t m_significantBits = 16;
    KvPolarity m_polarity = KvPolarity::pSigned;
    KvDataType m_dataType = KvDataType::tInt;
    int32_t m_dataSpan = 300;
    bool m_scalingEnabled = false;
    float m_inputSpan = 0;
    std::string m_units = "mV";
    float m_dcOffset = 0;
    int32_t m_samples = 1000;
    bool m_readOnly = true;
    bool m_bigEndian = false;
    int32_t m_channels = 1;
    int32_t m_devices = 1;
    int32_t m_currentOffset = 0;
    int32_t m_currentChannel = 0;
    std::vector<std::string> m_comments;
    std::string m_seeAlso;
    std::string m_dataFileExtension = ".bin";
    uint64_t m_graphEnable = 0;
    uint64_t m_channelEnable = 0;
    bool m_launched = false;
};

}  // namespace korvane
