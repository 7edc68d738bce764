#include "Quillfen/Documents/DocumentsModel.h"

#include <filesystem>
#include <utility>

namespace quillfen {

DocumentsModel::DocumentsModel(DocumentArchive archive, SettingsStore* defaults)
    : m_archive(std::move(archive))
    , m_defaults(defaults)
{
}

DocumentsModel::~DocumentsModel()
{
    m_alive.reset();
    m_task.cancel();
}

void DocumentsModel::perform(std::string activityText, Operation operation)
{
    if (isBusy.peek()) {
        error = std::optional<std::string>(busyMessage);
        return;
    }
    isBusy = true;
    activity = std::move(activityText);
    error = std::nullopt;
    TaskHandle started = TaskHandle::start(
        [this, operation = std::move(operation)](CancellationToken token) { return runOperation(operation, token); });
    // An operation that never suspends has already ended, and reset the model, by now.
    if (!started.isFinished()) {
        m_task = std::move(started);
    }
}

QCoro::Task<> DocumentsModel::runOperation(Operation operation, CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (!token.isCancelled()) {
        QCoro::Task<> running = operation(token);
        co_await running;
    }
    if (alive.expired()) {
        co_return;
    }
    isBusy = false;
    activity = std::string();
    m_task = TaskHandle();
}

QCoro::Task<> DocumentsModel::importFiles(std::vector<std::string> paths, CancellationToken token)
{
    // Each file that was not filed gets a line: its name, ": " and the reason.
    std::string lines;
    for (const std::string& path : paths) {
        if (!lines.empty()) {
            lines += '\n';
        }
        lines += std::filesystem::path(path).filename().string() + ": " + filingUnavailableMessage;
    }
    if (!token.isCancelled() && !lines.empty()) {
        error = std::optional<std::string>(lines);
    }
    co_return;
}

} // namespace quillfen
