#pragma once

#include "Quillfen/Documents/DocumentArchiving.h"

#include <memory>
#include <string>

namespace quillfen {

class DocumentExtractor;
class DocumentFormFiller;

// The document archive rooted at `root` behind the model's interface, with the local extractor and
// form filler it calls; creating it touches nothing on disk.
std::shared_ptr<DocumentArchiving> makeDocumentArchive(std::string root,
    std::shared_ptr<DocumentExtractor> extractor = {}, std::shared_ptr<DocumentFormFiller> filler = {});

} // namespace quillfen
