#pragma once
// Registers a program with the desktop as the opener of file extensions, on the
// freedesktop conventions: a .desktop entry for the program, a shared-mime-info package
// for the types it defines, and the user's mimeapps.list for defaults and added
// handlers; then the desktop's databases are refreshed where their tools exist.

#include <memory>
#include <string>
#include <vector>

namespace korvane {

// One thing the program can do with a file: a verb ("open"), its menu caption and the
// parameters after the program, where "%1" stands for the file.
class TExtCommand {
public:
    TExtCommand(std::string verb, std::string caption, std::string parameters = "%1");

    const std::string& Verb() const { return m_verb; }
    const std::string& Caption() const { return m_caption; }
    // Always holds the file as "\"%1\"": a bare "%1" is quoted, and parameters without it
    // get it appended.
    const std::string& Parameters() const { return m_parameters; }

private:
    std::string m_verb;
    std::string m_caption;
    std::string m_parameters;
};

// The verbs of one extension.
class TExtCommands {
public:
    std::string DefaultVerb;       // empty: "open"
    bool AddOpenWhenEmpty = true;  // registration adds "open" when no verb was given

    TExtCommand& Add(const std::string& verb, const std::string& caption);
    TExtCommand& Add(const std::string& verb, const std::string& caption,
                     const std::string& parameters);
    TExtCommand& Add(std::unique_ptr<TExtCommand> command);
    void Clear() { m_commands.clear(); }
    const TExtCommand& GetCommand(int index) const;
    int GetCount() const { return static_cast<int>(m_commands.size()); }

private:
    std::vector<std::unique_ptr<TExtCommand>> m_commands;
};

// One extension to register.
class TExtInfo {
public:
    // The icon name the installed program's icon has in the icon theme.
    static constexpr const char* kDefaultIcon = "korvane";

    // An empty description becomes the extension without its dot and " File".
    TExtInfo(std::string ext, std::string path, std::string description = {});

    void SetExt(std::string ext) { m_ext = std::move(ext); }
    void SetPath(std::string path) { m_path = std::move(path); }
    const std::string& Ext() const { return m_ext; }
    const std::string& Path() const { return m_path; }
    const std::string& Description() const { return m_description; }
    // An icon name of the theme or an absolute file; empty gives kDefaultIcon.
    std::string Icon;
    TExtCommands& Commands() { return m_commands; }
    const TExtCommands& Commands() const { return m_commands; }

    // The MIME type the extension's files have. With DefineType the component's MIME
    // package defines it with a glob for the extension (a type of the program's own);
    // without, it is a type other programs own, and empty means the type the system's
    // MIME database gives the extension, else application/octet-stream.
    std::string MimeType;
    bool DefineType = false;
    // The type a defined type is a kind of ("text/plain" lets text editors open it too).
    std::string ParentType;
    // The program becomes the type's default opener; otherwise it is only offered,
    // after the handlers the person already has.
    bool TakeDefault = false;

private:
    std::string m_ext;
    std::string m_path;
    std::string m_description;
    TExtCommands m_commands;
};

class TRegExtension {
public:
    // Files go below $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME
    // (default ~/.config) as they are when the component is made.
    TRegExtension();

    // The desktop entry's id (id.desktop, mime/packages/id.xml), its name and the line
    // that says what the program does.
    void SetApplication(std::string id, std::string name, std::string comment);
    // SVG text installed as the icon kDefaultIcon when not empty, so that the entry has
    // its picture without the program being installed.
    void SetIconSvg(std::string svg) { m_iconSvg = std::move(svg); }
    void SetDataHome(std::string folder) { m_dataHome = std::move(folder); }
    void SetConfigHome(std::string folder) { m_configHome = std::move(folder); }
    // Folders whose mime/globs2 tell the types of extensions the component does not
    // define ($XDG_DATA_DIRS by default).
    void SetDataDirs(std::vector<std::string> folders) { m_dataDirs = std::move(folders); }
    // Off: the desktop and MIME databases are left for the desktop to refresh.
    void SetRefreshDatabases(bool on) { m_refresh = on; }

    TExtInfo& Add(std::unique_ptr<TExtInfo> info);
    TExtInfo& Add(const std::string& ext, const std::string& path);
    TExtInfo& Add(const std::string& ext, const std::string& path, const std::string& description);
    void Clear() { m_infos.clear(); }
    int Count() const { return static_cast<int>(m_infos.size()); }

    // Checks every extension in order, stopping at the first that fails, then writes the
    // files and refreshes the databases. False with LastError() set on any failure.
    bool Register();
    // Checks one extension (extension and program given, the program path writable in
    // a desktop entry) and adds "open" when it has no verb and AddOpenWhenEmpty is set.
    bool CreateExtension(TExtInfo& info);
    // Replaces a file with contents, making its folder; false with LastError() set.
    bool WriteValue(const std::string& file, const std::string& contents);

    const std::string& LastError() const { return m_lastError; }
    // What the last Register wrote, in order.
    const std::vector<std::string>& WrittenFiles() const { return m_written; }
    std::string DesktopFile() const;
    std::string MimePackageFile() const;
    std::string MimeAppsFile() const;
    std::string IconFile() const;

    // The texts Register writes, for the installed copies and for tests.
    std::string DesktopEntryText() const;
    std::string MimePackageText() const;
    // mimeapps.list as it is after registering over `existing`: every other line kept.
    std::string MimeAppsText(const std::string& existing) const;

private:
    std::vector<std::string> TypesOf(const TExtInfo& info) const;
    std::string ExtensionType(const std::string& ext) const;
    const TExtCommand* MainCommand() const;
    bool Fail(std::string text);

    std::vector<std::unique_ptr<TExtInfo>> m_infos;
    std::string m_id = "korvane";
    std::string m_name = "Korvane";
    std::string m_comment = "View and analyse binary sample recordings";
    std::string m_iconSvg;
    std::string m_dataHome;
    std::string m_configHome;
    std::vector<std::string> m_dataDirs;
    bool m_refresh = true;
    std::string m_lastError;
    std::vector<std::string> m_written;
};

// Korvane's own associations for program: description files (.bdd, a type of its own
// that it opens by default) and data files (.bin, offered among the handlers the desktop
// has for them, without taking over their default).
void AddKorvaneAssociations(TRegExtension& registry, const std::string& program);

// The Exec value of a desktop entry that runs program with parameters, where "%1" (quoted
// or not) is the file: the program quoted as the Desktop Entry Specification asks (so
// blanks, quotes, "$", "`", "\\" and "%" in its path survive), the file as %f. Empty when
// the path holds a character an entry cannot carry (a control character).
std::string DesktopExecLine(const std::string& program, const std::string& parameters);

}  // namespace korvane
