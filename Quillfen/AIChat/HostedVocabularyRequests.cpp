/*
 * Connects the vocabulary clients to the hosted service by giving them callable objects for
 * fetching a catalogue page and resolving a recorded clip. Each call builds a client, awaits one
 * request on it and turns a hosted-service failure into a vocabulary failure. The client factory
 * is the only thing kept between calls.
 */
#include "Quillfen/AIChat/HostedVocabularyRequests.h"

#include "Quillfen/AIChat/HostedServiceClient.h"

namespace quillfen {

namespace {

// Cancellation keeps its own kind so that callers can tell it from a real failure; everything else
// is reduced to its description.
VocabularyFailure vocabularyFailure(const HostedServiceFailure& failure)
{
    if (const auto* transport = std::get_if<HttpError>(&failure);
        transport && transport->kind == HttpError::Kind::cancelled) {
        return VocabularyFailure::cancelled();
    }
    return VocabularyFailure::described(errorDescription(failure));
}

HostedServiceClient makeHostedClient(const HostedServiceClientFactory& makeClient)
{
    return makeClient ? makeClient() : HostedServiceClient();
}

// The factory is taken by value, so the coroutine holds its own copy and does not depend on the
// fetcher object that started it still existing.
QCoro::Task<VocabularyResult<VocabularyCatalogPage>> fetchHostedPage(HostedServiceClientFactory makeClient,
    VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation)
{
    const HostedServiceClient client = makeHostedClient(makeClient);
    const CancellationToken token = cancellation;
    auto page = co_await client.vocabularyCatalogPage(difficulty, offset, token);
    if (!page) {
        co_return Failure(vocabularyFailure(page.error()));
    }
    co_return std::move(page).value();
}

QCoro::Task<VocabularyResult<VocabularyAudioResolution>> resolveWithHostedService(HostedServiceClientFactory makeClient,
    VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation)
{
    const HostedServiceClient client = makeHostedClient(makeClient);
    const CancellationToken token = cancellation;
    auto resolution = co_await client.vocabularyAudio(source, target, token);
    if (!resolution) {
        // Maps errors exactly as the page request does.
        co_return Failure(vocabularyFailure(resolution.error()));
    }
    co_return std::move(resolution).value();
}

} // namespace

VocabularyCatalogPageFetcher hostedVocabularyCatalogPageFetcher(HostedServiceClientFactory makeClient)
{
    // The call operator is const, so the captured factory is copied into each request and remains
    // usable for the next one.
    return [makeClient = std::move(makeClient)](
               VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation) {
        return fetchHostedPage(makeClient, difficulty, offset, std::move(cancellation));
    };
}

VocabularyAudioResolver hostedVocabularyAudioResolver(HostedServiceClientFactory makeClient)
{
    return [makeClient = std::move(makeClient)](
               VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation) {
        return resolveWithHostedService(makeClient, std::move(source), target, std::move(cancellation));
    };
}

} // namespace quillfen
