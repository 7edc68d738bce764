#pragma once

#include "core/PrivateFolder.h" // userHomeFolder, checkPrivateFolder, ensurePrivateFolder

#include <string>

namespace quillfen {

// Where the program keeps its files; whether a folder is safe to keep them in is the core's
// checkPrivateFolder.

// `$XDG_CONFIG_HOME/com.quillfen.Halvane`, or `<home>/.config/com.quillfen.Halvane`; the temporary
// folder stands in for the configuration home only when there is no home folder at all.
std::string applicationConfigFolder();

// `$XDG_DATA_HOME/com.quillfen.Halvane`, or `<home>/.local/share/com.quillfen.Halvane`; the temporary
// folder as above.
std::string applicationDataFolder();

// The folder of the files shipped with the program (the star catalogue, the forecast areas):
// $HALVANE_RESOURCE_BUNDLE when set, else "../share/quillfen/Quillfen_Quillfen.bundle" from the
// executable's folder (the installed layout, which the build folder mirrors), else
// "Quillfen_Quillfen.bundle" beside the executable.
std::string applicationResourceFolder();

// Where a save panel opens: the user's documents folder (XDG_DOCUMENTS_DIR) when it exists, else the
// home folder; never the program's working folder.
std::string userDocumentsFolder();

} // namespace quillfen
