#pragma once
// The data-source library's one exception: the operating system refused to open a data
// file. what() is the system's own text for the error (strerror).

#include <stdexcept>
#include <string>
#include <system_error>

namespace korvane {

class CordaleException : public std::runtime_error {
public:
    explicit CordaleException(const std::string& message, std::string path = {}, int error = 0)
        : std::runtime_error(message), m_path(std::move(path)), m_error(error) {}

    // The file that could not be opened, and the errno value behind the message.
    const std::string& Path() const { return m_path; }
    int Error() const { return m_error; }

private:
    std::string m_path;
    int m_error;
};

// The exception for a file the system refused to open with error number error.
inline CordaleException OpenRefused(const std::string& path, int error) {
    return CordaleException(std::system_category().message(error), path, error);
}

}  // namespace korvane
