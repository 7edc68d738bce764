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
        readOnly, // the folder cannot be written: the history can be read but not recorded
        unsafeFolder, // the folder belongs to another user or others can write to it: not used at all
    };

    static TemperatureHistoryError fileSystem(int code, std::string action, std::string path);
    static TemperatureHistoryError lock(int code, std::string path);
    static TemperatureHistoryError decoding(std::string message, std::string path);
    // `where` names the place in the file ("line 3"), when known.
    static TemperatureHistoryError corruptFile(std::string path, std::string where = {});
    static TemperatureHistoryError readOnly(int code, std::string path);
    // `refusal` is the sentence that says why `folder` is not used.
    static TemperatureHistoryError unsafeFolder(std::string folder, std::string refusal);

    // The same error, for a damaged file that was renamed to `setAsidePath` so that recording goes on.
    TemperatureHistoryError setAside(std::string setAsidePath) const;

    Kind kind() const { return m_kind; }
    // The errno value for `fileSystem`, `lock` and `readOnly` (never 0: EIO stands in for an unknown one); 0 otherwise.
    int code() const { return m_code; }
    // The file concerned (for `unsafeFolder`, the folder).
    const std::string& path() const { return m_path; }
    // For `decoding`: what the decoder found wrong; for `corruptFile`: where, when known; for
    // `unsafeFolder`: why the folder is refused.
    const std::string& message() const { return m_message; }
    // Where the damaged file was put aside; empty when it was not.
    const std::string& setAsidePath() const { return m_setAsidePath; }

    // A sentence for the user, naming the file by its name (a refused folder by its whole path).
    std::string description() const;

    bool operator==(const TemperatureHistoryError&) const = default;

private:
    TemperatureHistoryError(Kind kind, int code, std::string path, std::string message);
    std::string problem() const;

    Kind m_kind;
    int m_code;
    std::string m_path;
    std::string m_message;
    std::string m_setAsidePath;
};

} // namespace quillfen
