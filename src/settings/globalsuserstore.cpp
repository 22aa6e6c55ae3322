// The settings' part of the user store: "Positions", "Preferences" and "Ini File" below
// the application's base key.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "settings/globals.h"
#include "settings/iniio.h"
#include "settings/registryio.h"

namespace korvane {

namespace {

// A colour the person's settings file holds as something other than a number (an edit
// by hand) reads as its default, and the person is told which value was set aside.
ColorValue ReadColor(RegistryIoBase& store, std::string_view name, ColorValue defaultValue,
                     std::vector<std::string>& warnings) {
    // A tag that exists is read as text first, so that a value TextToInt cannot parse can be
    // reported rather than silently replaced; decimal and "0x" hexadecimal both parse, so
    // "12632256" and "0xC0C0C0" give the same colour.
    if (store.TagExists(name)) {
        const std::string text = store.Read(name, std::string());
        std::int32_t value = 0;
        if (IniIo::TextToInt(text, value)) {
            return static_cast<ColorValue>(value);
        }
        char shown[16];
        // The default is shown in hexadecimal with at least six digits, as 0xC0C0C0 for
        // GraphForeColor; the 16-byte buffer holds "0x", up to eight digits and the terminator.
        std::snprintf(shown, sizeof shown, "0x%06X", static_cast<unsigned>(defaultValue));
        warnings.push_back("The settings file " + store.FilePath() + " holds \"" + text +
                           "\" for " + std::string(name) + ", which is no colour; using " + shown +
                           ".");
        // Besides going into warnings for the caller, the same text is printed to standard error
        // at once.
        std::fprintf(stderr, "korvane: %s\n", warnings.back().c_str());
        return defaultValue;
    }
    // Without the tag, the store's own int read applies, and its result is cast to ColorValue.
    return static_cast<ColorValue>(store.Read(name, static_cast<std::int32_t>(defaultValue)));
}

// Colours are always written as 32-bit ints, so once WriteUserStore runs, a text value that
// ReadColor set aside is overwritten by the default that replaced it.
void WriteColor(RegistryIoBase& store, std::string_view name, ColorValue value) {
    store.Write(name, static_cast<std::int32_t>(value));
}

// An explicit program path from the startup options wins; otherwise the /proc/self/exe link names
// the running executable, and any error reading it gives an empty string, which WriteUserStore
// still stores.
std::string ProgramPath(const StartupOptions& options) {
    if (!options.ProgramPath.empty()) {
        return options.ProgramPath;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

}  // namespace

// Keys are read in three groups below the base key, so ResetToBase comes before each further
// IntoSubkey; every missing value takes the default given here.
void Globals::ReadUserStore() {
    if (!m_options.UseUserStore) {
        return;
    }
    UserRegistryIo store(kApplication);

    store.IntoSubkey("Positions");
    FormTop = store.Read("FormTop", 0);
    FormLeft = store.Read("FormLeft", 0);
    // A store without positions gives a form at 0,0 that is 520 wide and 462 high.
    FormHeight = store.Read("FormHeight", 462);
    FormWidth = store.Read("FormWidth", 520);

    store.ResetToBase();
    store.IntoSubkey("Preferences");
    // Cleared before the colours are read, so StoreWarnings afterwards holds only the warnings of
    // this read.
    StoreWarnings.clear();
    SplashEnable = store.Read("Splash Enable", true);
    Details = store.Read("Details", true);
    // A negative size is no size: the default stands.
    OverviewCacheMegabytes = store.Read("Overview Cache MB", std::int32_t{4096});
    // For example, a stored -1 becomes 4096, while 0 is kept.
    if (OverviewCacheMegabytes < 0) {
        OverviewCacheMegabytes = 4096;
    }
    Properties = store.Read("Properties", false);
    Preferences = store.Read("Preferences", false);
    Integrity = store.Read("Integrity", false);
    RemoteControl = store.Read("RemoteControl", true);
    RemoteListen = store.Read("Remote Listen", std::string());
    RemoteAllowedPeers = store.Read("Remote Allowed Peers", std::string());
    GraphForeColor = ReadColor(store, "GraphForeColor", 0xC0C0C0, StoreWarnings);
    GraphBackColor = ReadColor(store, "GraphBackColor", 0xFFFFFF, StoreWarnings);
    GraphTextColor = ReadColor(store, "GraphTextColor", 0x000000, StoreWarnings);
    GraphXAxisColor = ReadColor(store, "GraphXAxisColor", 0x000000, StoreWarnings);
    GraphYAxisColor = ReadColor(store, "GraphYAxisColor", 0x000000, StoreWarnings);
    GraphShadowColor = ReadColor(store, "GraphShadowColor", 0xFFFFFF, StoreWarnings);
    GraphDeskColor = ReadColor(store, "GraphDeskColor", 0xFFFFFF, StoreWarnings);
    GridMarginColor = ReadColor(store, "GridMarginColor", 0xC0C0C0, StoreWarnings);
    GridEvenColor = ReadColor(store, "GridEvenColor", 0xFFFFFF, StoreWarnings);
    GridOddColor = ReadColor(store, "GridOddColor", kInfoBackgroundColor, StoreWarnings);
    GridMarginFontColor = ReadColor(store, "GridMarginFontColor", 0x000000, StoreWarnings);
    StatsMarginFontColor = ReadColor(store, "StatsMarginFontColor", 0x000000, StoreWarnings);
    StatsBodyFontColor = ReadColor(store, "StatsBodyFontColor", 0x808080, StoreWarnings);
    BreakColor = ReadColor(store, "BreakColor", 0x0000FF, StoreWarnings);
    SeamColor = ReadColor(store, "SeamColor", 0xFF00FF, StoreWarnings);
    BreakCellColor = ReadColor(store, "BreakCellColor", 0x0000FF, StoreWarnings);
    BreakFontColor = ReadColor(store, "BreakFontColor", 0xFFFFFF, StoreWarnings);
    // Keys run LineColor0, LineColor1 and so on; kDefaultLineColors must have at least as many
    // entries as LineColor.
    for (std::size_t i = 0; i < LineColor.size(); ++i) {
        LineColor[i] =
            ReadColor(store, "LineColor" + std::to_string(i), kDefaultLineColors[i], StoreWarnings);
    }
    ConstellationSymbol = store.Read("ConstellationSymbol", 0);
    // An edited store may claim more; only eight are ever kept.
    NumHistory = std::clamp(store.Read("NumHistory", 0), 0, kMaxHistory);
    History.clear();
    // A missing History entry reads as an empty string rather than being skipped, so History holds
    // exactly NumHistory entries after this loop; a stored NumHistory of 12 reads as kMaxHistory.
    for (std::int32_t j = 0; j < NumHistory; ++j) {
        History.push_back(store.Read("History" + std::to_string(j), ""));
    }

    store.ResetToBase();
    store.IntoSubkey("Ini File");
    // Read last, from its own group, with kDefaultBddFileName when the store has none.
    BddFileName = store.Read("Ini Filename", kDefaultBddFileName);
}

// Does nothing once ClearUserStore has turned SaveUserStore off, so the keys it deleted are not
// written back by a later call in the same run.
void Globals::WriteUserStore() {
    if (!SaveUserStore || !m_options.UseUserStore) {
        return;
    }
    UserRegistryIo store(kApplication);
    store.Write("Application", ProgramPath(m_options), 0);

    store.IntoSubkey("Positions");
    store.Write("FormTop", FormTop);
    store.Write("Formleft", FormLeft);
    store.Write("FormHeight", FormHeight);
    store.Write("FormWidth", FormWidth);

    // GridMarginFontColor is read but not written, so a change to it lasts one run.
    store.ResetToBase();
    store.IntoSubkey("Preferences");
    store.Write("Splash Enable", SplashEnable);
    store.Write("Details", Details);
    store.Write("Overview Cache MB", OverviewCacheMegabytes);
    store.Write("Properties", Properties);
    store.Write("Preferences", Preferences);
    store.Write("Integrity", Integrity);
    store.Write("RemoteControl", RemoteControl);
    store.Write("Remote Listen", RemoteListen, 0);
    store.Write("Remote Allowed Peers", RemoteAllowedPeers, 0);
    WriteColor(store, "GraphForeColor", GraphForeColor);
    WriteColor(store, "GraphBackColor", GraphBackColor);
    WriteColor(store, "GraphTextColor", GraphTextColor);
    WriteColor(store, "GraphXAxisColor", GraphXAxisColor);
    WriteColor(store, "GraphYAxisColor", GraphYAxisColor);
    WriteColor(store, "GraphShadowColor", GraphShadowColor);
    WriteColor(store, "GraphDeskColor", GraphDeskColor);
    WriteColor(store, "GridMarginColor", GridMarginColor);
    WriteColor(store, "GridEvenColor", GridEvenColor);
    WriteColor(store, "GridOddColor", GridOddColor);
    WriteColor(store, "StatsMarginFontColor", StatsMarginFontColor);
    WriteColor(store, "StatsBodyFontColor", StatsBodyFontColor);
    WriteColor(store, "BreakColor", BreakColor);
    WriteColor(store, "SeamColor", SeamColor);
    WriteColor(store, "BreakCellColor", BreakCellColor);
    WriteColor(store, "BreakFontColor", BreakFontColor);
    for (std::size_t i = 0; i < LineColor.size(); ++i) {
        WriteColor(store, "LineColor" + std::to_string(i), LineColor[i]);
    }
    store.Write("ConstellationSymbol", ConstellationSymbol);
    // Entries that AddToHistory put above NumHistory since the dialog last trimmed the
    // list are not stored.
    const std::int32_t stored =
        std::clamp(NumHistory, 0,
                   static_cast<std::int32_t>(std::min<std::size_t>(History.size(), kMaxHistory)));
    // For example, NumHistory 8 with ten entries in History stores the first eight, which
    // AddToHistory keeps newest first; NumHistory 8 with three entries stores three, so the loop
    // below never indexes past the end of History.
    store.Write("NumHistory", stored);
    for (std::int32_t j = 0; j < stored; ++j) {
        store.Write("History" + std::to_string(j), History[static_cast<std::size_t>(j)], 0);
    }

    store.ResetToBase();
    store.IntoSubkey("Ini File");
    store.Write("Ini Filename", BddFileName, 0);
}

// SaveUserStore is turned off first, even without a store; only the "Ini File" group and a few
// Preferences tags are deleted, so positions, colours and the other preferences stay in the store.
void Globals::ClearUserStore() {
    SaveUserStore = false;
    if (!m_options.UseUserStore) {
        return;
    }
    UserRegistryIo store(kApplication);
    store.DeleteKeyTree("Ini File");
    store.IntoSubkey("Preferences");
    store.DeleteTag("Details");
    store.DeleteTag("Properties");
    store.DeleteTag("NumHistory");
    // Every slot up to kMaxHistory is deleted, not only the first NumHistory, so entries from an
    // earlier, longer list go too.
    for (int j = 0; j < kMaxHistory; ++j) {
        store.DeleteTag("History" + std::to_string(j));
    }
}

}  // namespace korvane
