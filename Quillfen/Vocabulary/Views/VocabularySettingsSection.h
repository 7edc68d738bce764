#pragma once

class QString;

namespace quillfen {

// The name of the hosted catalogue whose words and recorded pronunciations the study cards use where
// the hosted service is on, localised.
QString vocabularyCatalogueProviderName();

// The "Vocabulary Study" section of the Settings window's services, registered before the window opens.
void registerVocabularySettingsSection();

} // namespace quillfen
