#pragma once

#include "Quillfen/Documents/DocumentArchiving.h"

#include <memory>
#include <string>

namespace quillfen {

// The archive the application's documents model uses, rooted at `root`; creating it touches nothing
// on disk.
std::shared_ptr<DocumentArchiving> makeDocumentArchive(std::string root);

} // namespace quillfen
