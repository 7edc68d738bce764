#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QUrl;

namespace quillfen {

// Shows files or folders selected in the desktop's file manager: org.freedesktop.FileManager1's
// ShowItems on the session bus (or the bus at `busAddress`). When no file manager answers, the
// folders holding the items are opened with the desktop's default handler instead (`openFolder`,
// QDesktopServices::openUrl unless given; false when it could not). The answer arrives on the main
// thread's event loop; `notShown` is called there when neither showed the items.
class FileManagerReveal {
public:
    explicit FileManagerReveal(
        std::optional<std::string> busAddress = std::nullopt, std::function<bool(const QUrl&)> openFolder = {});
    ~FileManagerReveal();
    FileManagerReveal(const FileManagerReveal&) = delete;
    FileManagerReveal& operator=(const FileManagerReveal&) = delete;

    void reveal(const std::vector<std::filesystem::path>& paths, std::function<void()> notShown = {});

    // A reveal function for the program's services, over the session bus, telling the caller when
    // nothing showed the items.
    static std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)>
    sessionRevealTellingFailure();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::function<bool(const QUrl&)> m_openFolder;
};

} // namespace quillfen
