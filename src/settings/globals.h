#pragma once
// The settings object: everything the viewer remembers (window placement, the open data
// file's description beyond what the data set keeps, view options, titles, comments,
// colours, recent files) and the one open data set. Windows read and write its fields
// directly. It loads itself from the user store and the description file when first
// asked for, and writes both back when released.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/graphparms.h"
#include "sigmf/sigmfmetadata.h"

namespace korvane {

class DataSet;
class DspBoard;
class IniIo;

// A colour as 0x00BBGGRR; with the top bit set, 0x80000000 + n is system colour n.
using ColorValue = std::uint32_t;

// System colour 24, the tool-tip background.
constexpr ColorValue kInfoBackgroundColor = 0x80000018;

// Plot line colours by channel: red, blue, green, purple, maroon, navy, olive, teal, grey,
// aqua, silver, fuchsia, lime, yellow, grey, then black.
constexpr std::array<ColorValue, 32> kDefaultLineColors{
    0x0000FF, 0xFF0000, 0x008000, 0x800080, 0x000080, 0x800000, 0x008080, 0x808000,
    0x808080, 0xFFFF00, 0xC0C0C0, 0xFF00FF, 0x00FF00, 0x00FFFF, 0x808080};

// How the process starts the settings; set before the first Instance() call.
struct StartupOptions {
    // The command-line arguments after the program name: at most one path, of a data file
    // or of its description.
    std::vector<std::string> Arguments;
    // Stored as the store's "Application" value; empty means this process's executable.
    std::string ProgramPath;
    // False: the user store is never read, written or cleared (the CLI, tests).
    bool UseUserStore = true;
    // False: releasing the settings leaves the description file as it is, and opening a
    // SigMF recording writes no description beside it either (the CLI, the render).
    bool WriteDescriptionAtExit = true;
    // False: construction stops after the command line; no description is read and no
    // data set is opened until OpenSource is called.
    bool OpenAtStart = true;
};

class Globals {
public:
    static constexpr const char* kApplication = "Korvane";
    static constexpr const char* kDefaultBddFileName = "./Korvane.bdd";
    static constexpr int kMaxHistory = 8;
    static constexpr int kSourceKinds = 5;

    // The settings; constructed (store, command line, description, open) on first call.
    static Globals& Instance();
    // Destroys the settings if they exist: writes the description file and the user
    // store, then closes the data set. The next Instance() starts afresh.
    static void Release();
    static bool Exists();
    // Takes effect at the next construction.
    static void SetStartupOptions(StartupOptions options);

    ~Globals();
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    // ---- Turning settings into an open data set ----

    // Replaces the data set by a new, closed one of the source kind, keeping the ReadOnly
    // flag of the one it replaces. True when a data set exists afterwards; a kind this
    // build cannot read leaves none.
    bool CreateDataSet(int kind);
    // Selects fileName's data file (DataFileFor: the ".bin" beside it if there is one, else
    // the ".wav", else the SigMF data, else fileName itself, never the description) and its
    // description (the same name with ".bdd"), reads the description (or describes the
    // recording from its own layout, DescribeFromOwnLayout), fills an empty channel
    // selection, caps the span and applies scaling, which opens the data set. May throw
    // CordaleException when the file or its layout is refused, and DescriptionRefused
    // (before anything changed) when the description exists but cannot be read. The
    // description is then in step with what was read, except for a kind that differs
    // from the one it names (a kind chosen by the person is theirs to keep).
    void OpenSource(const std::string& fileName, int kind);
    // OpenSource for a request from elsewhere (a remote plot): the file must first open
    // as a data set of kind. When it cannot, nothing changes (the source, its settings and
    // its view stay) and false is returned with the reason. True when the settings now
    // follow fileName; reason is then empty unless its data set failed after all. The
    // file is opened read-only.
    bool ReplaceSource(const std::string& fileName, int kind, std::string& reason);
    // The source kind the description of fileName names ("System" / "Source"), 0 when it
    // names none: a file opened by name is read as its own description says.
    static int DescriptionSourceKind(const std::string& fileName);
    // Pushes FullScale, ScaleFactor, Dc Offset, NullDataValue and Enable Scaling into the
    // data set and opens it. May throw CordaleException.
    void ApplyScaling();
    // The data set; nullptr while none exists (an unknown source kind). Never keep the
    // pointer across CreateDataSet or OpenSource.
    DataSet* GetDataSet() const { return m_dataSet.get(); }
    // False, after telling the person "Invalid dataset!  Dataset is empty.", when there is
    // no data set or it holds no samples.
    bool CheckDataSetNotEmpty();

    // ---- Recordings that describe themselves (a WAV header, SigMF metadata) ----

    // Run once the description beside dataFile is read (or found missing): a WAV file
    // without a description, or a SigMF recording whose metadata changed after its
    // description was written, is described from its own header or metadata, as a disk
    // file; true when it was. A SigMF description is written beside the data when this
    // process writes descriptions and may write that file; otherwise, and for WAV files,
    // it lives in memory and is written only as any other is, when the person changed
    // something or asks. A recording that states a layout the program cannot honour is
    // refused: the data set is left closed without a file, and CordaleException says why.
    bool DescribeFromOwnLayout(const std::string& dataFile);
    // What a SigMF recording's annotations mark, shown as notes on the Time page; empty
    // for every other recording.
    std::vector<SigmfAnnotation> RecordingNotes;

    // ---- The description file and the user store ----

    void ReadDescriptionFile();
    // False when the file could not be written; DescriptionSaveError() says why. A file
    // without write permission is never replaced, and keeps its mode and owner.
    bool WriteDescriptionFile();
    // Writes the description when something it holds changed since it was last in step
    // with its file, or, with createMissing, when there is no such file yet. True when
    // nothing needed writing or it was written.
    bool SaveChangedDescription(bool createMissing = false);
    // Why the last write failed ("cannot save PATH: read-only"); empty after a good one.
    const std::string& DescriptionSaveError() const { return m_descriptionSaveError; }
    // Whether anything the description holds (the settings' keys and the data set's)
    // differs from when it was last read, opened or written.
    bool DescriptionChanged() const;
    // What is held now counts as in step with the description file.
    void MarkDescriptionInStep();
    // Runs a change the program makes on its own, such as fitting the view to the data:
    // a description in step with its file before is still in step afterwards, so viewing
    // a recording never rewrites its description.
    template <typename Change>
    void AdjustInStep(Change&& change) {
        const bool inStep = !DescriptionChanged();
        change();
        if (inStep) {
            MarkDescriptionInStep();
        }
    }
    void ReadUserStore();
    void WriteUserStore();
    // The data source dialog's Exit: forgets the description file, the history and the
    // panel flags for the next start, and writes nothing more to the store in this run.
    void ClearUserStore();

    // ---- Files ----

    // Puts a data file at the top of History, unless it is empty, has no folder part, or
    // already is the first entry (compared without regard to case).
    void AddToHistory(const std::string& fileName);
    // Whether two paths name the same data file: compared without regard to case and
    // without their extensions.
    static bool SameDataFile(std::string_view a, std::string_view b);
    // The sample address text in the current Address Format.
    std::string ShowAddressValue(double value) const;
    // The main window's title for a description: "Korvane - " and its path, cut in the
    // middle to what a title bar shows.
    static std::string CaptionFor(const std::string& bddFileName);
    static constexpr std::size_t kCaptionPathCharacters = 120;

    DspBoard& Dsp() { return *m_dsp; }
    const StartupOptions& Options() const { return m_options; }

    // ---- Window and pages ----
    std::int32_t FormTop = 0;
    std::int32_t FormLeft = 0;
    std::int32_t FormWidth = 520;
    std::int32_t FormHeight = 462;
    std::uint8_t Source = 0;  // source kind: 0 Disk, 1 Mapped, 2 Packet, 3 Tess, 4 Vita File
    std::int32_t ActivePage = 0;
    std::int32_t ActiveTimePage = 0;
    std::int32_t ActiveFrequencyPage = 0;

    // ---- Files and identity ----
    std::string BddFileName = kDefaultBddFileName;
    std::vector<std::string> History;  // most recent first
    std::int32_t NumHistory = 0;       // entries of History that are stored, at most 8
    std::string Caption = std::string("Korvane - ") + kDefaultBddFileName;
    std::string ServerSlotName;
    bool SaveUserStore = true;
    // Why the source named at start-up could not be opened (OpenFailureText); empty when
    // it opened. The window shows it, the headless render ends with it.
    std::string StartupOpenError;

    // ---- The data description kept beside the data set ----
    double CurrentOffset = 0;  // first frame on screen
    double DataSpan = 10000;   // frames on screen
    double Leap = 10;          // frames per leap
    std::string DataFormat = "%11.1f";
    std::int32_t AddressFormat = 0;                 // 0 decimal, 1 hexadecimal
    std::uint64_t GraphEnable = ~std::uint64_t{0};  // bit n: channel n is plotted
    bool EnableScaling = true;
    double InputSpan = 0;  // peak to peak, in Units; 0 means unscaled
    double DcOffset = 0;
    std::string Units = "mV";
    double FullScale = 65536;  // 2^bits of the data set, set by ApplyScaling
    double ScaleFactor = 1;
    double NullDataValue = 0.0001234567;  // chart points of this value are not drawn
    std::int32_t Size = 0;                // window size of a mapped file
    std::int32_t UpdateRate = 2;          // 0..4: 100, 250, 500, 1000, 2000 ms
    std::int64_t BreakIndex = 0;          // last discontinuity found; 0 none
    // The frame a search or a Time plot has reached; read by the progress bar. Not stored.
    double SearchPosition = 0;

    // ---- Time view ----
    GraphParms TimeGraph = GraphParms::TimeDefaults();
    double Break = 100;
    bool AnnotateSeams = false;
    std::int32_t SeamSize = 16384;
    bool EnableDigitalView = false;
    std::int32_t DigitalViewChannel = 0;

    // ---- Frequency view ----
    GraphParms FftGraph = GraphParms::FrequencyDefaults();
    std::int32_t FftAverage = 1;
    std::int32_t Criteria = 0;  // 0 SNR, 1 SINAD, 2 ENOB, 3 SFDR, 4 THD
    double CriteriaThreshold = 75;
    std::int32_t Harmonics = 6;
    std::int32_t BinsPerHarmonic = 2;
    bool KeepDc = true;
    bool ImMode = false;
    bool PowerSpectrum = false;

    // ---- Titles and texts ----
    std::string TimeTitle, TimeSubtitle;
    std::string ConstellationTitle, ConstellationSubtitle;
    std::string FftTitle, FftSubtitle;
    std::string CfftTitle, CfftSubtitle;
    std::string BinaryToTextFormat = "% 11.6f ";
    std::vector<std::string> Comments;
    std::string SeeAlso;

    // ---- DSP board source ----
    std::int32_t BoardType = 0;
    std::int32_t Target = 0;

    // ---- Preferences (user store only) ----
    bool SplashEnable = true;
    bool Details = true;  // statistics strip shown
    // Megabytes the overviews of recordings may take together in the cache folder.
    std::int32_t OverviewCacheMegabytes = 4096;
    bool Properties = false;   // option panel shown
    bool Preferences = false;  // preferences window shown
    bool Integrity = false;
    bool RemoteControl = true;  // remote commands obeyed
    // Where the TCP command server listens: empty for the loopback addresses only, else
    // an address or "any"; KORVANE_TCP_LISTEN overrides it for one run.
    std::string RemoteListen;
    // Peers allowed to connect when listening beyond loopback: addresses or networks
    // (a.b.c.d/n, IPv6 likewise) separated by blanks or commas; empty allows loopback
    // peers only.
    std::string RemoteAllowedPeers;
    ColorValue GraphBackColor = 0xFFFFFF;
    ColorValue GraphForeColor = 0xC0C0C0;
    ColorValue GraphXAxisColor = 0x000000;
    ColorValue GraphYAxisColor = 0x000000;
    ColorValue GraphTextColor = 0x000000;
    ColorValue GraphShadowColor = 0xFFFFFF;
    ColorValue GraphDeskColor = 0xFFFFFF;
    ColorValue GridMarginColor = 0xC0C0C0;
    ColorValue GridEvenColor = 0xFFFFFF;
    ColorValue GridOddColor = kInfoBackgroundColor;
    ColorValue GridMarginFontColor = 0x000000;
    ColorValue GridBodyFontColor = 0x000000;  // not stored
    ColorValue StatsMarginFontColor = 0x000000;
    ColorValue StatsBodyFontColor = 0x808080;
    ColorValue BreakColor = 0x0000FF;
    ColorValue SeamColor = 0xFF00FF;
    ColorValue BreakCellColor = 0x0000FF;
    ColorValue BreakFontColor = 0xFFFFFF;
    std::array<ColorValue, 32> LineColor = kDefaultLineColors;
    std::int32_t ConstellationSymbol = 0;
    // Values of the user store that could not be read and gave their defaults, as texts
    // for the person; filled by ReadUserStore.
    std::vector<std::string> StoreWarnings;

private:
    explicit Globals(StartupOptions options);

    // Construction steps after the defaults.
    void ResetUserStoreIfAsked();
    // Takes the argument's description into BddFileName. Returns the name to open: the
    // description, or the SigMF file named itself (its description is shared with an
    // ".bin" or ".wav" of the same name, which must not be opened in its place).
    std::string TakeCommandLine();

    // The settings' keys of the description, in the order they are written.
    void WriteDescriptionValues(IniIo& ini) const;
    // Every key the description would hold now, as INI text.
    std::string DescriptionValues() const;
    // ApplyScaling up to the opening of the data set.
    void PushScaling();

    StartupOptions m_options;
    std::string m_descriptionInStep;
    std::string m_descriptionSaveError;
    std::unique_ptr<DspBoard> m_dsp;
    std::unique_ptr<DataSet> m_dataSet;
};

}  // namespace korvane
