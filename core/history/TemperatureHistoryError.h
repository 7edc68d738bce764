#pragma once

#include <string>

namespace quillfen {

// Why an operation of the temperature history failed.
class TemperatureHistoryError {
public:
    enum class Kind {
        fileSystem, // creating the folder, reading, writing or syncing a file failed (`code` is the errno)
        lock, // the lock file could not be opened or locked (`code` is the errno)
        decoding, // a history file holds text that is not the expected JSON (`message` says what)
        corruptFile, // a journal line is JSON but not a valid entry
    };

    static TemperatureHistoryError fileSystem(int code, std::string action, std::string path);
    static TemperatureHistoryError lock(int code, std::string path);
    static TemperatureHistoryError decoding(std::string message, std::string path);
    static TemperatureHistoryError corruptFile(std::string path);

    Kind kind() const { return m_kind; }
    // The errno value for `fileSystem` and `lock` (never 0: EIO stands in for an unknown one); 0 otherwise.
    int code() const { return m_code; }
    // The file concerned.
    const std::string& path() const { return m_path; }
    // For `decoding`: what the decoder found wrong.
    const std::string& message() const { return m_message; }

    // A sentence for the user, naming the file by its name.
    std::string description() const;

    bool operator==(const TemperatureHistoryError&) const = default;

private:
    TemperatureHistoryError(Kind kind, int code, std::string path, std::string message);

    Kind m_kind;
    int m_code;
    std::string m_path;
    std::string m_message;
};

} // namespace quillfen
