#pragma once

#include <string>

namespace quillfen {

// The image editor's session folder inside the program's data folder, `<dataFolder>/ImageEditor`, beside
// the other modules' folders. Earlier builds kept it in `<dataFolder>/Halvane/ImageEditor`: what is found
// there is moved in (an entry of the same name already in the new folder stays in the old one, so
// nothing is lost), and the earlier folders go once they are empty.
std::string imageEditorSessionFolder(const std::string& dataFolder);

} // namespace quillfen
