#pragma once

#include "Quillfen/Vocabulary/VocabularyCatalogClient.h"
#include "Quillfen/Vocabulary/VocabularyRecordedAudio.h"

#include <functional>

namespace quillfen {

class HostedServiceClient;

// Makes the hosted-service client of one vocabulary request; a default one (the current
// configuration, its keyring identity, the shared transport) when empty, so that a change of
// configuration takes effect with the next request.
using HostedServiceClientFactory = std::function<HostedServiceClient()>;

// The page fetcher of the program's catalogue client: the hosted "catalog" request.
VocabularyCatalogPageFetcher hostedVocabularyCatalogPageFetcher(HostedServiceClientFactory makeClient = {});
// The resolver of the recorded-audio client: the hosted "audio" request.
VocabularyAudioResolver hostedVocabularyAudioResolver(HostedServiceClientFactory makeClient = {});

} // namespace quillfen
