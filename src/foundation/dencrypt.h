// The stored-password decipher. The SMTP password of the settings file, the
// SMS account password and the word-processor password `wordpwd` are stored
// enciphered with the installation's 32-letter key: each stored byte is the
// password's byte plus the key's byte at the same position (the key repeated
// end to end), modulo 256. The enciphering side belongs to the clinic
// program's setup forms.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// The plain password of the stored text `dcrypt` under `key`: trailing
// blanks of the stored text are removed first (also a blank that enciphers
// the password's last character, which then comes back shorter); each byte
// less the key's byte at its position, modulo 256. Works on raw bytes.
// `key` must not be empty (std::invalid_argument).
std::string DENCRYPT(std::string_view dcrypt, std::string_view key);

// The same with the installation's key setting `cx.inst.key`.
std::string DENCRYPT(const Context& cx, std::string_view dcrypt);

}  // namespace zor
