#pragma once

class QString;

namespace quillfen {

// The name of the catalogue whose words and recorded pronunciations the study cards use, localised.
QString vocabularyCatalogueProviderName();

// The "Vocabulary Study" section of the Settings window's services, registered before the window opens.
void registerVocabularySettingsSection();

} // namespace quillfen
