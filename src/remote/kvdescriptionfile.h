#pragma once
// The control component's open description file: the settings layer's IniIo (names
// matched without regard to case or surrounding blanks, its value texts), with each
// change written at once or at the end of a batch, and the file read again when another
// program (the viewer) has rewritten it since.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class IniIo;

class KvDescriptionFile {
public:
    // Reads path when it exists; a missing file starts empty and is created by the
    // first change.
    explicit KvDescriptionFile(std::string path);
    ~KvDescriptionFile();
    KvDescriptionFile(const KvDescriptionFile&) = delete;
    KvDescriptionFile& operator=(const KvDescriptionFile&) = delete;

    // False when an existing file could not be read.
    bool Readable() const { return m_readable; }

    int32_t Read(std::string_view section, std::string_view key, int32_t defaultValue);
    double Read(std::string_view section, std::string_view key, double defaultValue);
    std::string Read(std::string_view section, std::string_view key,
                     const std::string& defaultValue);
    bool Has(std::string_view section, std::string_view key);

    void Write(std::string_view section, std::string_view key, int32_t value);
    void Write(std::string_view section, std::string_view key, double value);
    void Write(std::string_view section, std::string_view key, const std::string& value);
    // Removes the section with all its keys, whatever the spelling of its name.
    void EraseSection(std::string_view section);

    // Changes between the two are written once, at the end; batches nest.
    void BeginBatch() { ++m_batch; }
    void EndBatch();
    // Writes pending changes (outside a batch); false when the file could not be written.
    bool Flush();

private:
    struct Stamp {
        bool exists = false;
        int64_t size = 0;
        int64_t modified = 0;
        uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::string& path);

    void Reload();
    void Sync();
    IniIo& At(std::string_view section);
    void Changed();

    std::string m_path;
    std::unique_ptr<IniIo> m_io;
    Stamp m_stamp;
    int m_batch = 0;
    bool m_dirty = false;
    bool m_readable = true;
    bool m_writable = true;
};

}  // namespace korvane
