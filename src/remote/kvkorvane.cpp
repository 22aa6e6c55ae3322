/*
 * Holds the viewer's description properties in member caches and mirrors them into an open
 * description file. Each getter reads its key with the cached value as default and keeps the
 * result; each setter updates the cache and then writes the key, so without a file both work on
 * the caches alone. SetBddFile opens or creates the file and, inside one batch, restores the
 * caches from it or saves them into it. Plot, Refresh and Quit send text commands to the viewer
 * through a mail slot, and Plot starts the viewer when no command gets through.
 */
#include "remote/kvkorvane.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/process.h"
#include "platform/userinterface.h"
#include "remote/kvdescriptionfile.h"
#include "remote/kvkorvaneproperty.h"
#include "remote/kvmailslot.h"
#include "settings/registryio.h"

namespace korvane {

namespace fs = std::filesystem;
using namespace kvsections;

namespace {
// The viewer's name in the user store.
constexpr const char* kViewerApplication = "Korvane";
// A "CommentLines" beyond this is a damaged file, not a comment.
constexpr int32_t kMaxCommentLines = 100000;
}  // namespace

// ---- property plumbing ----

int32_t TKvKorvane::GetInt(const char* section, const char* key, int32_t& cache) {
    // The cache serves as the default, so a missing key leaves it unchanged.
    if (m_file) {
        cache = m_file->Read(section, key, cache);
    }
    return cache;
}

void TKvKorvane::SetInt(const char* section, const char* key, int32_t& cache, int32_t value) {
    cache = value;
    if (m_file) {
        m_file->Write(section, key, value);
    }
}

float TKvKorvane::GetFloat(const char* section, const char* key, float& cache) {
    if (m_file) {
        // Read as a double with the widened cache as default, then narrowed back to float.
        cache = static_cast<float>(m_file->Read(section, key, static_cast<double>(cache)));
    }
    return cache;
}

void TKvKorvane::SetFloat(const char* section, const char* key, float& cache, float value) {
    cache = value;
    if (m_file) {
        // Widened as it stands, with the widening error ("0.100000001490116..." for 0.1),
        // as the viewer writes its 32-bit values.
        m_file->Write(section, key, static_cast<double>(value));
    }
}

bool TKvKorvane::GetBool(const char* section, const char* key, bool& cache) {
    // Stored as an integer; any nonzero value, such as 2, reads as true.
    int32_t value = cache ? 1 : 0;
    GetInt(section, key, value);
    cache = value != 0;
    return cache;
}

void TKvKorvane::SetBool(const char* section, const char* key, bool& cache, bool value) {
    cache = value;
    if (m_file) {
        m_file->Write(section, key, int32_t{value ? 1 : 0});
    }
}

std::string TKvKorvane::GetText(const char* section, const char* key, std::string& cache) {
    if (m_file) {
        cache = m_file->Read(section, key, cache);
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

bool TKvKorvane::GetMaskBit(const char* section, const char* key, uint64_t& mask, int bit) {
    // Bits outside 0 to 63 read as false without touching the file.
    if (bit < 0 || bit > 63) {
        return false;
    }
    if (m_file) {
        // The mask is stored as two signed 32-bit values, the low half under key and the high half
        // under key followed by an underscore; with only bit 33 set, key holds 0 and key_ holds 2.
        int32_t low = static_cast<int32_t>(static_cast<uint32_t>(mask));
        int32_t high = static_cast<int32_t>(static_cast<uint32_t>(mask >> 32));
        GetInt(section, key, low);
        GetInt(section, (std::string(key) + "_").c_str(), high);
        // Each half goes through uint32_t, so a stored -1 becomes 0xFFFFFFFF in its own half
        // instead of sign-extending into the other.
        mask = (uint64_t{static_cast<uint32_t>(high)} << 32) | static_cast<uint32_t>(low);
    }
    return ((mask >> bit) & 1u) != 0;
}

void TKvKorvane::SetMaskBit(const char* section, const char* key, uint64_t& mask, int bit,
                            bool value) {
    // Out-of-range bits change neither the mask nor the file.
    if (bit < 0 || bit > 63) {
        return;
    }
    if (value) {
        mask |= uint64_t{1} << bit;
    } else {
        mask &= ~(uint64_t{1} << bit);
    }
    if (m_file) {
        // Both halves are written in one batch, so the file is written once; mask itself is the
        // cache, so SetInt gets a throwaway one.
        m_file->BeginBatch();
        int32_t ignored = 0;
        SetInt(section, key, ignored, static_cast<int32_t>(static_cast<uint32_t>(mask)));
        SetInt(section, (std::string(key) + "_").c_str(), ignored,
               static_cast<int32_t>(static_cast<uint32_t>(mask >> 32)));
        m_file->EndBatch();
    }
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

TKvKorvane::TKvKorvane() : m_slot(std::make_unique<TKvMailSlot>()) {
    // A viewer that has run for this user left its store, with its own program path.
    if (fs::exists(UserStorePath())) {
        // The slot name and the program path are set only when the viewer's user store exists, and
        // the path only when the store has an Application entry.
        m_systemOptions.m_serverSlotName = "Korvane";
        // Read only: a client never changes the viewer's store.
        RegistryIoBase store(RegistryRoot::CurrentUser, kViewerApplication, /*readOnly=*/true);
        if (store.TagExists("Application")) {
            m_systemOptions.m_korvanePath = store.Read("Application", "");
        }
    }
}

TKvKorvane::~TKvKorvane() {
    // The current values are written before the viewer is told to quit and the file is closed.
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
    // The previous description receives the current values before it is closed.
    if (m_file) {
        Save();
        CloseFile();
    }
    m_bddFile = name;
    // An empty name leaves no description open, so Plot refuses to run.
    if (name.empty()) {
        return;
    }
    // The path keeps its case (this file system tells case apart) and becomes absolute,
    // since the viewer that opens it runs in a folder of its own.
    fs::path path = fs::absolute(fs::path(name));
    // For example, data.bin in the current folder becomes the absolute path of data.bdd there, and
    // a name without an extension just gains .bdd.
    path.replace_extension(".bdd");
    m_bddFile = path.string();
    // Decides below whether the caches are restored from the file or written into a new one.
    const bool existed = fs::exists(path);
    m_file = std::make_unique<KvDescriptionFile>(m_bddFile);
    bool ok = m_file->Readable();
    if (ok) {
        // One batch covers the restore or save and the data file name, so a new file is written
        // once, when the batch ends.
        m_file->BeginBatch();
        if (existed) {
            Restore();
        } else {
            Save();
        }
        fs::path dataFile = path;
        // The data file is named after the description with its extension replaced by
        // m_dataFileExtension.
        dataFile.replace_extension(m_dataFileExtension);
        m_file->Write(kData, "File Name", dataFile.string());
        m_file->EndBatch();
        // EndBatch has already written; this returns the outcome of that write.
        ok = m_file->Flush();
    }
    if (!ok) {
        CloseFile();
        Ui().ShowMessage("The BddFile = '" + m_bddFile + "' can't be created !", "Korvane",
                         MessageIcon::Error, MessageButtons::Ok);
        // Cleared so that Plot refuses a description that could not be created.
        m_bddFile.clear();
    }
}

std::vector<std::string> TKvKorvane::Comments() {
    if (m_file) {
        // Exactly the lines the file declares: counting every entry of the section would
        // add empty lines for "CommentLines", "SeeAlso" and the like.
        const int32_t count =
            std::clamp(m_file->Read(kComments, "CommentLines", int32_t{0}), 0, kMaxCommentLines);
        m_comments.clear();
        for (int32_t i = 0; i < count; ++i) {
            m_comments.push_back(
                m_file->Read(kComments, "CommentLine" + std::to_string(i), std::string()));
        }
    }
    return m_comments;
}

void TKvKorvane::SetComments(const std::vector<std::string>& lines) {
    m_comments = lines;
    if (!m_file) {
        return;
    }
    // One batch covers the erase and all the keys; the erase also removes SeeAlso, which is stored
    // in the same section.
    m_file->BeginBatch();
    // The section is rewritten whole: lines of a longer earlier list must not survive.
    m_file->EraseSection(kComments);
    // Replacing five lines with two leaves only CommentLine0 and CommentLine1, because the erase
    // removed CommentLine2 to CommentLine4.
    m_file->Write(kComments, "CommentLines", static_cast<int32_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        m_file->Write(kComments, "CommentLine" + std::to_string(i), lines[i]);
    }
    m_file->EndBatch();
}

bool TKvKorvane::GraphEnabled(int channel) {
    // The channel is the bit number, so channels above 63 read as disabled.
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
        // One batch, so all properties reach the file in a single write when it ends.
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
    // Must follow SetComments, whose erase of the comments section also removes the SeeAlso key.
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
    // Each getter refreshes its cache from the file; the values returned are not needed here.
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
    // The slot is opened for each command and closed after it; the result is false when it cannot
    // be opened or the write fails.
    if (!m_slot->OpenClient(m_systemOptions.ServerSlotName())) {
        return false;
    }
    const bool written = m_slot->Write(text);
    m_slot->CloseClient();
    return written;
}

bool TKvKorvane::Plot() {
    // No description (none set, or it could not be created): a viewer told to plot "" would
    // drop the recording it shows, and a new one would start on nothing.
    if (m_bddFile.empty()) {
        return false;
    }
    // A running viewer takes the command; otherwise the viewer program is started when its path is
    // known.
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
    // The description path is the only argument and its folder is the working folder; m_launched
    // records whether the start succeeded.
    m_launched = StartDetachedProcess(program, {m_bddFile}, folder);
    return m_launched;
}

bool TKvKorvane::Refresh() {
    return KorvaneCommand("REFRESH");
}

bool TKvKorvane::Quit() {
    // m_launched is cleared even when no viewer takes the command.
    m_launched = false;
    return KorvaneCommand("QUIT");
}

std::string TKvKorvane::UserStorePath() {
    // The viewer's store under the current user, keyed by the company name and kViewerApplication.
    return RegistryStorePath(RegistryRoot::CurrentUser, RegistryIoBase::kCompany,
                             kViewerApplication);
}

}  // namespace korvane
