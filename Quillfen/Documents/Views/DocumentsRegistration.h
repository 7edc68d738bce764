#pragma once

namespace quillfen {

// The documents card in the dashboard's columns and expanded panel, and the documents' Dera Dovodov
// page with the drops it takes; registered before the dashboard is built.
void registerDocumentsFullDesktopPage();

} // namespace quillfen
