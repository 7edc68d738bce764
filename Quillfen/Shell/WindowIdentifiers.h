#pragma once

namespace quillfen {

// The identifiers the program's windows ("scenes") are opened by: the main window with the popover
// content, the temperature history, the earthquake map, module documentation, Settings and the
// assistant's "AI Memory" sheet. The program keeps the windows; the popover content and the battery
// card ask for one of them by its identifier through a callback, and so know nothing of the program.
struct WindowIdentifiers {
    static constexpr const char* main = "halvane-main";
    static constexpr const char* temperatureHistory = "temperature-history";
    static constexpr const char* earthquakeMap = "earthquake-map";
    static constexpr const char* moduleDocumentation = "module-documentation";
    static constexpr const char* settings = "settings";
    static constexpr const char* aiMemory = "ai-memory";
};

} // namespace quillfen
