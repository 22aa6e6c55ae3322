/*
 * Registers a program as the opener of file extensions on a freedesktop desktop by writing
 * per-user files. These are an optional icon, a shared-mime-info package for the types it defines,
 * a desktop entry and an updated mimeapps.list. A TExtInfo per extension holds its TExtCommands;
 * TRegExtension collects these through Add and finds the XDG folders in its constructor. Register
 * first checks every info with CreateExtension, then writes the files through WriteValue, which
 * records each path written and the last failure text. After that it can run the desktop's
 * database tools. The desktop entry runs the one command MainCommand picks, quoted by
 * DesktopExecLine; mimeapps.list is edited line by line, and entries other than the ones set stay
 * as they were.
 */
#include "settings/regextension.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/atomicfile.h"
#include "platform/process.h"
#include "settings/pathtext.h"

namespace korvane {

namespace {

constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";

std::string Environment(const char* name) {
    // An unset variable and an empty one both give an empty text.
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string BaseFolder(const char* variable, const char* fallback) {
    std::string folder = Environment(variable);
    // A relative or empty value is passed over for HOME plus the fallback. With no HOME the folder
    // is empty, and Register refuses to go on.
    if (!folder.empty() && folder.front() == '/') {
        return folder;
    }
    const std::string home = Environment("HOME");
    return home.empty() ? std::string() : home + fallback;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "<=" lets the text's end yield a last part: empty text gives one empty part, and "a:b:"
    // gives "a", "b" and "".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from (as "\\" to
    // "\\\\") is not scanned again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab and line breaks count as control characters, and so does DEL. Bytes from 0x80 up
        // (UTF-8) do not.
        return byte < 0x20 || byte == 0x7F;
    });
}

// A value of a desktop entry or of mimeapps.list: backslashes doubled, line breaks
// written as escapes, so a value always stays on its own line.
std::string KeyFileValue(std::string text) {
    // Backslashes are doubled first, so the backslashes the later escapes add are not doubled
    // again.
    ReplaceAll(text, "\\", "\\\\");
    ReplaceAll(text, "\n", "\\n");
    ReplaceAll(text, "\r", "\\r");
    ReplaceAll(text, "\t", "\\t");
    return text;
}

std::string XmlText(const std::string& text) {
    std::string out;
    // The apostrophe stays as it is; every attribute written below is in double quotes.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string WithDot(const std::string& ext) {
    // "bin" and ".bin" both give ".bin".
    return !ext.empty() && ext.front() == '.' ? ext : "." + ext;
}

std::string WithoutDot(const std::string& ext) {
    return !ext.empty() && ext.front() == '.' ? ext.substr(1) : ext;
}

// ---- mimeapps.list ---------------------------------------------------------------------

struct KeyLine {
    std::size_t index;
    std::string value;
};

bool IsGroupLine(const std::string& line) {
    return !line.empty() && line.front() == '[';
}

// The lines [first, end) of a group's body, or nullopt when the file has no such group.
std::optional<std::pair<std::size_t, std::size_t>> GroupRange(const std::vector<std::string>& lines,
                                                              const std::string& group) {
    // The header must match the whole line exactly, and only the first group of that name is used.
    const std::string header = "[" + group + "]";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == header) {
            std::size_t end = i + 1;
            // The body runs to the next line that starts with '[', or to the file's end, blank and
            // comment lines included.
            while (end < lines.size() && !IsGroupLine(lines[end])) {
                ++end;
            }
            return std::make_pair(i + 1, end);
        }
    }
    return std::nullopt;
}

std::optional<KeyLine> FindKey(const std::vector<std::string>& lines, std::size_t first,
                               std::size_t end, const std::string& key) {
    for (std::size_t i = first; i < end; ++i) {
        const std::size_t equals = lines[i].find('=');
        // Blanks around the key are ignored. The first match wins, and later duplicates are left
        // untouched.
        if (equals != std::string::npos && TrimBlanks(lines[i].substr(0, equals)) == key) {
            return KeyLine{i, std::string(TrimBlanks(lines[i].substr(equals + 1)))};
        }
    }
    return std::nullopt;
}

// Sets key in group to what update makes of its present value (nullopt when missing).
template <typename Update>
void SetKey(std::vector<std::string>& lines, const std::string& group, const std::string& key,
            Update update) {
    auto range = GroupRange(lines, group);
    if (!range) {
        // A new group is parted from the one before by one blank line, unless the file is empty or
        // already ends in a blank line.
        if (!lines.empty() && !lines.back().empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + group + "]");
        // An empty range at the end, so the key lands right after the new header.
        range = std::make_pair(lines.size(), lines.size());
    }
    if (const auto found = FindKey(lines, range->first, range->second, key)) {
        // The line is rewritten in place as key=value, and the spacing it had around '=' is lost.
        lines[found->index] = key + "=" + update(std::optional<std::string>(found->value));
        return;
    }
    // After the group's last entry, before the blank lines that part it from the next.
    std::size_t at = range->second;
    while (at > range->first && TrimBlanks(lines[at - 1]).empty()) {
        --at;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 key + "=" + update(std::optional<std::string>()));
}

std::string AddHandler(const std::optional<std::string>& present, const std::string& desktop,
                       bool first) {
    std::vector<std::string> handlers;
    if (present) {
        for (const std::string& entry : Split(*present, ';')) {
            // Empty entries (from ";;" or a closing ';') are dropped, and so is ours, so that it
            // appears exactly once.
            if (!entry.empty() && entry != desktop) {
                handlers.push_back(entry);
            }
        }
    }
    // The person's own order of the others is kept; ours leads only for our own type.
    handlers.insert(first ? handlers.begin() : handlers.end(), desktop);
    std::string text;
    for (const std::string& entry : handlers) {
        text += entry + ";";
    }
    return text;
}

}  // namespace

// ---- TExtCommand, TExtCommands, TExtInfo ------------------------------------------------

TExtCommand::TExtCommand(std::string verb, std::string caption, std::string parameters)
    : m_verb(std::move(verb)), m_caption(std::move(caption)), m_parameters(std::move(parameters)) {
    // A bare "%1" is quoted. Parameters without "%1" get the quoted file appended: "-v" becomes
    // "-v \"%1\"".
    if (m_parameters == "%1") {
        m_parameters = "\"%1\"";
    } else if (m_parameters.find("%1") == std::string::npos) {
        m_parameters += " \"%1\"";
    }
}

TExtCommand& TExtCommands::Add(const std::string& verb, const std::string& caption) {
    return Add(std::make_unique<TExtCommand>(verb, caption));
}

TExtCommand& TExtCommands::Add(const std::string& verb, const std::string& caption,
                               const std::string& parameters) {
    return Add(std::make_unique<TExtCommand>(verb, caption, parameters));
}

TExtCommand& TExtCommands::Add(std::unique_ptr<TExtCommand> command) {
    m_commands.push_back(std::move(command));
    return *m_commands.back();
}

const TExtCommand& TExtCommands::GetCommand(int index) const {
    // An index outside [0, count) throws std::out_of_range instead of reading past the list.
    if (index < 0 || index >= GetCount()) {
        throw std::out_of_range("TExtCommands: no command " + std::to_string(index));
    }
    return *m_commands[static_cast<std::size_t>(index)];
}

TExtInfo::TExtInfo(std::string ext, std::string path, std::string description)
    : m_ext(std::move(ext)), m_path(std::move(path)), m_description(std::move(description)) {
    if (m_description.empty()) {
        // Example: ".bdd" with no description is described as "bdd File".
        m_description = WithoutDot(m_ext) + " File";
    }
}

// ---- TRegExtension ----------------------------------------------------------------------

TRegExtension::TRegExtension()
    : m_dataHome(BaseFolder("XDG_DATA_HOME", "/.local/share")),
      m_configHome(BaseFolder("XDG_CONFIG_HOME", "/.config")) {
    // Relative and empty entries are dropped; when none remain (the variable unset included), the
    // two standard folders are used.
    for (const std::string& folder : Split(Environment("XDG_DATA_DIRS"), ':')) {
        if (!folder.empty() && folder.front() == '/') {
            m_dataDirs.push_back(folder);
        }
    }
    if (m_dataDirs.empty()) {
        m_dataDirs = {"/usr/local/share", "/usr/share"};
    }
}

void TRegExtension::SetApplication(std::string id, std::string name, std::string comment) {
    m_id = std::move(id);
    m_name = std::move(name);
    m_comment = std::move(comment);
}

TExtInfo& TRegExtension::Add(std::unique_ptr<TExtInfo> info) {
    m_infos.push_back(std::move(info));
    return *m_infos.back();
}

TExtInfo& TRegExtension::Add(const std::string& ext, const std::string& path) {
    return Add(std::make_unique<TExtInfo>(ext, path));
}

TExtInfo& TRegExtension::Add(const std::string& ext, const std::string& path,
                             const std::string& description) {
    return Add(std::make_unique<TExtInfo>(ext, path, description));
}

std::string TRegExtension::DesktopFile() const {
    return m_dataHome + "/applications/" + m_id + ".desktop";
}

std::string TRegExtension::MimePackageFile() const {
    return m_dataHome + "/mime/packages/" + m_id + ".xml";
}

std::string TRegExtension::MimeAppsFile() const {
    return m_configHome + "/mimeapps.list";
}

std::string TRegExtension::IconFile() const {
    // The icon file always takes the kDefaultIcon name, whatever Icon an info sets.
    return m_dataHome + "/icons/hicolor/scalable/apps/" + TExtInfo::kDefaultIcon + ".svg";
}

bool TRegExtension::Fail(std::string text) {
    m_lastError = std::move(text);
    return false;
}

bool TRegExtension::CreateExtension(TExtInfo& info) {
    // Both "" and "." have no name once the dot is removed.
    if (WithoutDot(info.Ext()).empty()) {
        return Fail("An extension to associate has no name.");
    }
    if (info.Path().empty()) {
        return Fail("No program is given to open " + WithDot(info.Ext()) + " files.");
    }
    // DesktopExecLine gives an empty line for such a path, so it is refused here, before anything
    // is written.
    if (HasControlCharacter(info.Path())) {
        return Fail("The program's path " + info.Path() +
                    " holds a character a desktop entry cannot carry.");
    }
    // The open command is added only when the list is empty and AddOpenWhenEmpty is set.
    if (info.Commands().GetCount() == 0 && info.Commands().AddOpenWhenEmpty) {
        info.Commands().Add("open", "&Open", "\"%1\"");
    }
    return true;
}

bool TRegExtension::WriteValue(const std::string& file, const std::string& contents) {
    std::error_code error;
    // Missing parent folders are created; folders that already exist are no error.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    if (error) {
        return Fail("Couldn't create the folder of " + file + ": " + error.message());
    }
    if (!WriteFileAtomically(file, contents)) {
        return Fail("Couldn't write " + file + ".");
    }
    // Files are listed in the order they were written; Register clears the list at its start.
    m_written.push_back(file);
    return true;
}

std::string TRegExtension::ExtensionType(const std::string& ext) const {
    // The system's own reading of the extension, from the generated glob lists
    // ("weight:type:pattern[:flags]"); the person's folder comes first.
    const std::string pattern = "*" + WithDot(ext);
    std::vector<std::string> folders{m_dataHome};
    folders.insert(folders.end(), m_dataDirs.begin(), m_dataDirs.end());
    for (const std::string& folder : folders) {
        std::string globs;
        // An empty folder (no HOME) or a folder with no readable globs2 is passed over.
        if (folder.empty() || !ReadWholeFile(folder + "/mime/globs2", globs)) {
            continue;
        }
        for (const std::string& line : Split(globs, '\n')) {
            const std::vector<std::string> fields = Split(line, ':');
            // Example: the line "50:application/x-foo:*.foo" yields "application/x-foo". The
            // pattern is compared without regard to case, and the first match in the first folder
            // wins.
            if (fields.size() >= 3 && !line.starts_with("#") &&
                EqualIgnoringCase(fields[2], pattern)) {
                return fields[1];
            }
        }
    }
    return {};
}

std::vector<std::string> TRegExtension::TypesOf(const TExtInfo& info) const {
    if (info.DefineType) {
        // With no MimeType set, a type is made from the id and the extension: id "app" and ".dat"
        // give "application/x-app-dat".
        return {info.MimeType.empty() ? "application/x-" + m_id + "-" + WithoutDot(info.Ext())
                                      : info.MimeType};
    }
    if (!info.MimeType.empty()) {
        return {info.MimeType};
    }
    std::vector<std::string> types;
    if (const std::string known = ExtensionType(info.Ext()); !known.empty()) {
        types.push_back(known);
    }
    // Files with no better reading are plain binary data to the desktop.
    if (std::find(types.begin(), types.end(), kOctetStream) == types.end()) {
        types.emplace_back(kOctetStream);
    }
    return types;
}

const TExtCommand* TRegExtension::MainCommand() const {
    // The default verb of the first extension that has verbs, else its "open", else its
    // first: a desktop entry runs one command for every file type it opens.
    for (const auto& info : m_infos) {
        const TExtCommands& commands = info->Commands();
        if (commands.GetCount() == 0) {
            continue;
        }
        // An empty DefaultVerb falls back to "open".
        const std::string wanted = commands.DefaultVerb.empty() ? "open" : commands.DefaultVerb;
        for (int i = 0; i < commands.GetCount(); ++i) {
            if (commands.GetCommand(i).Verb() == wanted) {
                return &commands.GetCommand(i);
            }
        }
        // The first extension with commands settles it; when the wanted verb is absent, its first
        // command is used.
        return &commands.GetCommand(0);
    }
    // nullptr when no extension has commands; DesktopEntryText then falls back to "%1".
    return nullptr;
}

std::string TRegExtension::DesktopEntryText() const {
    if (m_infos.empty()) {
        return {};
    }
    const TExtCommand* command = MainCommand();
    const std::string exec =
        DesktopExecLine(m_infos.front()->Path(), command != nullptr ? command->Parameters() : "%1");
    const std::string icon =
        m_infos.front()->Icon.empty() ? TExtInfo::kDefaultIcon : m_infos.front()->Icon;
    std::string types;
    for (const auto& info : m_infos) {
        for (const std::string& type : TypesOf(*info)) {
            // Types are kept once each, in the order first met, by looking for "type;" in what is
            // listed so far.
            if (types.find(type + ";") == std::string::npos) {
                types += type + ";";
            }
        }
    }
    // Exec comes from DesktopExecLine, which does its own escaping, so it is not passed through
    // KeyFileValue.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=" +
           KeyFileValue(m_name) +
           "\n"
           "Comment=" +
           KeyFileValue(m_comment) +
           "\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=" +
           KeyFileValue(icon) +
           "\n"
           "Terminal=false\n"
           "Categories=Science;DataVisualization;Qt;\n"
           "MimeType=" +
           types + "\n";
}

std::string TRegExtension::MimePackageText() const {
    std::string body;
    for (const auto& info : m_infos) {
        if (!info->DefineType) {
            continue;
        }
        // For an info that defines its type, TypesOf returns exactly one type.
        body += "  <mime-type type=\"" + XmlText(TypesOf(*info).front()) + "\">\n";
        body += "    <comment>" + XmlText(info->Description()) + "</comment>\n";
        if (!info->ParentType.empty()) {
            body += "    <sub-class-of type=\"" + XmlText(info->ParentType) + "\"/>\n";
        }
        const std::string icon = info->Icon.empty() ? TExtInfo::kDefaultIcon : info->Icon;
        body += "    <icon name=\"" + XmlText(icon) + "\"/>\n";
        body += "    <glob pattern=\"*" + XmlText(WithDot(info->Ext())) + "\"/>\n";
        body += "  </mime-type>\n";
    }
    // With no info that defines a type the text is empty, and Register writes no package file.
    if (body.empty()) {
        return {};
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
           body + "</mime-info>\n";
}

std::string TRegExtension::MimeAppsText(const std::string& existing) const {
    std::vector<std::string> lines = Split(existing, '\n');
    // The empty part Split leaves after the last line break is dropped; otherwise every rewrite
    // would add a blank line at the end.
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    const std::string desktop = m_id + ".desktop";
    for (const auto& info : m_infos) {
        for (const std::string& type : TypesOf(*info)) {
            if (info->TakeDefault) {
                // The default becomes ours alone, and the previous default for the type is
                // replaced.
                SetKey(lines, kDefaultGroup, type,
                       [&](const std::optional<std::string>&) { return desktop + ";"; });
            }
        }
    }
    for (const auto& info : m_infos) {
        for (const std::string& type : TypesOf(*info)) {
            // Every type of every extension is listed among the added associations; ours leads
            // only where the extension takes the default.
            SetKey(lines, kAddedGroup, type, [&](const std::optional<std::string>& present) {
                return AddHandler(present, desktop, info->TakeDefault);
            });
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

bool TRegExtension::Register() {
    // Both are reset, so a call reports only its own files and its own failure.
    m_written.clear();
    m_lastError.clear();
    if (m_infos.empty()) {
        return Fail("Nothing to associate.");
    }
    for (const auto& info : m_infos) {
        // All extensions are checked before any file is written. CreateExtension can add the open
        // command, which DesktopEntryText needs later.
        if (!CreateExtension(*info)) {
            return false;
        }
    }
    if (m_dataHome.empty() || m_configHome.empty()) {
        return Fail("Neither XDG_DATA_HOME and XDG_CONFIG_HOME nor HOME is set.");
    }
    // The files are written in order: icon, package, desktop entry, then mimeapps.list. A failure
    // stops the rest, and the files written before it stay, listed in m_written.
    if (!m_iconSvg.empty() && !WriteValue(IconFile(), m_iconSvg)) {
        return false;
    }
    if (const std::string package = MimePackageText();
        !package.empty() && !WriteValue(MimePackageFile(), package)) {
        return false;
    }
    if (!WriteValue(DesktopFile(), DesktopEntryText())) {
        return false;
    }
    std::string existing;
    // A missing mimeapps.list reads as empty text, so a new one is made.
    if (std::filesystem::exists(MimeAppsFile()) && !ReadWholeFile(MimeAppsFile(), existing)) {
        return Fail("Couldn't read " + MimeAppsFile() + ".");
    }
    if (!WriteValue(MimeAppsFile(), MimeAppsText(existing))) {
        return false;
    }
    if (!m_refresh) {
        return true;
    }
    // The desktop reads the compiled databases, not the files above.
    const std::pair<const char*, std::string> tools[] = {
        {"update-mime-database", m_dataHome + "/mime"},
        {"update-desktop-database", m_dataHome + "/applications"},
    };
    for (const auto& [tool, folder] : tools) {
        // A tool that cannot be found is skipped; only a run that fails is an error.
        const std::string program = FindExecutable(tool);
        std::string error;
        if (!program.empty() && !RunProcess(program, {folder}, &error)) {
            return Fail("The files are written, but refreshing the desktop's database failed: " +
                        error);
        }
    }
    return true;
}

void AddKorvaneAssociations(TRegExtension& registry, const std::string& program) {
    // ".bin" is a name many programs give their own files, so the desktop keeps its
    // present opener for them.
    TExtInfo& data = registry.Add(".bin", program, "Binary Data");
    // TExtCommand turns the bare "%1" into "\"%1\"".
    data.Commands().Add("open", "&Open with Korvane", "%1");
    TExtInfo& description = registry.Add(".bdd", program, "Binary Data Description");
    description.Commands().Add("open", "&Open with Korvane", "%1");
    // Only the description type is defined by this program; its MimePackageText entry and its
    // default in mimeapps.list follow from these fields.
    description.MimeType = "application/x-korvane-bdd";
    description.DefineType = true;
    // An INI text: text editors are offered for it as well.
    description.ParentType = "text/plain";
    description.TakeDefault = true;
}

std::string DesktopExecLine(const std::string& program, const std::string& parameters) {
    // An empty line marks a value a desktop entry cannot carry.
    if (HasControlCharacter(program) || HasControlCharacter(parameters)) {
        return {};
    }
    // Inside a quoted argument these four take a backslash; "%" is doubled as a field
    // code escape. The value is then a key-file string, whose own escaping doubles every
    // backslash once more.
    std::string quoted = "\"";
    for (const char c : program) {
        // Example: "/opt/a$b" becomes "\"/opt/a\\$b\"", and "50%" becomes "50%%".
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    // The file is a field code, which must stand unquoted.
    std::string arguments = parameters;
    // Control characters were refused above, so the \x01 marker cannot already be in the
    // parameters. Example: "-x \"%1\" 5%" becomes "-x %f 5%%".
    ReplaceAll(arguments, "\"%1\"", "\x01");
    ReplaceAll(arguments, "%1", "\x01");
    ReplaceAll(arguments, "%", "%%");
    ReplaceAll(arguments, "\x01", "%f");
    std::string line = quoted;
    if (!arguments.empty()) {
        line += " " + arguments;
    }
    // Example: the program a"b is quoted as "a\"b", which is written to the file as "a\\"b".
    ReplaceAll(line, "\\", "\\\\");
    return line;
}

}  // namespace korvane
