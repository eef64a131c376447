#pragma once
// The settings file's name, section, keys and defaults.
namespace settingkeys {

inline constexpr const char* file_name = "data.dat";
inline constexpr const char* section = "Setting";

inline constexpr const char* home = "home_adress";
inline constexpr const char* home_default = "blank";

inline constexpr const char* alphablend = "alphablend";
inline constexpr const char* alphablend_default = "0";
inline constexpr const char* alphablend_on = "1";

inline constexpr const char* alphablendvalue = "alphablendvalue";
inline constexpr int alphablendvalue_default = 220;

// Where typed words are searched: "%s" stands for the escaped words (without
// it they are added at the end); an empty value searches nothing.
inline constexpr const char* search = "search_adress";
inline constexpr const char* search_default = "https://search.seznam.cz/?q=%s";

inline constexpr const char* first_run = "FirstRunned";
inline constexpr const char* first_run_default = "0";
inline constexpr const char* first_run_done = "1";

}  // namespace settingkeys
