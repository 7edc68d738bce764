#pragma once

#include "Quillfen/Foundation/SrgbTransfer.h"

#include <cstdint>

namespace quillfen {

// The opaque pixel 0xffRRGGBB of the codes at entries `red`, `green` and `blue` of the encode tables
// `redCodes`, `greenCodes` and `blueCodes` (each `SrgbByteTables::encodeSteps` + 1 codes, as `toCode`).
// The green and blue codes come in by an OR from memory into the low byte after a shift, two
// instructions where the compiler loads, widens and ORs in three: rows of such lookups are bound by the
// instructions issued rather than by the loads.
__attribute__((always_inline)) inline std::uint32_t packedCodes(const std::uint8_t* redCodes,
    const std::uint8_t* greenCodes, const std::uint8_t* blueCodes, std::uint64_t red, std::uint64_t green,
    std::uint64_t blue)
{
    using Table = const std::uint8_t(*)[SrgbByteTables::encodeSteps + 1];
    std::uint32_t pixel;
    asm("movzbl (%[redCodes],%[red]), %k[pixel]\n\t"
        "orl $0xff00, %k[pixel]\n\t"
        "shll $8, %k[pixel]\n\t"
        "orb (%[greenCodes],%[green]), %b[pixel]\n\t"
        "shll $8, %k[pixel]\n\t"
        "orb (%[blueCodes],%[blue]), %b[pixel]"
        : [pixel] "=&q"(pixel)
        // The whole tables as operands: the compiler knows what the instructions read.
        : [redCodes] "r"(redCodes), [greenCodes] "r"(greenCodes), [blueCodes] "r"(blueCodes), [red] "r"(red),
        [green] "r"(green), [blue] "r"(blue), "m"(*reinterpret_cast<Table>(redCodes)),
        "m"(*reinterpret_cast<Table>(greenCodes)), "m"(*reinterpret_cast<Table>(blueCodes))
        : "cc");
    return pixel;
}

} // namespace quillfen
