// The stored-password decipher.
#include "foundation/dencrypt.h"

#include <stdexcept>

#include "foundation/context.h"
#include "runtime/text.h"

namespace zor {

// Recovers a password by subtracting the repeated key from the stored bytes; the Context overload
// supplies the installation's key to this one.
std::string DENCRYPT(std::string_view dcrypt, std::string_view key) {
    if (key.empty()) throw std::invalid_argument("DENCRYPT: the installation key is not set");
    const std::string stored = rtrim(dcrypt);
    std::string plain(stored.size(), '\0');
    for (std::size_t p = 0; p < stored.size(); ++p) {
        const unsigned s = static_cast<unsigned char>(stored[p]);
        const unsigned k = static_cast<unsigned char>(key[p % key.size()]);
        // Adding 256 first keeps the difference from going below zero: stored 5 under key 250
        // gives 11.
        plain[p] = static_cast<char>((s + 256u - k) % 256u);
    }
    return plain;
}

std::string DENCRYPT(const Context& cx, std::string_view dcrypt) { return DENCRYPT(dcrypt, cx.inst.key); }

}  // namespace zor
