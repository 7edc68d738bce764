#pragma once

#include "Quillfen/Documents/DocumentArchive.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The documents workflow: one operation at a time, with its progress text and the last message for
// the user. Filing into the archive, extraction and assessment are not available on this build yet:
// filing says so in `error` and changes nothing on disk. Main thread only.
class DocumentsModel {
public:
    // An operation's body, awaited in the model's task. It checks the token where it may stop, and a
    // cancelled operation changes nothing and reports nothing.
    using Operation = std::function<QCoro::Task<>(CancellationToken)>;

    static constexpr const char* busyMessage
        = "Wait for the current document operation to finish cancelling or complete.";
    static constexpr const char* filingUnavailableMessage = "Filing documents is not available on this build yet.";

    DocumentsModel(DocumentArchive archive, SettingsStore* defaults);
    // Cancels a running operation; its task ends without touching the model.
    ~DocumentsModel();
    DocumentsModel(const DocumentsModel&) = delete;
    DocumentsModel& operator=(const DocumentsModel&) = delete;

    const DocumentArchive& archive() const { return m_archive; }
    SettingsStore* defaults() const { return m_defaults; }

    // An operation is running.
    Observable<bool> isBusy{false};
    // The running operation's progress text; empty when none runs.
    Observable<std::string> activity;
    // The last message for the user; views clear it when it is dismissed.
    Observable<std::optional<std::string>> error;

    // Runs `operation` as the one current operation: while another runs, only shows the busy message;
    // otherwise marks the model busy with `activityText`, clears the message and starts the task,
    // which resets the busy flag, the activity and the task when it ends, however it ends.
    void perform(std::string activityText, Operation operation);
    // Files the documents at these local paths into the archive, in this order, and reports each one
    // that failed in `error` (its file name, ": " and the reason, one line each). Not available on
    // this build: files nothing, so every file gets a line (nothing is reported once cancelled).
    QCoro::Task<> importFiles(std::vector<std::string> paths, CancellationToken token);

    // The running operation's task; invalid when none runs. Cancelling it stops the operation.
    const TaskHandle& task() const { return m_task; }

private:
    QCoro::Task<> runOperation(Operation operation, CancellationToken token);

    DocumentArchive m_archive;
    SettingsStore* m_defaults = nullptr;
    TaskHandle m_task;
    // Expires with the model, so that a task resuming after it is gone touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
