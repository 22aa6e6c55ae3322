#pragma once
// The getter and setter pair behind each property of TKvKorvane and its option objects:
// with a description open, a getter reads its key (the cached value as default) and keeps
// the result, a setter keeps the value and writes the key. OWNER is the component
// (m_owner in the option objects, *this in the component itself).

namespace korvane::kvsections {
constexpr const char* kGraph = "Graph";
constexpr const char* kData = "Data";
constexpr const char* kSystem = "System";
constexpr const char* kComments = "Comments";
constexpr const char* kScsi = "Scsi";
}  // namespace korvane::kvsections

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
