// The text of the options' number fields: shown in general format with up to 15 significant
// digits ("%.15g", so 10.0 shows as "10") and read back as a finite decimal number, in the "C"
// locale whatever the user's locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanel {

std::string FormatOptionNumber(double value);

// The number the whole text spells, white space around it allowed; nullopt for anything else,
// "nan" and "inf" included.
std::optional<double> ParseOptionNumber(std::string_view text);

}  // namespace korvanel
