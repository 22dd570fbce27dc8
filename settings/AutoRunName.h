#pragma once

// The name of the program's autostart entry.
inline constexpr auto AutoRunName = "TarvolinkNotify";
