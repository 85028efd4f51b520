#pragma once
// The dates and times the program writes (report headings, lot names, the
// comment of a new "DB.def", file lists): Spanish whatever the machine's
// locale, the short date and the long time of the Spanish regional settings.
// QDate and QTime patterns; the grids show the same.

namespace tavro {

inline constexpr const char* kShortDatePattern = "dd/MM/yyyy";
inline constexpr const char* kLongTimePattern = "HH:mm:ss";
// The short date, a blank and the long time.
inline constexpr const char* kDateTimePattern = "dd/MM/yyyy HH:mm:ss";

}  // namespace tavro
