#pragma once

#include "Quillfen/Documents/DocumentArchiving.h"
#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

// How a documents operation ends after one awaited archive step: cancelled when the token is (the
// step's own result is then dropped), else with the step's failure; none when it goes on.
template <typename T>
std::optional<Result<void, DocumentFailure>> stopAfter(
    const Result<T, DocumentFailure>& step, const CancellationToken& token)
{
    if (token.isCancelled()) {
        return Result<void, DocumentFailure>(Failure(DocumentFailure::cancelled()));
    }
    if (!step) {
        return Result<void, DocumentFailure>(Failure(step.error()));
    }
    return std::nullopt;
}

// Saves the record, then lists the archive again (unless cancelled in between): the new listing.
inline QCoro::Task<Result<std::vector<DocumentRecord>, DocumentFailure>> saveThenList(
    std::shared_ptr<DocumentArchiving> archive, DocumentRecord record, CancellationToken token)
{
    if (token.isCancelled()) {
        co_return Failure(DocumentFailure::cancelled());
    }
    auto saved = co_await archive->save(std::move(record));
    if (auto stop = stopAfter(saved, token)) {
        co_return Failure(stop->error());
    }
    co_return co_await archive->records();
}

} // namespace quillfen
