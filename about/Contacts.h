#pragma once

// The maker's contacts, shown in the About box.
namespace Contacts {

inline constexpr auto Phone = "+7 (495) 555-01-23";
inline constexpr auto Mail = "info@informer.example";
// The web address without its scheme; the link adds "http://".
inline constexpr auto Web = "www.informer.example";

} // namespace Contacts
