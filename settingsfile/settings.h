#pragma once
// The settings file: an INI file read and written with the Windows
// private-profile rules. Every call opens the file, reads or writes it, and
// releases it before returning; nothing is cached.
#include <cstdint>
#include <functional>
#include <string>

class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string& FileName() const { return path_; }

    // The stored value, or def when the file, the section or the key is
    // missing. A key present with an empty value yields the empty text.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value as a 32-bit integer ("40", "$28", "0x28"), or def when it is
    // empty, does not convert completely or does not fit.
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;

    // Stores the value, creating file, section and key as needed; every other
    // byte of the file stays as it was, in the file's own encoding. The file
    // is replaced atomically, through symbolic links, keeping its owner and
    // permissions; a file with several names, or one that cannot be replaced
    // but can be written, is updated in place and flushed. Raises
    // PlatformError("Unable to write to <path>") when it cannot be.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

    // Called just before the settings file changes: after the new contents
    // are safely in the temporary file, or before a write in place (lets
    // tests interrupt a write).
    void SetBeforeReplaceHook(std::function<void()> hook) { before_replace_ = std::move(hook); }

private:
    std::string path_;
    std::function<void()> before_replace_;
};

// The integer rules on a value already read: "0x"/"0X" (with at least one more
// character) read as "$", then leading blanks, a sign, and decimal digits or
// hexadecimal digits after "$".
std::int32_t convert_integer(const std::string& text, std::int32_t def);
