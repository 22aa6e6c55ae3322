#include "remote/kvkorvane.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "ini/inifile.h"
#include "platform/process.h"
#include "platform/userinterface.h"
#include "remote/kvmailslot.h"
#include "remote/profiletext.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {
constexpr const char* kGraph = "Graph";
constexpr const char* kData = "Data";
constexpr const char* kSystem = "System";
constexpr const char* kComments = "Comments";
constexpr const char* kScsi = "Scsi";
// A "CommentLines" beyond this is a damaged file, not a comment.
constexpr int32_t kMaxCommentLines = 100000;

bool SameName(std::string_view a, std::string_view b) {
    return StlIniCompareNoCase(TrimBlanks(a), TrimBlanks(b)) == 0;
}

struct FileStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t modified = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            static_cast<uint64_t>(info.st_ino)};
}
}  // namespace

// The open description file with the settings layer's rules: section and key names
// matched without regard to case or surrounding blanks, values trimmed, each change
// written at once (or at the end of a batch). The file is read again when another
// program (the viewer) has rewritten it since.
class TKvKorvane::Description {
public:
    explicit Description(std::string path) : m_path(std::move(path)) { m_readable = Reload(); }

    bool Readable() const { return m_readable; }

    std::optional<std::string> Read(std::string_view section, std::string_view key) {
        Sync();
        const IniProtocol::SectionTable& table = m_ini->Table();
        auto s = table.find(section);
        if (s == table.end()) {
            s = std::find_if(table.begin(), table.end(),
                             [&](const auto& entry) { return SameName(entry.first, section); });
            if (s == table.end()) {
                return std::nullopt;
            }
        }
        auto k = s->second.find(key);
        if (k == s->second.end()) {
            k = std::find_if(s->second.begin(), s->second.end(),
                             [&](const auto& entry) { return SameName(entry.first, key); });
            if (k == s->second.end()) {
                return std::nullopt;
            }
        }
        return std::string(TrimBlanks(k->second));
    }

    void Write(std::string_view section, std::string_view key, const std::string& value) {
        Sync();
        // Copies: writing a key replaces the table entry the spelling lives in.
        m_ini->SetSection(std::string(SpelledSection(section)));
        const std::string spelledKey(SpelledKey(section, key));
        m_ini->WriteString(spelledKey, value);
        Flush();
    }

    void EraseSection(std::string_view section) {
        Sync();
        m_ini->EraseSection(std::string(SpelledSection(section)));
        Flush();
    }

    void BeginBatch() { ++m_batch; }
    void EndBatch() {
        --m_batch;
        Flush();
    }

    // False when a change could not be written.
    bool Flush() {
        if (m_batch > 0 || !m_ini->IsChanged()) {
            return m_writable;
        }
        m_writable = m_ini->Save();
        if (m_writable) {
            m_ini->MarkSaved();
            m_stamp = StampOf(m_path);
        }
        return m_writable;
    }

private:
    bool Reload() {
        m_ini = std::make_unique<IniFile>(m_path, /*deferLoad=*/true,
                                          IniProtocol::kDefaultMaxLineLength,
                                          /*saveOnDestroy=*/false);
        const bool loaded = !fs::exists(m_path) || m_ini->Load();
        m_stamp = StampOf(m_path);
        return loaded;
    }

    void Sync() {
        if (m_batch == 0 && !m_ini->IsChanged() && StampOf(m_path) != m_stamp) {
            Reload();
        }
    }

    // An existing name keeps its spelling, so a write replaces it instead of adding a
    // second entry that differs only in case or blanks.
    std::string_view SpelledSection(std::string_view section) const {
        const auto& table = m_ini->Table();
        for (const auto& entry : table) {
            if (SameName(entry.first, section)) {
                return entry.first;
            }
        }
        return section;
    }

    std::string_view SpelledKey(std::string_view section, std::string_view key) const {
        const auto& table = m_ini->Table();
        const auto s = table.find(SpelledSection(section));
        if (s != table.end()) {
            for (const auto& entry : s->second) {
                if (SameName(entry.first, key)) {
                    return entry.first;
                }
            }
        }
        return key;
    }

    std::string m_path;
    std::unique_ptr<IniFile> m_ini;
    FileStamp m_stamp;
    int m_batch = 0;
    bool m_readable = true;
    bool m_writable = true;
};

// ---- property plumbing ----

int32_t TKvKorvane::GetInt(const char* section, const char* key, int32_t& cache) {
    if (m_file) {
        if (auto text = m_file->Read(section, key)) {
            ParseProfileInt(*text, cache);
        }
    }
    return cache;
}

void TKvKorvane::SetInt(const char* section, const char* key, int32_t& cache, int32_t value) {
    cache = value;
    if (m_file) {
        m_file->Write(section, key, std::to_string(value));
    }
}

float TKvKorvane::GetFloat(const char* section, const char* key, float& cache) {
    if (m_file) {
        double value = 0;
        if (auto text = m_file->Read(section, key); text && ParseProfileFloat(*text, value)) {
            cache = static_cast<float>(value);
        }
    }
    return cache;
}

void TKvKorvane::SetFloat(const char* section, const char* key, float& cache, float value) {
    cache = value;
    if (m_file) {
        // Widened as it stands, so 0.1 is stored as 0.100000001490116 like the viewer does.
        m_file->Write(section, key, FormatProfileFloat(static_cast<double>(value)));
    }
}

bool TKvKorvane::GetBool(const char* section, const char* key, bool& cache) {
    int32_t value = cache ? 1 : 0;
    GetInt(section, key, value);
    cache = value != 0;
    return cache;
}

void TKvKorvane::SetBool(const char* section, const char* key, bool& cache, bool value) {
    cache = value;
    if (m_file) {
        m_file->Write(section, key, value ? "1" : "0");
    }
}

std::string TKvKorvane::GetText(const char* section, const char* key, std::string& cache) {
    if (m_file) {
        if (auto text = m_file->Read(section, key)) {
            cache = *text;
        }
    }
    return cache;
}

void TKvKorvane::SetText(const char* section, const char* key, std::string& cache,
                         const std::string& value) {
    cache = value;
    if (m_file) {
        m_file->Write(section, key, value);
    }
}

template <typename E>
E TKvKorvane::GetEnum(const char* section, const char* key, E& cache, E end) {
    int32_t value = static_cast<int32_t>(cache);
    GetInt(section, key, value);
    // An ordinal the enumeration does not have leaves the property as it was.
    if (value >= 0 && value < static_cast<int32_t>(end)) {
        cache = static_cast<E>(value);
    }
    return cache;
}

template <typename E>
void TKvKorvane::SetEnum(const char* section, const char* key, E& cache, E value) {
    int32_t ordinal = 0;
    SetInt(section, key, ordinal, static_cast<int32_t>(value));
    cache = value;
}

bool TKvKorvane::GetMaskBit(const char* section, const char* key, uint64_t& mask, int bit) {
    if (bit < 0 || bit > 63) {
        return false;
    }
    if (m_file) {
        int32_t low = static_cast<int32_t>(static_cast<uint32_t>(mask));
        int32_t high = static_cast<int32_t>(static_cast<uint32_t>(mask >> 32));
        GetInt(section, key, low);
        GetInt(section, (std::string(key) + "_").c_str(), high);
        mask = (uint64_t{static_cast<uint32_t>(high)} << 32) | static_cast<uint32_t>(low);
    }
    return ((mask >> bit) & 1u) != 0;
}

void TKvKorvane::SetMaskBit(const char* section, const char* key, uint64_t& mask, int bit,
                            bool value) {
    if (bit < 0 || bit > 63) {
        return;
    }
    if (value) {
        mask |= uint64_t{1} << bit;
    } else {
        mask &= ~(uint64_t{1} << bit);
    }
    if (m_file) {
        m_file->BeginBatch();
        int32_t ignored = 0;
        SetInt(section, key, ignored, static_cast<int32_t>(static_cast<uint32_t>(mask)));
        SetInt(section, (std::string(key) + "_").c_str(), ignored,
               static_cast<int32_t>(static_cast<uint32_t>(mask >> 32)));
        m_file->EndBatch();
    }
}

// ---- option objects ----

// Each property is a getter and a setter over the plumbing above; OWNER is the
// component (m_owner in the option objects, *this in the component itself).
#define KV_INT(OWNER, Class, Name, member, section, key) \
    int32_t Class::Name() {                              \
        return (OWNER).GetInt(section, key, member);     \
    }                                                    \
    void Class::Set##Name(int32_t value) {               \
        (OWNER).SetInt(section, key, member, value);     \
    }
#define KV_FLOAT(OWNER, Class, Name, member, section, key) \
    float Class::Name() {                                  \
        return (OWNER).GetFloat(section, key, member);     \
    }                                                      \
    void Class::Set##Name(float value) {                   \
        (OWNER).SetFloat(section, key, member, value);     \
    }
#define KV_BOOL(OWNER, Class, Name, member, section, key) \
    bool Class::Name() {                                  \
        return (OWNER).GetBool(section, key, member);     \
    }                                                     \
    void Class::Set##Name(bool value) {                   \
        (OWNER).SetBool(section, key, member, value);     \
    }
#define KV_TEXT(OWNER, Class, Name, member, section, key) \
    std::string Class::Name() {                           \
        return (OWNER).GetText(section, key, member);     \
    }                                                     \
    void Class::Set##Name(const std::string& value) {     \
        (OWNER).SetText(section, key, member, value);     \
    }
#define KV_ENUM(OWNER, Class, Type, end, Name, member, section, key) \
    Type Class::Name() {                                             \
        return (OWNER).GetEnum(section, key, member, end);           \
    }                                                                \
    void Class::Set##Name(Type value) {                              \
        (OWNER).SetEnum(section, key, member, value);                \
    }

KV_INT(m_owner, TKvTimeOptions, LowerLimit, m_lowerLimit, kGraph, "Lower Limit")
KV_INT(m_owner, TKvTimeOptions, UpperLimit, m_upperLimit, kGraph, "Upper Limit")
KV_ENUM(m_owner, TKvTimeOptions, KvScaleMode, KvScaleMode{2}, ScaleMode, m_scaleMode, kGraph,
        "Y Axis Scaling")
KV_ENUM(m_owner, TKvTimeOptions, KvScaleType, KvScaleType{2}, ScaleXType, m_scaleXType, kGraph,
        "X Axis Scale")
KV_ENUM(m_owner, TKvTimeOptions, KvScaleType, KvScaleType{2}, ScaleYType, m_scaleYType, kGraph,
        "Y Axis Scale")
KV_ENUM(m_owner, TKvTimeOptions, KvCursorMode, KvCursorMode{2}, CursorMode, m_cursorMode, kGraph,
        "Cursor Mode")
KV_FLOAT(m_owner, TKvTimeOptions, Break, m_break, kData, "Break")
KV_BOOL(m_owner, TKvTimeOptions, AnnotateSeams, m_annotateSeams, kData, "Annotate Seams")
KV_INT(m_owner, TKvTimeOptions, SeamSize, m_seamSize, kData, "Seam Size")

void TKvTimeOptions::Save() {
    SetLowerLimit(m_lowerLimit);
    SetUpperLimit(m_upperLimit);
    SetScaleMode(m_scaleMode);
    SetScaleXType(m_scaleXType);
    SetScaleYType(m_scaleYType);
    SetCursorMode(m_cursorMode);
    SetBreak(m_break);
    SetAnnotateSeams(m_annotateSeams);
    SetSeamSize(m_seamSize);
}

void TKvTimeOptions::Restore() {
    LowerLimit();
    UpperLimit();
    ScaleMode();
    ScaleXType();
    ScaleYType();
    CursorMode();
    Break();
    AnnotateSeams();
    SeamSize();
}

KV_INT(m_owner, TKvFftOptions, LowerLimit, m_lowerLimit, kGraph, "FFT Lower Limit")
KV_INT(m_owner, TKvFftOptions, UpperLimit, m_upperLimit, kGraph, "FFT Upper Limit")
KV_ENUM(m_owner, TKvFftOptions, KvScaleMode, KvScaleMode{2}, ScaleMode, m_scaleMode, kGraph,
        "FFT Y Axis Scaling")
KV_ENUM(m_owner, TKvFftOptions, KvScaleType, KvScaleType{2}, ScaleXType, m_scaleXType, kGraph,
        "FFT X Axis Scale")
KV_ENUM(m_owner, TKvFftOptions, KvScaleType, KvScaleType{2}, ScaleYType, m_scaleYType, kGraph,
        "FFT Y Axis Scale")
KV_ENUM(m_owner, TKvFftOptions, KvCursorMode, KvCursorMode{2}, CursorMode, m_cursorMode, kGraph,
        "FFT Cursor Mode")
KV_ENUM(m_owner, TKvFftOptions, KvPoints, KvPoints{8}, Points, m_points, kGraph, "FFT Points")
KV_ENUM(m_owner, TKvFftOptions, KvWindow, KvWindow{6}, Window, m_window, kGraph, "FFT Window")
KV_INT(m_owner, TKvFftOptions, Average, m_average, kGraph, "FFT Average")
KV_INT(m_owner, TKvFftOptions, LeftExtent, m_leftExtent, kGraph, "FFT Left Extent")
KV_INT(m_owner, TKvFftOptions, RightExtent, m_rightExtent, kGraph, "FFT Right Extent")
KV_ENUM(m_owner, TKvFftOptions, KvCriteria, KvCriteria{5}, Criteria, m_criteria, kData, "Criteria")
KV_FLOAT(m_owner, TKvFftOptions, CriteriaThreshold, m_criteriaThreshold, kData,
         "Criteria Threshold")

void TKvFftOptions::Save() {
    SetLowerLimit(m_lowerLimit);
    SetUpperLimit(m_upperLimit);
    SetScaleMode(m_scaleMode);
    SetScaleXType(m_scaleXType);
    SetScaleYType(m_scaleYType);
    SetCursorMode(m_cursorMode);
    SetPoints(m_points);
    SetWindow(m_window);
    SetAverage(m_average);
    SetLeftExtent(m_leftExtent);
    SetRightExtent(m_rightExtent);
    SetCriteria(m_criteria);
    SetCriteriaThreshold(m_criteriaThreshold);
}

void TKvFftOptions::Restore() {
    LowerLimit();
    UpperLimit();
    ScaleMode();
    ScaleXType();
    ScaleYType();
    CursorMode();
    Points();
    Window();
    Average();
    LeftExtent();
    RightExtent();
    Criteria();
    CriteriaThreshold();
}

KV_ENUM(m_owner, TKvTextOptions, KvAddressFormat, KvAddressFormat{2}, AddressFormat,
        m_addressFormat, kData, "Address Format")
KV_TEXT(m_owner, TKvTextOptions, DataFormat, m_dataFormat, kData, "Data Format")

void TKvTextOptions::Save() {
    SetAddressFormat(m_addressFormat);
    SetDataFormat(m_dataFormat);
}

void TKvTextOptions::Restore() {
    AddressFormat();
    DataFormat();
}

KV_ENUM(m_owner, TKvSystemOptions, KvBoardType, KvBoardType::btEnd, BoardType, m_boardType, kSystem,
        "Board Type")
KV_INT(m_owner, TKvSystemOptions, Target, m_target, kSystem, "Target")
KV_ENUM(m_owner, TKvSystemOptions, KvUpdateRate, KvUpdateRate{5}, UpdateRate, m_updateRate, kSystem,
        "Update Rate")
KV_ENUM(m_owner, TKvSystemOptions, KvActivePage, KvActivePage{5}, ActivePage, m_activePage, kSystem,
        "Active Page")
KV_ENUM(m_owner, TKvSystemOptions, KvSource, KvSource{5}, Source, m_source, kSystem, "Source")
KV_TEXT(m_owner, TKvSystemOptions, ServerSlotName, m_serverSlotName, kSystem, "Server Slot Name")
KV_INT(m_owner, TKvSystemOptions, ScsiDevice, m_scsiDevice, kScsi, "Scsi Device")
KV_INT(m_owner, TKvSystemOptions, ScsiFileId, m_scsiFileId, kScsi, "Scsi File ID")

// Active Page is left out: its key is written only when it is set.
void TKvSystemOptions::Save() {
    SetBoardType(m_boardType);
    SetTarget(m_target);
    SetUpdateRate(m_updateRate);
    SetSource(m_source);
    SetServerSlotName(m_serverSlotName);
    SetScsiDevice(m_scsiDevice);
    SetScsiFileId(m_scsiFileId);
}

void TKvSystemOptions::Restore() {
    BoardType();
    Target();
    UpdateRate();
    Source();
    ServerSlotName();
    ScsiDevice();
    ScsiFileId();
}

// ---- the component ----

KV_INT(*this, TKvKorvane, Leap, m_leap, kGraph, "Leap")
KV_FLOAT(*this, TKvKorvane, NullDataValue, m_nullDataValue, kGraph, "NullDataValue")
KV_INT(*this, TKvKorvane, HeaderBytes, m_headerBytes, kData, "Header Bytes")
KV_INT(*this, TKvKorvane, TrailerBytes, m_trailerBytes, kData, "Trailer Bytes")
KV_INT(*this, TKvKorvane, EventHeaderBytes, m_eventHeaderBytes, kData, "Event Header")
KV_INT(*this, TKvKorvane, EventTrailerBytes, m_eventTrailerBytes, kData, "Event Trailer")
KV_FLOAT(*this, TKvKorvane, SampleRate, m_sampleRate, kData, "Sample Rate")
KV_INT(*this, TKvKorvane, SignificantBits, m_significantBits, kData, "Significant Bits")
KV_ENUM(*this, TKvKorvane, KvPolarity, KvPolarity{2}, Polarity, m_polarity, kData, "Data Polarity")
KV_ENUM(*this, TKvKorvane, KvDataType, KvDataType{5}, DataType, m_dataType, kData, "Data Type")
KV_INT(*this, TKvKorvane, DataSpan, m_dataSpan, kData, "Data Span")
KV_BOOL(*this, TKvKorvane, ScalingEnabled, m_scalingEnabled, kData, "Enable Scaling")
KV_FLOAT(*this, TKvKorvane, InputSpan, m_inputSpan, kData, "Input Span")
KV_TEXT(*this, TKvKorvane, Units, m_units, kData, "Units")
KV_FLOAT(*this, TKvKorvane, DcOffset, m_dcOffset, kData, "Dc Offset")
KV_INT(*this, TKvKorvane, Samples, m_samples, kData, "Size")
KV_BOOL(*this, TKvKorvane, ReadOnly, m_readOnly, kData, "Read Only")
KV_BOOL(*this, TKvKorvane, BigEndian, m_bigEndian, kData, "Big Endian")
KV_INT(*this, TKvKorvane, Channels, m_channels, kData, "Number of Channels")
KV_INT(*this, TKvKorvane, Devices, m_devices, kData, "Number of Devices")
KV_INT(*this, TKvKorvane, CurrentOffset, m_currentOffset, kData, "Current Offset")
KV_INT(*this, TKvKorvane, CurrentChannel, m_currentChannel, kData, "Current Channel")
KV_TEXT(*this, TKvKorvane, SeeAlso, m_seeAlso, kComments, "SeeAlso")

#undef KV_INT
#undef KV_FLOAT
#undef KV_BOOL
#undef KV_TEXT
#undef KV_ENUM

TKvKorvane::TKvKorvane() : m_slot(std::make_unique<TKvMailSlot>()) {
    // A viewer that has run for this user left its store, with its own program path.
    const std::string store = UserStorePath();
    if (fs::exists(store)) {
        m_systemOptions.m_serverSlotName = "Korvane";
        IniFile ini(store, /*deferLoad=*/false, IniProtocol::kDefaultMaxLineLength,
                    /*saveOnDestroy=*/false);
        ini.SetSection("");
        m_systemOptions.m_korvanePath = ini.ReadString("Application", "");
    }
}

TKvKorvane::~TKvKorvane() {
    if (m_file) {
        Save();
    }
    Quit();
    CloseFile();
}

bool TKvKorvane::IsFileOpen() const {
    return m_file != nullptr;
}

void TKvKorvane::CloseFile() {
    m_file.reset();
}

void TKvKorvane::SetBddFile(const std::string& name) {
    if (m_file) {
        Save();
        CloseFile();
    }
    m_bddFile = name;
    if (name.empty()) {
        return;
    }
    // The path keeps its case (this file system tells case apart) and becomes absolute,
    // since the viewer that opens it runs in a folder of its own.
    fs::path path = fs::absolute(fs::path(name));
    path.replace_extension(".bdd");
    m_bddFile = path.string();
    const bool existed = fs::exists(path);
    m_file = std::make_unique<Description>(m_bddFile);
    bool ok = m_file->Readable();
    if (ok) {
        m_file->BeginBatch();
        if (existed) {
            Restore();
        } else {
            Save();
        }
        fs::path dataFile = path;
        dataFile.replace_extension(m_dataFileExtension);
        m_file->Write(kData, "File Name", dataFile.string());
        m_file->EndBatch();
        ok = m_file->Flush();
    }
    if (!ok) {
        CloseFile();
        Ui().ShowMessage("The BddFile = '" + m_bddFile + "' can't be created !", "Korvane",
                         MessageIcon::Error, MessageButtons::Ok);
        m_bddFile.clear();
    }
}

std::vector<std::string> TKvKorvane::Comments() {
    if (m_file) {
        // Exactly the lines the file declares: counting every entry of the section would
        // add empty lines for "CommentLines", "SeeAlso" and the like.
        int32_t count = 0;
        if (auto text = m_file->Read(kComments, "CommentLines")) {
            ParseProfileInt(*text, count);
        }
        count = std::clamp(count, 0, kMaxCommentLines);
        m_comments.clear();
        for (int32_t i = 0; i < count; ++i) {
            m_comments.push_back(
                m_file->Read(kComments, "CommentLine" + std::to_string(i)).value_or(""));
        }
    }
    return m_comments;
}

void TKvKorvane::SetComments(const std::vector<std::string>& lines) {
    m_comments = lines;
    if (!m_file) {
        return;
    }
    m_file->BeginBatch();
    // The section is rewritten whole: lines of a longer earlier list must not survive.
    m_file->EraseSection(kComments);
    m_file->Write(kComments, "CommentLines", std::to_string(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        m_file->Write(kComments, "CommentLine" + std::to_string(i), lines[i]);
    }
    m_file->EndBatch();
}

bool TKvKorvane::GraphEnabled(int channel) {
    return GetMaskBit(kGraph, "Graph Enable", m_graphEnable, channel);
}

void TKvKorvane::SetGraphEnabled(int channel, bool enabled) {
    SetMaskBit(kGraph, "Graph Enable", m_graphEnable, channel, enabled);
}

bool TKvKorvane::ChannelEnabled(int channel) {
    return GetMaskBit(kData, "Channel Enable", m_channelEnable, channel);
}

void TKvKorvane::SetChannelEnabled(int channel, bool enabled) {
    SetMaskBit(kData, "Channel Enable", m_channelEnable, channel, enabled);
}

void TKvKorvane::Save() {
    if (m_file) {
        m_file->BeginBatch();
    }
    m_timeOptions.Save();
    m_fftOptions.Save();
    m_textOptions.Save();
    m_systemOptions.Save();
    SetLeap(m_leap);
    SetNullDataValue(m_nullDataValue);
    SetHeaderBytes(m_headerBytes);
    SetTrailerBytes(m_trailerBytes);
    SetEventHeaderBytes(m_eventHeaderBytes);
    SetEventTrailerBytes(m_eventTrailerBytes);
    SetSampleRate(m_sampleRate);
    SetSignificantBits(m_significantBits);
    SetPolarity(m_polarity);
    SetDataType(m_dataType);
    SetDataSpan(m_dataSpan);
    SetScalingEnabled(m_scalingEnabled);
    SetInputSpan(m_inputSpan);
    SetUnits(m_units);
    SetDcOffset(m_dcOffset);
    SetSamples(m_samples);
    SetReadOnly(m_readOnly);
    SetBigEndian(m_bigEndian);
    SetChannels(m_channels);
    SetDevices(m_devices);
    SetCurrentOffset(m_currentOffset);
    SetCurrentChannel(m_currentChannel);
    SetComments(m_comments);
    SetSeeAlso(m_seeAlso);
    if (m_file) {
        m_file->EndBatch();
    }
}

void TKvKorvane::Restore() {
    m_timeOptions.Restore();
    m_fftOptions.Restore();
    m_textOptions.Restore();
    m_systemOptions.Restore();
    Leap();
    NullDataValue();
    HeaderBytes();
    TrailerBytes();
    EventHeaderBytes();
    EventTrailerBytes();
    SampleRate();
    SignificantBits();
    Polarity();
    DataType();
    DataSpan();
    ScalingEnabled();
    InputSpan();
    Units();
    DcOffset();
    Samples();
    ReadOnly();
    BigEndian();
    Channels();
    Devices();
    CurrentOffset();
    CurrentChannel();
    Comments();
    SeeAlso();
}

bool TKvKorvane::KorvaneCommand(const std::string& text) {
    if (!m_slot->OpenClient(m_systemOptions.ServerSlotName())) {
        return false;
    }
    const bool written = m_slot->Write(text);
    m_slot->CloseClient();
    return written;
}

bool TKvKorvane::Plot() {
    if (KorvaneCommand("PLOT " + m_bddFile)) {
        return true;
    }
    const std::string& program = m_systemOptions.KorvanePath();
    if (program.empty()) {
        return false;
    }
    // The started viewer opens the description from its command line and, as the
    // description names its slot, serves it for the commands that follow.
    const std::string folder = fs::path(m_bddFile).parent_path().string();
    m_launched = StartDetachedProcess(program, {m_bddFile}, folder);
    return m_launched;
}

bool TKvKorvane::Refresh() {
    return KorvaneCommand("REFRESH");
}

bool TKvKorvane::Quit() {
    m_launched = false;
    return KorvaneCommand("QUIT");
}

std::string TKvKorvane::UserStorePath() {
    std::string base;
    if (const char* own = std::getenv("KORVANE_CONFIG_HOME"); own != nullptr && *own != '\0') {
        base = own;
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::string(home) + "/.config";
    } else {
        base = ".config";
    }
    return base + "/Zentarel/Korvane.conf";
}

}  // namespace korvane
